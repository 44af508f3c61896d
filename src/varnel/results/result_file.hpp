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
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varnel/platform/replace_file.hpp"
#include "varnel/types/previous_result.hpp"
#include "varnel/types/scan_result.hpp"
#include "varnel/version.hpp"

namespace varnel::results {

inline constexpr std::string_view RESULT_FILE_NAME = "体检结果.json";
inline constexpr std::string_view RESULT_FORMAT = "varnel-result";
inline constexpr std::int64_t RESULT_FORMAT_VERSION = 1;
// Far above what any scan writes (about 400 bytes a document, 870 in files
// of earlier versions); refused with a reason of its own.
inline constexpr std::uintmax_t MAX_RESULT_FILE_BYTES = 64ull << 30;
// Counts read back are at most this (a petabyte, or 10^15 hits): a larger
// one is damage, and sums of them cannot overflow.
inline constexpr std::int64_t MAX_STORED_COUNT = 1'000'000'000'000'000;

// A result as it is written.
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

// The result file of the output folder `folder`: `folder`/RESULT_FILE_NAME.
std::filesystem::path result_file_path(const std::filesystem::path& folder);

// Writes RESULT_FILE_NAME into `folder` (which exists) atomically, streamed,
// and returns its path. Throws std::filesystem::filesystem_error on failure.
std::filesystem::path write_result_file(const std::filesystem::path& folder, const ResultParts& parts);
std::filesystem::path write_result_file(const std::filesystem::path& folder, const StoredResult& stored);
// The same up to, not including, its taking its name in `folder`.
platform::PendingFile write_result_file_beside(const std::filesystem::path& folder, const ResultParts& parts);
// The file's text: the JSON of the command without white space, the header
// in front, each record's native path where it is not UTF-8, the content
// hashes by record position at the end.
void write_result_text(std::ostream& out, const ResultParts& parts);
std::string result_file_text(const StoredResult& stored);

// Why a previous result cannot be used: one line of Chinese text.
struct Refusal {
  std::string reason;
};
using ReadOutcome = std::variant<PreviousResult, Refusal>;

// How much a read may take: the file's size, and the memory kept for its
// records (reached, it fails as the system's allocator would, with
// std::bad_alloc, and is refused like any failure to get memory).
struct ReadLimits {
  std::uintmax_t max_file_bytes = MAX_RESULT_FILE_BYTES;
  std::uintmax_t max_kept_bytes = std::uintmax_t(1) << 40;
};

// Parses the text of a result file, read as it streams past: what it keeps
// is the comparison's part of each record. Reads the files of every earlier
// version (content hashes by path) as well as its own.
ReadOutcome parse_result_file(std::string_view text, const ReadLimits& limits = {});
// Reads `path`: a result file, or an output folder that holds one.
ReadOutcome read_result_file(const std::filesystem::path& path, const ReadLimits& limits = {});

// The same with every record whole (all its fields, its native path and its
// digest), the plans and the access errors: what a later export of the same
// outputs reads back. Streamed too, but as large as the scan it holds.
using StoredOutcome = std::variant<StoredResult, Refusal>;
StoredOutcome parse_stored_result(std::string_view text, const ReadLimits& limits = {});
StoredOutcome read_stored_result(const std::filesystem::path& path, const ReadLimits& limits = {});
// The same, and refused unless it records `scanned_folder` as its folder.
ReadOutcome read_previous_result(const std::filesystem::path& path, const std::filesystem::path& scanned_folder,
                                 const ReadLimits& limits = {});

// The newest earlier output folder of `scanned_folder` beside it: a folder
// "Varnel结果_<name>_<yyyymmdd_hhmmss>" (with any "_2"… suffix) in its parent
// whose result file records `scanned_folder`. Newest by time stamp, then
// counter; folders that do not qualify (another folder's, damaged, foreign)
// are passed over without a word. Nothing when none qualifies; when none
// could be used but one was too large or could not be read (memory, the
// system), the newest such refusal.
std::optional<ReadOutcome> find_previous_result(const std::filesystem::path& scanned_folder,
                                                const ReadLimits& limits = {});
// The same among the output folders in `outputs_parent` (where the outputs
// went when the folder's parent could not take them).
std::optional<ReadOutcome> find_previous_result(const std::filesystem::path& scanned_folder,
                                                const std::filesystem::path& outputs_parent,
                                                const ReadLimits& limits = {});

// Whether `folder` is an output folder of this tool: it holds a result file
// whose header names this tool's format.
bool is_output_folder(const std::filesystem::path& folder);

}  // namespace varnel::results
