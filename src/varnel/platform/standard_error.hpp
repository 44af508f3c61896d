#pragma once
// Libraries that print their own diagnostics to standard error (the
// workbook writer logs each failure it also returns) are quietened while
// they run, so that the program's one line of its own is all a user sees;
// and a system error is told apart when it means the disk is full.
// Threads: the quieting is of the whole process, from the first object made
// until the last of those alive at once is gone (any thread); meanwhile
// nothing else of the program writes to standard error (the command and
// the window print nothing while the workbooks are saved).
#include <system_error>

namespace varnel::platform {

class StandardErrorSilenced {
 public:
  StandardErrorSilenced();
  ~StandardErrorSilenced();
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;
};

// Whether `code` says the disk (or the user's quota on it) is full.
bool disk_full(const std::error_code& code);

}  // namespace varnel::platform
