/*
 * Reads the arguments from left to right and returns at the first request or error, so order
 * decides: "a --help b" shows the usage, while "a b --help" is a usage error.
 */
#include "varnel/gui/command_line.hpp"

namespace varnel::gui {

WindowCommand parse_window_arguments(std::span<const std::string> arguments) {
  WindowCommand command;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (!options_ended && (argument == "-h" || argument == "--help")) {
      return WindowCommand{WindowCommand::Action::SHOW_USAGE, std::nullopt, ""};
    } else if (!options_ended && argument == "--version") {
      return WindowCommand{WindowCommand::Action::SHOW_VERSION, std::nullopt, ""};
    } else if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      // The size test lets a lone "-" pass as a folder name; after "--" so does "-x".
      return WindowCommand{WindowCommand::Action::USAGE_ERROR, std::nullopt, "未知选项 " + argument};
    } else if (command.folder) {
      return WindowCommand{WindowCommand::Action::USAGE_ERROR, std::nullopt, "只能给出一个文件夹"};
    } else {
      command.folder = argument;
    }
  }
  return command;
}

}  // namespace varnel::gui
