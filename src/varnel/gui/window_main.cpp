// The program: the window until it is closed.
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "varnel/gui/command_line.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/version.hpp"

namespace varnel::gui {

namespace {

std::vector<std::string> given_arguments(std::span<char*> arguments) {
  std::vector<std::string> given;
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] != nullptr) given.emplace_back(arguments[i]);
  return given;
}

// Tk's own account of a missing display is English and names an
// environment variable; users are told what it means for them.
std::string window_failure(const std::string& toolkit_message) {
  if (toolkit_message.find("display") != std::string::npos)
    return "没有可用的图形显示。请在桌面环境中打开，或用 varnel-scan 在命令行体检。";
  return toolkit_message;
}

}  // namespace

int main(std::span<char*> arguments) {
  const std::vector<std::string> given = given_arguments(arguments);
  const WindowCommand command = parse_window_arguments(given);
  switch (command.action) {
    case WindowCommand::Action::SHOW_USAGE:
      std::cout << WINDOW_USAGE;
      return 0;
    case WindowCommand::Action::SHOW_VERSION:
      std::cout << "varnel " << VERSION << "\n";
      return 0;
    case WindowCommand::Action::USAGE_ERROR:
      std::cerr << "varnel: " << command.error << "\n" << WINDOW_USAGE;
      return 2;
    case WindowCommand::Action::OPEN_WINDOW:
      break;
  }
  return run(arguments, {}, {});
}

void end_program(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

int run(std::span<char*> arguments, AppSeams seams, const std::function<void(Tcl&, VarnelApp&)>& on_start) {
  std::unique_ptr<Tcl> tcl;
  try {
    tcl = Tcl::create_with_tk();
  } catch (const TclError& error) {
    std::cerr << "无法打开窗口：" << window_failure(error.what()) << "\n";
    return 1;
  }
  // Drop support when the extension is there; without it the window works
  // with choosing only.
  tcl->try_call({"package", "require", "tkdnd"});
  {
    VarnelApp app(*tcl, std::move(seams));
    const WindowCommand command = parse_window_arguments(given_arguments(arguments));
    if (command.folder) app.select_initial_folder(*command.folder);
    tcl->after(120, [&tcl] {
      tcl->try_call({"wm", "deiconify", "."});
      tcl->try_call({"raise", "."});
      tcl->try_call({"wm", "attributes", ".", "-topmost", "1"});
      tcl->try_call({"focus", "-force", "."});
      tcl->after(900, [&tcl] { tcl->try_call({"wm", "attributes", ".", "-topmost", "0"}); });
    });
    if (on_start) on_start(*tcl, app);
    Tk_MainLoop();
  }
  return 0;
}

}  // namespace varnel::gui
