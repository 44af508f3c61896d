#pragma once
// The scan result as JSON, written piece by piece: a scan of a few hundred
// thousand files would otherwise hold its whole document in memory twice
// over (as a tree and as text) before the first byte goes out.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "varnel/types/scan_result.hpp"

namespace varnel::results {

// Members written around the scan's own: `leading` before "root" (the result
// file's header), `trailing` after "knowledge_base_plans" (the comparison).
// Each value is written at its place with the same indentation.
struct ExtraMembers {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> leading;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> trailing;
};

// Writes `result` as one JSON object indented by two spaces, followed by a
// line feed: "root", "skipped_system_files", "access_errors", "records" (each
// record's fields in declared order) and "knowledge_base_plans". Text stays
// UTF-8 rather than being escaped to ASCII. Text that is not valid UTF-8
// throws, with whatever came before it already written. Stops early once
// `out` has failed; the stream's state then tells.
void write_result_json(std::ostream& out, const ScanResult& result, const ExtraMembers& extra = {});

}  // namespace varnel::results
