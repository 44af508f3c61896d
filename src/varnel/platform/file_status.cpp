#include "varnel/platform/file_status.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "varnel/platform/library_names.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel::platform {

std::uint32_t file_attributes([[maybe_unused]] const std::filesystem::path& path) noexcept {
#ifdef _WIN32
  try {
    const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<std::uint32_t>(attributes);
  } catch (...) {
    return 0;  // a name that cannot be resolved has no attributes to read
  }
#else
  return 0;  // POSIX has no attribute word; dot-names already mark hidden entries
#endif
}

#ifdef _WIN32
namespace {

[[noreturn]] void fail_with_windows_error(const std::filesystem::path& path, DWORD error) {
  const std::error_code code = windows_error(error);
  throw std::filesystem::filesystem_error(code.message(), path, code);
}

// Seconds since the Unix epoch of a file time (100 ns steps since 1601),
// rounded down as POSIX file times are.
std::int64_t unix_seconds(const FILETIME& time) {
  constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
  constexpr std::int64_t EPOCH_TICKS = 116'444'736'000'000'000;  // 1601 to 1970
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
      EPOCH_TICKS;
  return ticks >= 0 ? ticks / TICKS_PER_SECOND : -((-ticks + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND);
}

FileStatus status_of(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written) {
  FileStatus status;
  status.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = status.regular ? (static_cast<std::uint64_t>(size_high) << 32) | size_low : 0;
  status.modified_seconds = unix_seconds(written);
  return status;
}

}  // namespace
#else
namespace {

[[noreturn]] void fail_with_errno(const std::filesystem::path& path) {
  // Saved first, since building the message and the exception may overwrite errno.
  const int error = errno;
  throw std::filesystem::filesystem_error(std::system_category().message(error), path,
                                          std::error_code(error, std::system_category()));
}

FileStatus status_of(const struct stat& st) {
  FileStatus status;
  status.size = static_cast<std::uint64_t>(st.st_size);
  // Whole seconds; the fraction is dropped.
  status.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.regular = S_ISREG(st.st_mode);
  return status;
}

}  // namespace
#endif

FileStatus read_status(const std::filesystem::path& path) {
#ifdef _WIN32
  // The attributes are read without opening the file, so a file another
  // program holds without sharing still has its status.
  const std::wstring name = system_path(path).native();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
    fail_with_windows_error(path, ::GetLastError());
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return status_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  // A link is followed to what it names.
  const HANDLE file = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail_with_windows_error(path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const bool read = ::GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!read) fail_with_windows_error(path, error);
  return status_of(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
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

FileStatus StatusReader::read(const std::filesystem::path& path) { return read(path.native()); }

FileStatus StatusReader::read(const std::filesystem::path::string_type& full) {
#ifdef _WIN32
  return read_status(full);
#else
  // Plain string work on the native form: this runs once per file.
  const std::size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 == full.size()) return read_status(full);
  const std::string_view folder(full.data(), slash == 0 ? 1 : slash);
  if (folder_fd_ < 0 || folder != folder_) {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_ = std::string(folder);
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_fd_ < 0) return read_status(full);  // the folder went away: report as for the file
  struct stat st {};
  if (::fstatat(folder_fd_, full.c_str() + slash + 1, &st, 0) != 0) fail_with_errno(full);
  return status_of(st);
#endif
}

}  // namespace varnel::platform
