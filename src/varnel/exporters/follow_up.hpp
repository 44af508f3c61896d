#pragma once
// What a check-up adds for the next one: the comparison with the folder's
// previous result, when there is one, and beside the written outputs, when
// compared, the progress page. Kept apart from the other outputs, which it
// never changes.
// Threads: any thread; the result is only read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/compare/comparison.hpp"
#include "varnel/exporters/export_scan_result.hpp"
#include "varnel/results/result_file.hpp"

namespace varnel::exporters {

struct FollowUp {
  std::optional<compare::Comparison> comparison;  // set exactly when there was a previous result
  std::string previous_scanned_at;                // that result's scan time
  std::optional<std::filesystem::path> result_file;
  std::optional<std::filesystem::path> progress_page;  // when compared and written
};

// Compares `result` with `previous` when given (its content digests those
// the scan kept, else each file read now). With `files` (what the export
// wrote, the result file included) it writes, when compared, the progress
// page beside them, titled with the company text of the other outputs; else
// a page of an earlier comparison there is removed. Failures to write
// propagate as std::filesystem::filesystem_error.
FollowUp follow_up(const ScanResult& result, const std::optional<PreviousResult>& previous,
                   const ExportedFiles* files, std::optional<std::string_view> company_name);

}  // namespace varnel::exporters
