#include "varnel/exporters/export_scan_result.hpp"

#include <stdexcept>
#include <system_error>
#include <tuple>

#include "varnel/platform/paths.hpp"
#include "varnel/report/page.hpp"
#include "varnel/workbooks/workbooks.hpp"

namespace fs = std::filesystem;

namespace varnel::exporters {

ExportedFiles export_scan_result(const ScanResult& result, const fs::path& output_folder,
                                 const std::optional<std::string>& company_name, const FollowUp* follow_up) {
  std::error_code error;
  fs::path folder = fs::absolute(platform::expand_user(output_folder), error);
  if (error) throw std::runtime_error(platform::system_error_text(error, output_folder));
  // Links resolved as far as the folder exists; the rest is created below.
  const fs::path resolved = fs::weakly_canonical(folder, error);
  if (!error) folder = resolved;
  error.clear();
  fs::create_directories(folder, error);
  if (error) throw std::runtime_error(platform::system_error_text(error, folder));

  ExportedFiles files;
  const std::optional<std::string_view> company =
      company_name ? std::optional<std::string_view>(*company_name) : std::nullopt;
  files.report = report::export_report(result, folder, company);
  std::tie(files.rectification, files.inventory) = workbooks::export_workbooks(result, folder, company_name);
  FollowUpFiles extra = write_follow_up(result, folder, company_name, follow_up);
  files.result_file = std::move(extra.result_file);
  files.progress_page = std::move(extra.progress_page);
  return files;
}

}  // namespace varnel::exporters
