#pragma once
// What an export adds for the next check-up: the result file, and, when an
// earlier result of the same folder was found, the comparison with it and the
// progress page. Kept apart from the three outputs, which it never changes.
// Threads: any thread; the result is only read.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "varnel/compare/comparison.hpp"
#include "varnel/results/result_file.hpp"

namespace varnel::exporters {

struct FollowUp {
  // The current result's content digests when its scan kept none (read now);
  // see digests().
  std::vector<ContentDigest> own_digests;
  std::optional<compare::Comparison> comparison;  // set exactly when there was a previous result
  std::string previous_scanned_at;                // that result's time
  // Why there is no comparison, when an earlier result was asked for or
  // found but could not be used: "未与上次对比：…"; empty otherwise.
  std::string refusal_line;

  // The digests of `result`'s records in record order.
  const std::vector<ContentDigest>& digests(const ScanResult& result) const {
    return own_digests.empty() ? result.content_digests : own_digests;
  }
};

// "未与上次对比：" and the reason.
std::string refusal_line(const results::Refusal& refusal);

// Hashes the current result's files (unless its scan did) and compares with
// the previous result when there is one; a refusal becomes refusal_line.
// The previous result is let go of once compared.
FollowUp prepare_follow_up(const ScanResult& result, std::optional<results::ReadOutcome> previous);

struct FollowUpFiles {
  std::filesystem::path result_file;
  std::optional<std::filesystem::path> progress_page;
};

// Writes the result file into `folder` (which exists) and, when there is a
// comparison, the progress page (else an earlier one there is removed), titled with `company` (the resolved company
// text of the other outputs). Without `follow_up` it prepares one with no
// previous result. Failures propagate as std::filesystem::filesystem_error.
FollowUpFiles write_follow_up(const ScanResult& result, const std::filesystem::path& folder,
                              const std::string& company, const FollowUp* follow_up);

}  // namespace varnel::exporters
