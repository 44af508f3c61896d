#pragma once
// Libraries that print their own diagnostics to standard error (the
// workbook writer logs each failure it also returns) are quietened while
// they run, so that the program's one line of its own is all a user sees;
// and a system error is told apart when it means the disk is full.
// Threads: the quieting is of the whole process, for as long as one object
// lives; while it does, nothing else of the program writes to standard
// error (the command and the window print nothing while a file is saved).
#include <system_error>

namespace varnel::platform {

class StandardErrorSilenced {
 public:
  StandardErrorSilenced();
  ~StandardErrorSilenced();
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_ = -1;
};

// Whether `code` says the disk (or the user's quota on it) is full.
bool disk_full(const std::error_code& code);

}  // namespace varnel::platform
