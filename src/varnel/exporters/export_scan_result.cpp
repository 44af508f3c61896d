#include "varnel/exporters/export_scan_result.hpp"

#include <exception>
#include <optional>
#include <thread>
#include <tuple>

#include "varnel/format/company.hpp"
#include "varnel/compare/progress_page.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/report/page.hpp"
#include "varnel/workbooks/workbooks.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

ExportedFiles export_scan_result(const ScanResult& result, const fs::path& output_folder,
                                 std::optional<std::string_view> company_name) {
  // Both decided here, once, for every file.
  ExportedFiles files;
  files.folder = platform::create_output_folder(output_folder);
  // A reused folder loses what a killed export of ours left half-written.
  platform::remove_stale_temporaries(files.folder, {report::REPORT_FILE_NAME, workbooks::RECTIFICATION_FILE_NAME,
                                                    workbooks::INVENTORY_FILE_NAME, results::RESULT_FILE_NAME,
                                                    compare::PROGRESS_PAGE_FILE_NAME});
  const std::string company = resolve_company_text(company_name, result.root);
  // The workbooks are written while the report is, and take their names only
  // once the report has been written: a report that fails still leaves no
  // workbook, as when they were written after it.
  std::optional<workbooks::WrittenWorkbooks> written;
  std::exception_ptr workbooks_failure;
  std::thread workbooks_writer([&] {
    try {
      written.emplace(workbooks::write_workbooks(result, files.folder, company));
    } catch (...) {
      workbooks_failure = std::current_exception();
    }
  });
  try {
    files.report = report::write_report(result, files.folder, company);
  } catch (...) {
    workbooks_writer.join();
    throw;
  }
  workbooks_writer.join();
  if (workbooks_failure) std::rethrow_exception(workbooks_failure);
  std::tie(files.rectification, files.inventory) = workbooks::put_workbooks_in_place(*written);
  return files;
}

}  // namespace varnel::exporters
