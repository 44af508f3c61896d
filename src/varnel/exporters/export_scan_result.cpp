#include "varnel/exporters/export_scan_result.hpp"

#include <exception>
#include <optional>
#include <string>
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

namespace {

// Runs `write` on a thread of its own; join() gives its value or rethrows
// its failure.
template <class Value>
class Writer {
 public:
  template <class Write>
  explicit Writer(Write write)
      : thread_([this, write] {
          try {
            value_.emplace(write());
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {}
  ~Writer() {
    if (thread_.joinable()) thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Value& join() {
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return *value_;
  }

 private:
  std::optional<Value> value_;
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the rest exists
};

}  // namespace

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
  const std::string scanned_at = results::current_scan_time();
  // The later outputs are written while the report is and wait beside their
  // names; a writer's destructor waits for it, so an early failure leaves
  // theirs to be removed by their own.
  Writer<workbooks::WrittenWorkbooks> workbooks_writer(
      [&] { return workbooks::write_workbooks(result, files.folder, company); });
  Writer<platform::PendingFile> result_file_writer(
      [&] { return results::write_result_file_beside(files.folder, {result, scanned_at}); });
  files.report = report::write_report(result, files.folder, company);
  std::tie(files.rectification, files.inventory) = workbooks::put_workbooks_in_place(workbooks_writer.join());
  // Last: the result file makes this folder the next check-up's previous
  // result, which only a whole export may be.
  result_file_writer.join().put_in_place();
  files.result_file = results::result_file_path(files.folder);
  return files;
}

}  // namespace varnel::exporters
