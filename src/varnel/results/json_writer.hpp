#pragma once
// The scan result as JSON, written piece by piece: a scan of a few hundred
// thousand files would otherwise hold its whole document in memory twice
// over (as a tree and as text) before the first byte goes out.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "varnel/text/hex.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::results {

// Members written around the scan's own: `leading` before "root" (the result
// file's header), `trailing` after "knowledge_base_plans" (the comparison).
// Each value is written at its place with the same indentation.
struct ExtraMembers {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> leading;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> trailing;
  // The result file's own: no white space between the tokens; each record
  // whose path is not valid UTF-8 with NATIVE_PATH_MEMBER, its bytes in
  // hexadecimal, after its fields; and, last, RECORD_HASHES_MEMBER, one
  // content hash per record in record order ("" for none).
  bool compact = false;
  bool native_paths = false;
  bool record_hashes = false;
};

inline constexpr std::string_view NATIVE_PATH_MEMBER = "native_path_hex";
inline constexpr std::string_view RECORD_HASHES_MEMBER = "record_hashes";

// Bytes as lower-case hexadecimal and back (nothing for text of another form).
using text::bytes_of_hex;
using text::hex_of_bytes;

// Writes `result` as one JSON object indented by two spaces, followed by a
// line feed: "root", "skipped_system_files", "access_errors", "records" (each
// record's fields in declared order) and "knowledge_base_plans". Text stays
// UTF-8 rather than being escaped to ASCII. Text that is not valid UTF-8
// throws, with whatever came before it already written. Stops early once
// `out` has failed; the stream's state then tells.
void write_result_json(std::ostream& out, const ScanResult& result, const ExtraMembers& extra = {});

}  // namespace varnel::results
