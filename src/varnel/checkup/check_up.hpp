#pragma once
// One check-up of a folder, for the window and the command alike, in four
// stages, each with its own result: scan → previous result → export →
// follow-up. The front ends say where the outputs go and where the previous
// result comes from, hear the progress, and show what comes back.
// Threads: any thread; check_up calls `progress` on its own thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

#include "varnel/exporters/export_scan_result.hpp"
#include "varnel/exporters/follow_up.hpp"
#include "varnel/recheck/document_cache.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/scanner/scanner.hpp"

namespace varnel::checkup {

// Where the outputs go, and where the previous result comes from.
enum class Place {
  NONE,     // no outputs; no comparison
  NAMED,    // the folder or file the front end names
  BESIDE,   // beside the scanned folder: a fresh output folder; the newest earlier one
};

struct CheckUpOptions {
  bool parse_content = true;
  unsigned jobs = 0;  // as ScanOptions::jobs
  std::stop_token stop;
  // As typed; absent or empty: the outputs fall back to the folder's name.
  std::optional<std::string> company_name;
  Place output = Place::NONE;
  std::filesystem::path output_folder;  // for NAMED: created with its parents, or used as it is
  // For BESIDE: when not empty, the fresh output folder goes into this folder
  // (which exists) instead of the scanned folder's parent, and the previous
  // result is looked for there.
  std::filesystem::path output_parent;
  Place previous = Place::NONE;
  std::filesystem::path previous_result;  // for NAMED: a result file or an output folder
  // With a previous result, its folder's document cache (when it was written
  // for this folder by this program) spares reading the files that did not
  // change; this reads every file all the same. The outputs are the same.
  bool full_read = false;
};

struct CheckUpProgress {
  ProgressCallback scan;  // the scan's phases (ScanOptions::progress_callback)
  WalkProgress walk;      // the walk's count (ScanOptions::walk_progress)
  // A phase after the scan: PHASE_WRITING before the outputs are written.
  std::function<void(std::string_view phase, int percent)> phase;
  // A previous result that was named but cannot be used, as soon as that is known.
  std::function<void(const std::string& reason)> refused;
};

// Stage 2: the previous result, or why the named one (or the one found
// beside the folder, when it was too large or memory ran out) cannot be used.
struct PreviousResult {
  std::optional<varnel::PreviousResult> stored;
  std::optional<std::string> refusal;
};

struct CheckUp {
  std::shared_ptr<const ScanResult> result;       // stage 1
  std::optional<std::string> refusal;             // of stage 2, whose result is released after stage 4
  std::optional<exporters::ExportedFiles> files;  // stage 3, when there is an output place
  exporters::FollowUp follow_up;                  // stage 4
};

// A failure to create or write the outputs, with the path and the system's
// error it came with; its text is the failure's own.
class ExportFailed : public std::runtime_error {
 public:
  explicit ExportFailed(const std::filesystem::filesystem_error& error)
      : std::runtime_error(error.what()), path_(error.path1()), code_(error.code()) {}
  const std::filesystem::path& path() const { return path_; }
  const std::error_code& code() const { return code_; }

 private:
  std::filesystem::path path_;
  std::error_code code_;
};

// The one line that says why there is no comparison: "未与上次对比：" and the reason.
inline std::string refusal_line(std::string_view reason) { return "未与上次对比：" + std::string(reason); }

// The stages one by one, for check_up and for tests.
// `root` is the scanned folder as the scan names it (resolve_scan_root).
PreviousResult find_previous(const std::filesystem::path& root, const CheckUpOptions& options);
std::optional<exporters::ExportedFiles> export_outputs(const std::filesystem::path& folder, const ScanResult& result,
                                                       const CheckUpOptions& options);

// The documents an earlier check-up kept beside its result that this one
// may take instead of reading them: with content read, a previous result
// and no full read, the cache in the NAMED output folder (or beside the
// named result file), or in the newest output folder BESIDE the folder that
// holds one for it; nothing when there is none that matches.
std::optional<recheck::DocumentCache> find_known_documents(const std::filesystem::path& root,
                                                           const CheckUpOptions& options);

// Runs the four stages in order; a NAMED previous result is read before the
// scan, so that its refusal comes first. The previous result is looked for
// before the new output folder exists, so it is never its own previous.
// With content read and outputs written, the document cache is left beside
// them (or not, when it cannot be written: it only saves time). Throws as
// scan_folder; a failure of the export or the follow-up files as ExportFailed
// (file-system failures) or as it came.
CheckUp check_up(const std::filesystem::path& folder, const CheckUpOptions& options,
                 const CheckUpProgress& progress = {});

}  // namespace varnel::checkup
