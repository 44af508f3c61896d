#include "varnel/platform/file_status.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel::platform {

std::uint32_t file_attributes([[maybe_unused]] const std::filesystem::path& path) noexcept {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<std::uint32_t>(attributes);
#else
  return 0;  // POSIX has no attribute word; dot-names already mark hidden entries
#endif
}

#ifndef _WIN32
namespace {

[[noreturn]] void fail_with_errno(const std::filesystem::path& path) {
  const int error = errno;
  throw std::filesystem::filesystem_error(std::system_category().message(error), path,
                                          std::error_code(error, std::system_category()));
}

FileStatus status_of(const struct stat& st) {
  FileStatus status;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.regular = S_ISREG(st.st_mode);
  return status;
}

}  // namespace
#endif

FileStatus read_status(const std::filesystem::path& path) {
#ifdef _WIN32
  std::error_code ec;
  FileStatus status;
  const auto s = std::filesystem::status(path, ec);
  if (ec) throw std::filesystem::filesystem_error("cannot read status", path, ec);
  status.regular = std::filesystem::is_regular_file(s);
  status.size = status.regular ? std::filesystem::file_size(path) : 0;
  const auto t = std::filesystem::last_write_time(path);
  status.modified_seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
  return status;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail_with_errno(path);
  return status_of(st);
#endif
}

StatusReader::~StatusReader() {
#ifndef _WIN32
  if (folder_fd_ >= 0) ::close(folder_fd_);
#endif
}

FileStatus StatusReader::read(const std::filesystem::path& path) {
#ifdef _WIN32
  return read_status(path);
#else
  // Plain string work on the native form: this runs once per file.
  const std::string& full = path.native();
  const std::size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 == full.size()) return read_status(path);
  const std::string_view folder(full.data(), slash == 0 ? 1 : slash);
  if (folder_fd_ < 0 || folder != folder_) {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_ = std::string(folder);
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_fd_ < 0) return read_status(path);  // the folder went away: report as for the file
  struct stat st {};
  if (::fstatat(folder_fd_, full.c_str() + slash + 1, &st, 0) != 0) fail_with_errno(path);
  return status_of(st);
#endif
}

}  // namespace varnel::platform
