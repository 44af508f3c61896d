#pragma once
// The result file "体检结果.json" that every export leaves in its output
// folder, so that a later check-up of the same folder can say what changed:
// the JSON of `varnel-scan --json` with a small header in front (format
// version, program version, scan time, the scanned folder) and the content
// digest of every record, which finds a document again after it was moved or
// renamed. Reading takes any file, however damaged or hostile, and answers
// with the result or with one line saying why it cannot be used.
// Threads: any thread; nothing is shared.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "varnel/types/scan_result.hpp"
#include "varnel/version.hpp"

namespace varnel::results {

inline constexpr std::string_view RESULT_FILE_NAME = "体检结果.json";
inline constexpr std::string_view RESULT_FORMAT = "varnel-result";
inline constexpr std::int64_t RESULT_FORMAT_VERSION = 1;
// Far above any real result (about 2 KB a document), far below what would hurt.
inline constexpr std::uintmax_t MAX_RESULT_FILE_BYTES = 512ull << 20;

// A result as it was kept.
struct StoredResult {
  std::int64_t format_version = RESULT_FORMAT_VERSION;
  std::string program_version{VERSION};
  std::string scanned_at;  // ISO 8601 local time with offset
  ScanResult result;       // its root is the scanned folder, absolute; records with their content digests
};

// "2026-05-01T09:30:00+08:00" for the current moment.
std::string current_scan_time();

// What a result file is written from, borrowed from its owner: an export
// writes the result it holds without a copy of its records.
struct ResultParts {
  const ScanResult& result;
  std::string_view scanned_at;
  std::int64_t format_version = RESULT_FORMAT_VERSION;
  std::string_view program_version = VERSION;

  static ResultParts of(const StoredResult& stored) {
    return {stored.result, stored.scanned_at, stored.format_version, stored.program_version};
  }
};

// Writes RESULT_FILE_NAME into `folder` (which exists) atomically and returns
// its path. Throws std::filesystem::filesystem_error on failure.
std::filesystem::path write_result_file(const std::filesystem::path& folder, const ResultParts& parts);
std::filesystem::path write_result_file(const std::filesystem::path& folder, const StoredResult& stored);
// The file's text.
std::string result_file_text(const ResultParts& parts);
std::string result_file_text(const StoredResult& stored);

// Why a previous result cannot be used: one line of Chinese text.
struct Refusal {
  std::string reason;
};
using ReadOutcome = std::variant<StoredResult, Refusal>;

// Parses the text of a result file.
ReadOutcome parse_result_file(std::string_view text);
// Reads `path`: a result file, or an output folder that holds one.
ReadOutcome read_result_file(const std::filesystem::path& path);
// The same, and refused unless it records `scanned_folder` as its folder.
ReadOutcome read_previous_result(const std::filesystem::path& path, const std::filesystem::path& scanned_folder);

// The newest earlier output folder of `scanned_folder` beside it: a folder
// "Varnel结果_<name>_<yyyymmdd_hhmmss>" (with any "_2"… suffix) in its parent
// whose result file records `scanned_folder`. Newest by time stamp, then
// counter; folders that do not qualify are passed over without a word.
std::optional<StoredResult> find_previous_result(const std::filesystem::path& scanned_folder);
// The same among the output folders in `outputs_parent` (where the outputs
// went when the folder's parent could not take them).
std::optional<StoredResult> find_previous_result(const std::filesystem::path& scanned_folder,
                                                 const std::filesystem::path& outputs_parent);

}  // namespace varnel::results
