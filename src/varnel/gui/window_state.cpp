#include "varnel/gui/window_state.hpp"

#include <algorithm>
#include <system_error>

#include "varnel/format/numbers.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/scanner/scanner.hpp"

namespace fs = std::filesystem;

namespace varnel::gui {

namespace {

constexpr std::string_view PLACEHOLDER = "尚未选择文件夹";
constexpr std::string_view STATUS_CHOSEN = "已选择资料文件夹，可以开始体检";
constexpr std::string_view STATUS_DONE = PHASE_DONE;
constexpr std::string_view STATUS_FAILED = "体检未完成";
constexpr std::string_view HINT_RUNNING = "请保持窗口开启，个别文件无法读取不会中断整个体检。";
constexpr std::string_view HINT_DONE = "报告和清单已保存在原资料文件夹的上一级目录。";
constexpr std::string_view HINT_DONE_ELSEWHERE = "报告和清单已保存在所选的文件夹：";
constexpr std::string_view HINT_FAILED = "请检查文件夹是否可以访问，然后重新尝试。";

void set_progress(WindowState& state, int value) {
  state.progress = std::clamp(value, 0, 100);
  ++state.progress_settings;
}

// Completed or failed: the controls come back, the start button only for a
// folder that is still there.
void end_run(WindowState& state, Stage stage, const FolderCheck& is_folder) {
  state.stage = stage;
  state.start_enabled = state.folder && is_folder(*state.folder);
}

struct Step {
  WindowState& state;
  const FolderCheck& is_folder;

  // Selecting leaves the bar, the hint and a completed scan's results as
  // they are; while a scan runs it changes only what it names.
  void operator()(const FolderSelected& selected) const {
    if (state.folder != selected.folder) state.output_parent.reset();
    state.folder = selected.folder;
    if (!state.running()) state.stage = Stage::CHOSEN;
    state.status = STATUS_CHOSEN;
    state.start_enabled = true;
  }
  // The status and the hint keep their texts until the first progress message.
  void operator()(const ScanStarted&) const {
    state.stage = Stage::RUNNING;
    state.start_enabled = false;
    state.outputs.reset();
    state.package = PackageStage::NONE;
    state.package_progress = 0;
    state.package_folder.reset();
    state.summary.clear();
    state.comparison.clear();
    state.results_shown = false;
    state.progress_shown = true;
    set_progress(state, 0);
  }
  void operator()(const ProgressMessage& progress) const {
    state.status = progress.phase;
    set_progress(state, progress.percentage);
    state.hint = HINT_RUNNING;
  }
  // A count that arrives after the scan has ended (or before it started)
  // changes nothing; the bar is left as it is.
  void operator()(const WalkProgressMessage& walk) const {
    if (!state.running()) return;
    state.status = walk_status_text(walk.found);
    state.hint = HINT_RUNNING;
  }
  void operator()(const CompleteMessage& complete) const {
    state.outputs = ScanOutputs{complete.output_folder, complete.report, complete.rectification, complete.inventory,
                                complete.progress_page};
    state.comparison = complete.comparison_line;
    state.status = STATUS_DONE;
    set_progress(state, 100);
    state.hint = state.output_parent
                     ? std::string(HINT_DONE_ELSEWHERE) + platform::path_text(*state.output_parent)
                     : std::string(HINT_DONE);
    state.summary = complete.result ? result_summary(*complete.result) : std::string();
    state.progress_shown = false;
    state.results_shown = true;
    end_run(state, Stage::DONE, is_folder);
  }
  // The package of the completed scan. While it is written no new scan
  // starts; messages of a package that no longer belongs to the card shown
  // change nothing.
  void operator()(const PackageStarted&) const {
    if (state.stage != Stage::DONE || state.package != PackageStage::NONE) return;
    state.package = PackageStage::WRITING;
    state.package_progress = 0;
    state.start_enabled = false;
  }
  void operator()(const PackageProgressMessage& progress) const {
    if (state.package != PackageStage::WRITING) return;
    state.package_progress = std::clamp(progress.percentage, 0, 100);
  }
  void operator()(const PackageCompleteMessage& complete) const {
    if (state.package != PackageStage::WRITING) return;
    state.package = PackageStage::WRITTEN;
    state.package_progress = 100;
    state.package_folder = complete.folder;
    end_run(state, Stage::DONE, is_folder);
  }
  // The card stays as it was before the button was pressed, to try again.
  void operator()(const PackageErrorMessage&) const {
    if (state.package != PackageStage::WRITING) return;
    state.package = PackageStage::NONE;
    state.package_progress = 0;
    end_run(state, Stage::DONE, is_folder);
  }
  void operator()(const OutputPlaceChosen& chosen) const { state.output_parent = chosen.parent; }
  // The bar stays in view at 0 %; the results stay hidden.
  void operator()(const ErrorMessage&) const {
    state.status = STATUS_FAILED;
    set_progress(state, 0);
    state.hint = HINT_FAILED;
    end_run(state, Stage::FAILED, is_folder);
  }
};

}  // namespace

std::string WindowState::folder_text() const {
  return folder ? platform::path_text(*folder) : std::string(PLACEHOLDER);
}

std::string walk_status_text(std::int64_t found) {
  return std::string(PHASE_INVENTORY) + "（已找到 " + with_separators(found) + " 个文件）";
}

std::string WindowState::package_button_text() const {
  switch (package) {
    case PackageStage::NONE: return std::string(PACKAGE_BUTTON_WRITE);
    case PackageStage::WRITING:
      return std::string(PACKAGE_BUTTON_WRITING) + " " + std::to_string(package_progress) + "%";
    case PackageStage::WRITTEN: return std::string(PACKAGE_BUTTON_OPEN);
  }
  return std::string(PACKAGE_BUTTON_WRITE);
}

std::string WindowState::percent_text() const { return std::to_string(progress) + "%"; }

bool is_existing_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

WindowState apply(WindowState state, const WindowMessage& message, const FolderCheck& is_folder) {
  std::visit(Step{state, is_folder}, message);
  return state;
}

}  // namespace varnel::gui
