// The scan's worker thread: one check-up, told to the window through its queue.
#include <chrono>
#include <thread>

#include "varnel/checkup/check_up.hpp"
#include "varnel/compare/comparison.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/kb_package/package_writer.hpp"
#include "varnel/results/result_file.hpp"

namespace fs = std::filesystem;

namespace varnel::gui {

namespace {

// What a failure that carries no account of its own is called.
constexpr std::string_view UNKNOWN_FAILURE = "未知错误";

}  // namespace

void VarnelApp::_run_scan(const std::shared_ptr<Messages>& messages, const fs::path& source,
                          const std::string& company_name, const fs::path& output_parent, std::stop_token stop) {
  try {
    checkup::CheckUpOptions options;
    options.stop = stop;
    options.company_name = company_name;
    options.output = checkup::Place::BESIDE;
    options.output_parent = output_parent;
    options.previous = checkup::Place::BESIDE;
    checkup::CheckUpProgress progress;
    progress.scan = [&messages](std::string_view phase, std::int64_t current, std::int64_t total) {
      _progress_callback(*messages, phase, current, total);
    };
    progress.walk = [&messages](std::int64_t found) { messages->post(WalkProgressMessage{found}); };
    progress.phase = [&messages](std::string_view phase, int percent) {
      messages->post(ProgressMessage{std::string(phase), percent});
    };
    checkup::CheckUp done = checkup::check_up(source, options, progress);
    const exporters::ExportedFiles& files = *done.files;
    const std::optional<compare::Comparison>& comparison = done.follow_up.comparison;
    // A million records take a second or more to free; the worker frees them
    // once the window has let go of its copy, so that the window's thread
    // never stalls on it.
    const std::shared_ptr<const ScanResult> kept = done.result;
    // Without a comparison, the card says why when an earlier result could not be read.
    std::string line = comparison ? compare::comparison_line(*comparison)
                                  : done.refusal ? checkup::refusal_line(*done.refusal) : std::string();
    messages->post(CompleteMessage{std::move(done.result), files.folder, files.report, files.rectification,
                                   files.inventory, done.follow_up.progress_page, std::move(line)});
    while (kept.use_count() > 1 && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } catch (const std::exception& error) {
    messages->post(ErrorMessage{error.what()});
  } catch (...) {
    messages->post(ErrorMessage{std::string(UNKNOWN_FAILURE)});
  }
}

void VarnelApp::_write_package(const std::shared_ptr<Messages>& messages, const fs::path& output_folder,
                               std::stop_token stop) {
  try {
    // The result file holds every record as the scan left it: the window
    // keeps no records after a scan, so a scan without a package costs
    // nothing more.
    auto outcome = results::read_stored_result(results::result_file_path(output_folder));
    auto* stored = std::get_if<results::StoredResult>(&outcome);
    if (stored == nullptr) throw std::runtime_error(std::get<results::Refusal>(outcome).reason);
    // Each record carries its file's digest again, as the scan took it.
    const ScanResult& result = stored->result;
    kb_package::PackageOptions options;
    options.stop = stop;
    options.progress = [&messages](std::int64_t written, std::int64_t total) {
      messages->post(PackageProgressMessage{progress_percent(written, total)});
    };
    const kb_package::PackageSummary summary = kb_package::write_kb_package(result, output_folder, options);
    messages->post(PackageCompleteMessage{summary.folder});
  } catch (const std::exception& error) {
    messages->post(PackageErrorMessage{error.what()});
  } catch (...) {
    messages->post(PackageErrorMessage{std::string(UNKNOWN_FAILURE)});
  }
}

void VarnelApp::_progress_callback(Messages& messages, std::string_view phase, std::int64_t current,
                                   std::int64_t total) {
  messages.post(ProgressMessage{std::string(phase), progress_percent(current, total)});
}

}  // namespace varnel::gui
