#pragma once
// File-system facts the scan needs that differ between desktops.
// Threads: the free functions may be called from any thread; a StatusReader
// keeps its open folder and serves one thread at a time.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace varnel::platform {

inline constexpr std::uint32_t ATTRIBUTE_HIDDEN = 2;
inline constexpr std::uint32_t ATTRIBUTE_SYSTEM = 4;

// The Windows file-attribute word of an entry, following links; 0 where the
// system has none and when the status cannot be read.
std::uint32_t file_attributes(const std::filesystem::path& path) noexcept;

struct FileStatus {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;  // since the epoch, fraction dropped
  bool regular = false;               // false for pipes, sockets, devices, directories
};

// Status following symbolic links. Throws std::filesystem::filesystem_error.
FileStatus read_status(const std::filesystem::path& path);

// Reads the status of files met in walk order. The files of one folder come
// one after another, so the folder is opened once and each name is looked up
// relative to it instead of resolving the whole path again.
class StatusReader {
 public:
  StatusReader() = default;
  ~StatusReader();
  StatusReader(const StatusReader&) = delete;
  StatusReader& operator=(const StatusReader&) = delete;

  // The same as read_status(path).
  FileStatus read(const std::filesystem::path& path);
  // The same for a path in native form, which is then never split into components.
  FileStatus read(const std::filesystem::path::string_type& path);

 private:
  std::string folder_;  // native form of the open folder
  int folder_fd_ = -1;
};

}  // namespace varnel::platform
