#include "varnel/platform/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace varnel::platform {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  const std::error_code code(error, std::generic_category());
  throw std::filesystem::filesystem_error(code.message(), path, code);
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  // Refuse special files before opening: opening a FIFO for reading blocks.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) fail(path, errno);
  if (!S_ISREG(before.st_mode)) fail(path, EPERM);
  // Non-blocking open closes the race with an entry replaced after the check.
  fd_ = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail(path, errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno ? errno : EPERM;
    ::close(fd_);
    fd_ = -1;
    fail(path, S_ISREG(st.st_mode) ? error : EPERM);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t n) {
  for (;;) {
    const auto got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(path_, errno);
  }
}

std::string InputFile::read_all(std::uint64_t limit) {
  if (size_ > limit) throw std::length_error("file is larger than the read limit");
  std::string data;
  data.resize(static_cast<std::size_t>(size_));
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      // The file may have grown since it was measured.
      if (data.size() >= limit) {
        char probe;
        if (read(&probe, 1) == 0) break;
        throw std::length_error("file is larger than the read limit");
      }
      data.resize(std::min<std::uint64_t>(limit, data.size() + 65536 + data.size() / 2));
    }
    const std::size_t got = read(data.data() + filled, data.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  data.resize(filled);
  return data;
}

}  // namespace varnel::platform
