#include "varnel/ooxml/zip_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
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

// Maps a libzip error to the failure users see.
[[noreturn]] void fail_zip(int zip_code, int system_code, const fs::path& path, const std::string& detail) {
  switch (zip_code) {
    case ZIP_ER_MEMORY:
      throw std::bad_alloc();
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      if (system_code != 0) fail_system(path, system_code, "read zip archive");
      fail_damaged(OS_ERROR, detail);
    default:
      fail_damaged(BAD_ZIP_FILE, detail);
  }
}

std::string zip_message(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

#ifndef _WIN32
// Opens without blocking (a FIFO would otherwise wait for a writer) and
// refuses anything but a regular file before libzip sees it.
// Like the other readers, an entry that is not a regular file is refused as
// "operation not permitted".
int open_regular(const fs::path& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) fail_system(path, errno, "stat");
  if (!S_ISREG(before.st_mode)) fail_system(path, EPERM, "not a regular file");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail_system(path, errno, "open");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    fail_system(path, err, "stat");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fail_system(path, EPERM, "not a regular file");
  }
  unsigned char head[8] = {};
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got < 0) {
    int err = errno;
    ::close(fd);
    fail_system(path, err, "read");
  }
  if (got == 0) {
    ::close(fd);
    fail_damaged(BAD_ZIP_FILE, "empty file");
  }
  if (got == 8 && std::memcmp(head, OLE2_SIGNATURE, 8) == 0) {
    ::close(fd);
    fail_damaged(BAD_ZIP_FILE, "compound file (encrypted or legacy Office format)");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
#endif

struct FileCloser {
  zip_file_t* file;
  ~FileCloser() {
    if (file != nullptr) zip_fclose(file);
  }
};

}  // namespace

ZipArchive::ZipArchive(const fs::path& path, Limits limits) : limits_(limits) {
  int error = 0;
#ifndef _WIN32
  int fd = open_regular(path);
  archive_ = zip_fdopen(fd, 0, &error);
  if (archive_ == nullptr) {
    ::close(fd);
    fail_zip(error, 0, path, zip_message(error));
  }
#else
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) throw fs::filesystem_error("stat", path, ec);
  if (!fs::is_regular_file(status)) fail_system(path, EPERM, "not a regular file");
  if (fs::file_size(path) == 0) fail_damaged(BAD_ZIP_FILE, "empty file");
  archive_ = zip_open(path.string().c_str(), ZIP_RDONLY, &error);
  if (archive_ == nullptr) fail_zip(error, 0, path, zip_message(error));
#endif
  try {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    names_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      names_.emplace_back(name != nullptr ? name : "");
    }
  } catch (...) {
    zip_discard(archive_);
    throw;
  }
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::int64_t ZipArchive::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<std::int64_t>(i);
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (ascii_iequal(names_[i], name)) return static_cast<std::int64_t>(i);
  return -1;
}

std::optional<std::string> ZipArchive::find(std::string_view name) const {
  std::int64_t i = index_of(name);
  if (i < 0) return std::nullopt;
  return names_[static_cast<std::size_t>(i)];
}

void ZipArchive::stream(std::string_view name, const std::function<void(std::string_view)>& sink) {
  std::int64_t index = index_of(name);
  if (index < 0) fail_damaged(KEY_ERROR, "no member " + std::string(name));
  auto at = static_cast<zip_uint64_t>(index);

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, at, 0, &st) != 0) {
    zip_error_t* e = zip_get_error(archive_);
    fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
  }
  const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
  if (sized && st.size > limits_.max_member_bytes) fail_other(MEMORY_ERROR, "member too large");
  if (sized && st.size > limits_.max_package_bytes - std::min(inflated_total_, limits_.max_package_bytes))
    fail_other(MEMORY_ERROR, "package too large");
  if (sized && st.size > limits_.ratio_checked_above && (st.valid & ZIP_STAT_COMP_SIZE) != 0 &&
      st.size / std::max<zip_uint64_t>(st.comp_size, 1) > limits_.max_ratio)
    fail_other(MEMORY_ERROR, "member compressed beyond any real document");

  FileCloser file{zip_fopen_index(archive_, at, 0)};
  if (file.file == nullptr) {
    zip_error_t* e = zip_get_error(archive_);
    fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
  }
  constexpr std::size_t CHUNK = 64 * 1024;
  std::string buffer(CHUNK, '\0');
  std::uint64_t member_total = 0;
  for (;;) {
    zip_int64_t got = zip_fread(file.file, buffer.data(), CHUNK);
    if (got < 0) {
      zip_error_t* e = zip_file_get_error(file.file);
      fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
    }
    if (got == 0) break;
    member_total += static_cast<std::uint64_t>(got);
    inflated_total_ += static_cast<std::uint64_t>(got);
    // A member that inflates beyond its declared size is damaged or hostile:
    // stop before any more is produced.
    if (sized && member_total > st.size) fail_damaged(BAD_ZIP_FILE, "member longer than declared");
    if (member_total > limits_.max_member_bytes) fail_other(MEMORY_ERROR, "member too large");
    if (inflated_total_ > limits_.max_package_bytes) fail_other(MEMORY_ERROR, "package too large");
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

std::string ZipArchive::read(std::string_view name) {
  std::string out;
  stream(name, [&](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace varnel::ooxml
