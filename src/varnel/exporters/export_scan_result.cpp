#include "varnel/exporters/export_scan_result.hpp"

#include <tuple>

#include "varnel/format/company.hpp"
#include "varnel/compare/progress_page.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/report/page.hpp"
#include "varnel/workbooks/workbooks.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

ExportedFiles export_scan_result(const ScanResult& result, const fs::path& output_folder,
                                 std::optional<std::string_view> company_name, const FollowUp* follow_up) {
  // Both decided here, once, for every file.
  const fs::path folder = platform::create_output_folder(output_folder);
  // A reused folder loses what a killed export of ours left half-written.
  platform::remove_stale_temporaries(folder, {report::REPORT_FILE_NAME, workbooks::RECTIFICATION_FILE_NAME,
                                              workbooks::INVENTORY_FILE_NAME, results::RESULT_FILE_NAME,
                                              compare::PROGRESS_PAGE_FILE_NAME});
  const std::string company = resolve_company_text(company_name, result.root);
  ExportedFiles files;
  files.report = report::write_report(result, folder, company);
  std::tie(files.rectification, files.inventory) = workbooks::save_workbooks(result, folder, company);
  FollowUpFiles extra = write_follow_up(result, folder, company, follow_up);
  files.result_file = std::move(extra.result_file);
  files.progress_page = std::move(extra.progress_page);
  return files;
}

}  // namespace varnel::exporters
