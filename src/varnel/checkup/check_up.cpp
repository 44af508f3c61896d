#include "varnel/checkup/check_up.hpp"

#include <utility>

#include "varnel/checkup/output_folder.hpp"
#include "varnel/format/summary.hpp"

namespace fs = std::filesystem;

namespace varnel::checkup {

namespace {

ScanResult scan(const fs::path& folder, const CheckUpOptions& options, const CheckUpProgress& progress) {
  ScanOptions scan_options;
  scan_options.parse_content = options.parse_content;
  scan_options.jobs = options.jobs;
  scan_options.stop = options.stop;
  scan_options.progress_callback = progress.scan;
  scan_options.walk_progress = progress.walk;
  return scan_folder(folder, scan_options);
}

std::optional<std::string_view> company_of(const CheckUpOptions& options) {
  if (!options.company_name || options.company_name->empty()) return std::nullopt;
  return *options.company_name;
}

void take(results::ReadOutcome outcome, PreviousResult& previous) {
  if (auto* stored = std::get_if<varnel::PreviousResult>(&outcome))
    previous.stored = std::move(*stored);
  else
    previous.refusal = std::move(std::get<results::Refusal>(outcome).reason);
}

}  // namespace

PreviousResult find_previous(const fs::path& root, const CheckUpOptions& options) {
  PreviousResult previous;
  switch (options.previous) {
    case Place::NONE:
      break;
    case Place::BESIDE:
      if (auto found = options.output_parent.empty() ? results::find_previous_result(root)
                                                     : results::find_previous_result(root, options.output_parent))
        take(std::move(*found), previous);
      break;
    case Place::NAMED:
      take(results::read_previous_result(options.previous_result, root), previous);
      break;
  }
  return previous;
}

std::optional<exporters::ExportedFiles> export_outputs(const fs::path& folder, const ScanResult& result,
                                                       const CheckUpOptions& options) {
  if (options.output == Place::NONE) return std::nullopt;
  const fs::path output = options.output == Place::NAMED ? options.output_folder
                           : options.output_parent.empty()
                               ? build_output_folder(folder, options.company_name)
                               : build_output_folder_in(options.output_parent, folder, options.company_name);
  return exporters::export_scan_result(result, output, company_of(options));
}

CheckUp check_up(const fs::path& folder, const CheckUpOptions& options, const CheckUpProgress& progress) {
  CheckUp done;
  // A named previous result is read and checked before the scan, so that a
  // refusal is heard at once rather than after a long scan. One found beside
  // the folder is looked for after it; it is refused only when it could not
  // be read at all (its size, the memory left), and that is told at the end.
  PreviousResult previous;
  if (options.previous == Place::NAMED) {
    previous = find_previous(resolve_scan_root(folder), options);
    if (previous.refusal && progress.refused) progress.refused(*previous.refusal);
    done.refusal = std::move(previous.refusal);
  }
  done.result = std::make_shared<const ScanResult>(scan(folder, options, progress));
  const ScanResult& result = *done.result;
  if (options.previous == Place::BESIDE) {
    previous = find_previous(result.root, options);
    done.refusal = std::move(previous.refusal);
  }

  try {
    if (options.output != Place::NONE && progress.phase) progress.phase(PHASE_WRITING, WRITING_PERCENT);
    done.files = export_outputs(folder, result, options);
    done.follow_up = exporters::follow_up(result, previous.stored, done.files ? &*done.files : nullptr,
                                          company_of(options));
  } catch (const fs::filesystem_error& error) {
    throw ExportFailed(error);
  }
  return done;
}

}  // namespace varnel::checkup
