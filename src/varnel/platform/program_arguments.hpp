#pragma once
// A program's start on every desktop: its command-line arguments as UTF-8
// text, whether standard error is a terminal, and a console that shows UTF-8
// output. Create one at the start of main and keep it until main returns.
// On Windows it also holds the named mutex RUNNING_MUTEX_NAME while the
// program runs: the installer and the uninstaller look for it and refuse to
// replace or remove a program in use.
// Threads: create it on the main thread, before any other starts.
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace varnel::platform {

// The installer (packaging/windows/installer.nsi) names it too.
inline constexpr const wchar_t* RUNNING_MUTEX_NAME = L"Varnel.Running";

class ProgramArguments {
 public:
  // On POSIX the arguments are `argv` as they are and nothing else changes.
  // On Windows they come from the wide command line (the narrow `argv` holds
  // only what the ANSI code page can say), an argument ending in a stray
  // quote is the existing path without it when there is one (a quoted
  // folder ending in a backslash), and the console, when there is
  // one, is switched to UTF-8 output until this object is destroyed; text
  // that std::cout and std::cerr send to a console is written as UTF-16
  // (WriteConsoleW), right whatever the console's code page, and the
  // erase-line sequence ESC [2K is carried out by the console's own calls,
  // which every console takes.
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
  void* running_mutex_ = nullptr;           // Windows: held until destroyed
  // Windows: the console writers put in and the buffers they replaced.
  std::unique_ptr<std::streambuf> console_output_, console_error_;
  std::streambuf* previous_output_ = nullptr;
  std::streambuf* previous_error_ = nullptr;
};

}  // namespace varnel::platform
