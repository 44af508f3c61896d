#pragma once
// A program's start on every desktop: its command-line arguments as UTF-8
// text, whether standard error is a terminal, and a console that shows UTF-8
// output. Create one at the start of main and keep it until main returns.
// Threads: create it on the main thread, before any other starts.
#include <string>
#include <vector>

namespace varnel::platform {

class ProgramArguments {
 public:
  // On POSIX the arguments are `argv` as they are and nothing else changes.
  // On Windows they come from the wide command line (the narrow `argv` holds
  // only what the ANSI code page can say), and the console, when there is
  // one, is switched to UTF-8 output until this object is destroyed.
  // Throws std::system_error when the command line cannot be read.
  ProgramArguments(int argc, char** argv);
  ~ProgramArguments();
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  // Every argument, the program's own name first.
  const std::vector<std::string>& all() const { return arguments_; }
  // Whether standard error is an interactive terminal (a console on Windows).
  bool error_is_terminal() const { return error_is_terminal_; }

 private:
  std::vector<std::string> arguments_;
  bool error_is_terminal_ = false;
  unsigned previous_output_code_page_ = 0;  // 0: the console was left as it was
};

}  // namespace varnel::platform
