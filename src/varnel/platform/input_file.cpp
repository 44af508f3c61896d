#include "varnel/platform/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "varnel/platform/file_status.hpp"
#include "varnel/platform/library_names.hpp"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace varnel::platform {
namespace {

// The few system calls used here, spelled per platform: wide names on
// Windows, descriptors that a started program does not inherit everywhere.
#ifdef _WIN32
// The C runtime's _wstat and _wopen stop at MAX_PATH (and _wstat refuses the
// extended-length form), so the path is checked and opened by the system's
// calls and the handle then becomes a C runtime descriptor.
using Stat = struct _stat64;
// The C runtime's errno for a failure: its own value where it maps to one
// (windows_error), else "permission denied", which the readers report as an
// inaccessible file.
int errno_of(const std::error_code& code) {
  return code.category() == std::generic_category() ? code.value() : EACCES;
}
int stat_path(const std::filesystem::path& p, Stat* st) {
  try {
    const FileStatus status = read_status(p);
    st->st_mode = status.regular ? _S_IFREG : 0;
    return 0;
  } catch (const std::filesystem::filesystem_error& error) {
    errno = errno_of(error.code());
    return -1;
  }
}
int open_read(const std::filesystem::path& p) {
  // Other programs may go on reading, writing and renaming the file.
  const HANDLE file = ::CreateFileW(system_path(p).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errno_of(windows_error(::GetLastError()));
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}
int stat_fd(int fd, Stat* st) { return ::_fstat64(fd, st); }
long long read_fd(int fd, char* buffer, std::size_t n) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
bool rewind_fd(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }
bool make_blocking(int) { return true; }  // Windows descriptors never block on open
int close_fd(int fd) { return ::_close(fd); }
bool is_regular(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
#else
using Stat = struct stat;
int stat_path(const std::filesystem::path& p, Stat* st) { return ::stat(p.c_str(), st); }
int open_read(const std::filesystem::path& p) {
  return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int stat_fd(int fd, Stat* st) { return ::fstat(fd, st); }
long long read_fd(int fd, char* buffer, std::size_t n) { return ::read(fd, buffer, n); }
bool rewind_fd(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
bool make_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
int close_fd(int fd) { return ::close(fd); }
bool is_regular(const Stat& st) { return S_ISREG(st.st_mode); }
#endif

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  const std::error_code code(error, std::generic_category());
  throw std::filesystem::filesystem_error(code.message(), path, code);
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  // Refuse special files before opening: opening a FIFO for reading blocks.
  Stat before {};
  if (stat_path(path, &before) != 0) fail(path, errno);
  if (!is_regular(before)) fail(path, EPERM);
  // Non-blocking open closes the race with an entry replaced after the check.
  fd_ = open_read(path);
  if (fd_ < 0) fail(path, errno);
  Stat st {};
  const bool status_read = stat_fd(fd_, &st) == 0;
  if (!status_read || !is_regular(st)) {
    // errno is saved before close_fd can overwrite it. The descriptor is closed here because the
    // destructor does not run for an object whose constructor throws.
    const int error = status_read ? EPERM : errno;
    close_fd(fd_);
    fd_ = -1;
    fail(path, error);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) close_fd(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t n) {
  for (;;) {
    const auto got = read_fd(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(path_, errno);
  }
}

int InputFile::release() {
  if (!rewind_fd(fd_) || !make_blocking(fd_)) fail(path_, errno);  // the destructor closes it
  const int descriptor = fd_;
  fd_ = -1;
  return descriptor;
}

void close_descriptor(int descriptor) noexcept {
  if (descriptor >= 0) close_fd(descriptor);
}

std::string InputFile::read_all(std::uint64_t limit) {
  if (size_ > limit) throw std::length_error("file is larger than the read limit");
  std::string data;
  data.resize(static_cast<std::size_t>(size_));
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      // The file may have grown since it was measured. One byte tells, so
      // the usual file is read without growing (and copying) the buffer.
      char probe;
      if (read(&probe, 1) == 0) break;
      if (data.size() >= limit) throw std::length_error("file is larger than the read limit");
      data.resize(std::min<std::uint64_t>(limit, data.size() + 65536 + data.size() / 2));
      data[filled++] = probe;
      continue;
    }
    const std::size_t got = read(data.data() + filled, data.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  data.resize(filled);
  return data;
}

}  // namespace varnel::platform
