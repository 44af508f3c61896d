#pragma once
// What the window program makes of its command line: at most one folder to
// pre-select (a file manager's "open with"), or a request for the usage or
// the version, answered on the terminal before any window opens.
#include <optional>
#include <span>
#include <string>

namespace varnel::gui {

inline constexpr std::string_view WINDOW_USAGE =
    "用法: varnel [FOLDER]\n"
    "      varnel -h|--help|--version\n"
    "\n"
    "打开资料体检窗口；给出 FOLDER 时预先选好这个待体检文件夹。\n"
    "在命令行体检、写 JSON 或指定输出文件夹，请用 varnel-scan（varnel-scan --help）。\n";

struct WindowCommand {
  enum class Action { OPEN_WINDOW, SHOW_USAGE, SHOW_VERSION, USAGE_ERROR };
  Action action = Action::OPEN_WINDOW;
  std::optional<std::string> folder;  // OPEN_WINDOW with a folder named
  std::string error;                  // USAGE_ERROR: what was wrong
};

// `arguments` without the program's own name.
WindowCommand parse_window_arguments(std::span<const std::string> arguments);

}  // namespace varnel::gui
