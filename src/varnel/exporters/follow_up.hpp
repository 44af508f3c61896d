#pragma once
// What an export adds for the next check-up: the result file, and, when an
// earlier result of the same folder was found, the comparison with it and the
// progress page. Kept apart from the three outputs, which it never changes.
// Threads: any thread; the result is only read.
#include <filesystem>
#include <optional>
#include <string>

#include "varnel/compare/comparison.hpp"
#include "varnel/results/result_file.hpp"

namespace varnel::exporters {

struct FollowUp {
  ContentHashes hashes;  // of the current result's files
  std::optional<results::StoredResult> previous;
  std::optional<compare::Comparison> comparison;  // set exactly when `previous` is
};

// Hashes the current result's files and compares with `previous` when given.
FollowUp prepare_follow_up(const ScanResult& result, std::optional<results::StoredResult> previous);

struct FollowUpFiles {
  std::filesystem::path result_file;
  std::optional<std::filesystem::path> progress_page;
};

// Writes the result file into `folder` (which exists) and, when there is a
// comparison, the progress page, titled with `company` (the resolved company
// text of the other outputs). Without `follow_up` it prepares one with no
// previous result. Failures propagate as std::filesystem::filesystem_error.
FollowUpFiles write_follow_up(const ScanResult& result, const std::filesystem::path& folder,
                              const std::string& company, const FollowUp* follow_up);

}  // namespace varnel::exporters
