#include "varnel/exporters/export_scan_result.hpp"

#include <tuple>

#include "varnel/format/company.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/report/page.hpp"
#include "varnel/workbooks/workbooks.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

ExportedFiles export_scan_result(const ScanResult& result, const fs::path& output_folder,
                                 std::optional<std::string_view> company_name) {
  // Both decided here, once, for every file.
  ExportedFiles files;
  files.folder = platform::create_output_folder(output_folder);
  const std::string company = resolve_company_text(company_name, result.root);
  files.report = report::write_report(result, files.folder, company);
  std::tie(files.rectification, files.inventory) = workbooks::save_workbooks(result, files.folder, company);
  return files;
}

}  // namespace varnel::exporters
