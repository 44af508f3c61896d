/*
 * Compares a scan with the previous result and brings the progress page in the output folder into
 * line with that. The comparison comes first and is returned even when nothing was exported; with
 * exported files, the page is then written from it, or an old one removed when there was no
 * comparison.
 */
#include "varnel/exporters/follow_up.hpp"

#include <system_error>

#include "varnel/compare/progress_page.hpp"
#include "varnel/format/company.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/report/page.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

FollowUp follow_up(const ScanResult& result, const std::optional<PreviousResult>& previous,
                   const ExportedFiles* files, std::optional<std::string_view> company_name) {
  FollowUp follow_up;
  if (previous) {
    follow_up.comparison = compare::compare_results(*previous, result);
    follow_up.previous_scanned_at = previous->scanned_at;
  }
  if (files == nullptr) return follow_up;
  follow_up.result_file = files->result_file;
  const fs::path& folder = files->folder;
  if (follow_up.comparison) {
    // Given the same company_name, this resolves the same text as export_scan_result, so the
    // page's title matches the other outputs.
    const compare::PageTexts texts{resolve_company_text(company_name, result.root), report::scanned_folder_name(result),
                                   compare::date_of_scan_time(follow_up.previous_scanned_at), report::today_text()};
    follow_up.progress_page = compare::export_progress_page(*follow_up.comparison, texts, folder);
  } else {
    // A reused folder keeps no page of an earlier comparison beside this scan's outputs.
    std::error_code ignored;
    // A page that is not there is no error, and a removal that fails is passed over, so neither
    // can fail a finished export.
    fs::remove(folder / platform::path_from_text(std::string(compare::PROGRESS_PAGE_FILE_NAME)), ignored);
  }
  return follow_up;
}

}  // namespace varnel::exporters
