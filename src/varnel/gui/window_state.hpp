#pragma once
// What the window shows, as one value: the stage of the run, the selected
// folder, the texts, the progress and the written outputs. It knows no
// toolkit; VarnelApp draws it. Every change goes through `apply`, with either
// one of the window's own events or one of the scan worker's messages.
// Threads: a plain value; the window keeps its own on the interface thread.
// The worker's message types are posted from the worker thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "varnel/kb_package/package_writer.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::gui {

// Messages from the scan worker to the window.
struct ProgressMessage {
  std::string phase;
  int percentage = 0;
};
// How many files the walk has found so far: the bar stays at the walk's
// phase while the status counts them.
struct WalkProgressMessage {
  std::int64_t found = 0;
};
struct CompleteMessage {
  std::shared_ptr<const ScanResult> result;
  std::filesystem::path output_folder;
  std::filesystem::path report;
  std::filesystem::path rectification;
  std::filesystem::path inventory;
  // Set when an earlier result of the folder was found and compared.
  std::optional<std::filesystem::path> progress_page;
  // The comparison's line, or the one that says why there is none; empty
  // when no earlier result was found.
  std::string comparison_line;
};
struct ErrorMessage {
  std::string text;
};
// The knowledge-base package, written after a completed scan on a worker of
// its own.
struct PackageProgressMessage {
  int percentage = 0;
};
struct PackageCompleteMessage {
  std::filesystem::path folder;
};
struct PackageErrorMessage {
  std::string text;
};

// The window's own events. The window checks a selection (an existing
// folder, made absolute) and the start (the folder still there) before it
// applies them.
struct FolderSelected {
  std::filesystem::path folder;
};
struct ScanStarted {};
// The completion card's package button was pressed before any package was written.
struct PackageStarted {};
// The user chose where the outputs go, since the selected folder's parent
// could not take them.
struct OutputPlaceChosen {
  std::filesystem::path parent;
};

using WindowMessage = std::variant<FolderSelected, ScanStarted, ProgressMessage, WalkProgressMessage, CompleteMessage,
                                   ErrorMessage, OutputPlaceChosen, PackageStarted, PackageProgressMessage,
                                   PackageCompleteMessage, PackageErrorMessage>;

enum class Stage { NO_FOLDER, CHOSEN, RUNNING, DONE, FAILED };
// The knowledge-base package of the completed scan.
enum class PackageStage { NONE, WRITING, WRITTEN };

inline constexpr std::string_view PACKAGE_BUTTON_WRITE = "生成知识库入库包";
// While the package is written the button shows its phase, as the command line does.
inline constexpr std::string_view PACKAGE_BUTTON_WRITING = kb_package::PHASE_PACKAGE;
inline constexpr std::string_view PACKAGE_BUTTON_OPEN = "打开知识库入库包";

// The files of a completed scan.
struct ScanOutputs {
  std::filesystem::path folder, report, rectification, inventory;
  std::optional<std::filesystem::path> progress_page;  // after a compared scan
  bool operator==(const ScanOutputs&) const = default;
};

struct WindowState {
  Stage stage = Stage::NO_FOLDER;
  std::optional<std::filesystem::path> folder;
  // Where the outputs go instead of beside the folder: chosen by the user for
  // this folder, forgotten when another folder is selected.
  std::optional<std::filesystem::path> output_parent;
  std::string status = "请选择需要体检的文件夹";
  std::string hint = "所有资料仅在本机处理，不上传、不修改、不删除任何文件";
  std::string summary;
  // The line under the summary after a scan compared with an earlier one;
  // empty otherwise, and then neither it nor the fourth button is shown.
  std::string comparison;
  int progress = 0;  // 0 to 100
  // How often the bar has been set: a setting to the value it already has
  // still counts (the progress listener hears each one).
  std::uint64_t progress_settings = 0;
  bool progress_shown = false;  // the bar and the percentage
  bool results_shown = false;   // the summary and the result buttons
  // The start button: whether a folder is selected that was still a folder
  // when this was last decided.
  bool start_enabled = false;
  std::optional<ScanOutputs> outputs;  // of the last completed scan, until the next starts
  PackageStage package = PackageStage::NONE;
  int package_progress = 0;                     // 0 to 100 while it is written
  std::optional<std::filesystem::path> package_folder;  // once written

  // The package button's text: to write, its progress, or to open.
  std::string package_button_text() const;
  bool running() const { return stage == Stage::RUNNING; }
  // The path box's text: the selected folder or the placeholder.
  std::string folder_text() const;
  std::string percent_text() const;
};

// The status while the walk counts files: 正在盘点资料（已找到 12,345 个文件）.
std::string walk_status_text(std::int64_t found);

// Whether a path is an existing folder at this moment.
using FolderCheck = std::function<bool(const std::filesystem::path&)>;
bool is_existing_folder(const std::filesystem::path& path);

// The state after `message`. A scan's end enables the start button only when
// the selected folder still passes `is_folder`.
WindowState apply(WindowState state, const WindowMessage& message,
                  const FolderCheck& is_folder = is_existing_folder);

}  // namespace varnel::gui
