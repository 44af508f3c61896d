#include "varnel/ooxml/archive_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

namespace fs = std::filesystem;

// An encrypted Office file or a legacy Office file is an OLE2 compound file.
constexpr unsigned char OLE2_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void fail_system(const fs::path& path, int err, const char* what) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

#ifdef _WIN32
using Stat = struct _stat64;
int stat_path(const fs::path& p, Stat* st) { return ::_wstat64(p.c_str(), st); }
int open_read(const fs::path& p) { return ::_wopen(p.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int stat_fd(int fd, Stat* st) { return ::_fstat64(fd, st); }
bool is_regular(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long read_head(int fd, unsigned char* buffer, unsigned n) { return ::_read(fd, buffer, n); }
// libzip reads from the start itself; rewinding after the sniff suffices.
bool ready_for_reading(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }
int close_fd(int fd) { return ::_close(fd); }
#else
using Stat = struct stat;
int stat_path(const fs::path& p, Stat* st) { return ::stat(p.c_str(), st); }
// Non-blocking: a FIFO would otherwise wait for a writer.
int open_read(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
int stat_fd(int fd, Stat* st) { return ::fstat(fd, st); }
bool is_regular(const Stat& st) { return S_ISREG(st.st_mode); }
long long read_head(int fd, unsigned char* buffer, unsigned n) { return ::pread(fd, buffer, n, 0); }
bool ready_for_reading(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}
int close_fd(int fd) { return ::close(fd); }
#endif

}  // namespace

// Like the other readers, an entry that is not a regular file is refused as
// "operation not permitted", before and after opening (the entry may be
// replaced in between).
ArchiveFile open_archive_file(const fs::path& path) {
  Stat before{};
  if (stat_path(path, &before) != 0) fail_system(path, errno, "stat");
  if (!is_regular(before)) fail_system(path, EPERM, "not a regular file");
  const int fd = open_read(path);
  if (fd < 0) fail_system(path, errno, "open");
  Stat st{};
  if (stat_fd(fd, &st) != 0) {
    const int err = errno;
    close_fd(fd);
    fail_system(path, err, "stat");
  }
  if (!is_regular(st)) {
    close_fd(fd);
    fail_system(path, EPERM, "not a regular file");
  }
  unsigned char head[8] = {};
  const long long got = read_head(fd, head, sizeof head);
  if (got < 0) {
    const int err = errno;
    close_fd(fd);
    fail_system(path, err, "read");
  }
  if (got == 0) {
    close_fd(fd);
    fail_damaged(BAD_ZIP_FILE, "empty file");
  }
  if (got == 8 && std::memcmp(head, OLE2_SIGNATURE, 8) == 0) {
    close_fd(fd);
    fail_damaged(BAD_ZIP_FILE, "compound file (encrypted or legacy Office format)");
  }
  if (!ready_for_reading(fd)) {
    const int err = errno;
    close_fd(fd);
    fail_system(path, err, "read");
  }
  return {fd, static_cast<std::uint64_t>(st.st_size)};
}

void close_archive_file(int descriptor) noexcept { close_fd(descriptor); }

}  // namespace varnel::ooxml
