#include "varnel/platform/standard_error.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varnel::platform {
namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
int duplicate(int fd) { return ::_dup(fd); }
int duplicate_to(int fd, int to) { return ::_dup2(fd, to); }
int open_null() { return ::_open(NULL_DEVICE, _O_WRONLY); }
int close_fd(int fd) { return ::_close(fd); }
#else
constexpr const char* NULL_DEVICE = "/dev/null";
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
int duplicate_to(int fd, int to) { return ::dup2(fd, to); }
int open_null() { return ::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC); }
int close_fd(int fd) { return ::close(fd); }
#endif
constexpr int STANDARD_ERROR = 2;

// Standard error is one for the process, and workbooks are saved on several
// threads at once: the first quietening saves the real one, the last puts
// it back.
std::mutex quiet_lock;
int quiet_count = 0;
int real_standard_error = -1;

}  // namespace

StandardErrorSilenced::StandardErrorSilenced() {
  const int saved_errno = errno;
  const std::lock_guard lock(quiet_lock);
  if (quiet_count++ == 0) {
    std::fflush(stderr);
    real_standard_error = duplicate(STANDARD_ERROR);
    const int null = real_standard_error < 0 ? -1 : open_null();
    if (null >= 0) {
      duplicate_to(null, STANDARD_ERROR);
      close_fd(null);
    } else if (real_standard_error >= 0) {
      close_fd(real_standard_error);
      real_standard_error = -1;  // nothing quietened, nothing to restore
    }
  }
  errno = saved_errno;
}

StandardErrorSilenced::~StandardErrorSilenced() {
  // The caller reads the library's errno after this; it stays as it was.
  const int saved_errno = errno;
  const std::lock_guard lock(quiet_lock);
  if (--quiet_count == 0 && real_standard_error >= 0) {
    std::fflush(stderr);
    duplicate_to(real_standard_error, STANDARD_ERROR);
    close_fd(real_standard_error);
    real_standard_error = -1;
  }
  errno = saved_errno;
}

bool disk_full(const std::error_code& code) {
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
#ifdef _WIN32
    if (code.category() == std::system_category())
      return code.value() == ERROR_DISK_FULL || code.value() == ERROR_HANDLE_DISK_FULL;
    return code.value() == ENOSPC;
#else
    return code.value() == ENOSPC || code.value() == EDQUOT;
#endif
  }
  return false;
}

}  // namespace varnel::platform
