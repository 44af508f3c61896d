#pragma once
// Read-only file access that never blocks: named pipes, sockets and device
// nodes are refused before any read, so a stray FIFO cannot hang a scan.
// Threads: an InputFile serves one thread at a time; separate ones are
// independent.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace varnel::platform {

class InputFile {
 public:
  // Throws std::filesystem::filesystem_error: the system's error for a
  // failed open, "operation not permitted" for an entry that is not a
  // regular file.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads up to `n` bytes; 0 at the end. Throws filesystem_error on failure.
  std::size_t read(char* buffer, std::size_t n);
  // The rest of the file; throws std::length_error above `limit` bytes.
  std::string read_all(std::uint64_t limit);

  // Hands the open C runtime descriptor over to a library that reads from a
  // descriptor (libzip's zip_fdopen): rewound to the start and, on POSIX,
  // blocking again. The caller owns it afterwards and closes it with
  // close_descriptor unless the library took it over. Throws filesystem_error
  // when the file cannot be rewound (the InputFile then keeps and closes it).
  int release();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Closes a descriptor handed over by InputFile::release.
void close_descriptor(int descriptor) noexcept;

}  // namespace varnel::platform
