#pragma once
// What the window program makes of its command line: at most one folder to
// pre-select (a file manager's "open with"), or a request for the usage or
// the version, answered on the terminal before any window opens.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "varnel/format/help_text.hpp"

namespace varnel::gui {

inline constexpr std::array<std::string_view, 2> WINDOW_SYNOPSIS = {"varnel [FOLDER]", "varnel -h|--help|--version"};

// The window program's command line: its --help (also shown after a usage
// error) and its manual page.
inline constexpr HelpText WINDOW_HELP = {
    "varnel",
    "资料体检窗口",
    WINDOW_SYNOPSIS,
    "打开资料体检窗口；给出 FOLDER 时预先选好这个待体检文件夹。\n"
    "在命令行体检、写 JSON 或指定输出文件夹，请用 varnel-scan（varnel-scan --help）。",
    {},
    "",
    "varnel-scan",
};

inline const std::string WINDOW_USAGE = help_text(WINDOW_HELP);

struct WindowCommand {
  enum class Action { OPEN_WINDOW, SHOW_USAGE, SHOW_VERSION, USAGE_ERROR };
  Action action = Action::OPEN_WINDOW;
  std::optional<std::string> folder;  // OPEN_WINDOW with a folder named
  std::string error;                  // USAGE_ERROR: what was wrong
};

// `arguments` without the program's own name.
WindowCommand parse_window_arguments(std::span<const std::string> arguments);

}  // namespace varnel::gui
