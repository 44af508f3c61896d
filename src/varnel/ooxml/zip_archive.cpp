#include "varnel/ooxml/zip_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "varnel/ooxml/archive_file.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

namespace fs = std::filesystem;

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

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }


struct FileCloser {
  zip_file_t* file;
  ~FileCloser() {
    if (file != nullptr) zip_fclose(file);
  }
};

}  // namespace

ZipArchive::ZipArchive(const fs::path& path, Limits limits) : ZipArchive(path, open_archive_file(path), limits) {}

ZipArchive::ZipArchive(const fs::path& path, std::string bytes, Limits limits)
    : ZipArchive(path, archive_of_bytes(std::move(bytes)), limits) {}

ZipArchive::ZipArchive(const fs::path& path, ArchiveFile file, Limits limits) : limits_(limits) {
  int error = 0;
  archive_bytes_ = file.size;
  if (file.descriptor < 0) {
    // Read whole: libzip works on the bytes in place (they live as long as
    // the archive) and the file is closed already.
    bytes_ = std::move(file.bytes);
    zip_error_t source_error;
    zip_error_init(&source_error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &source_error);
    if (source == nullptr) {
      error = zip_error_code_zip(&source_error);
      zip_error_fini(&source_error);
      fail_zip(error, 0, path, zip_message(error));
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &source_error);
    if (archive_ == nullptr) {
      zip_source_free(source);
      error = zip_error_code_zip(&source_error);
      zip_error_fini(&source_error);
      fail_zip(error, 0, path, zip_message(error));
    }
    zip_error_fini(&source_error);
  } else {
    archive_ = zip_fdopen(file.descriptor, 0, &error);
    if (archive_ == nullptr) {
      close_archive_file(file.descriptor);
      fail_zip(error, 0, path, zip_message(error));
    }
  }
  try {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    names_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      names_.emplace_back(name != nullptr ? name : "");
    }
    // Indexed once, so a part list that names one member many times costs
    // no more than one lookup each. The first of equal names wins, as a
    // linear search from the front would find it.
    exact_index_.reserve(names_.size());
    folded_index_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
      exact_index_.try_emplace(names_[i], static_cast<std::int64_t>(i));
      folded_index_.try_emplace(names_[i], static_cast<std::int64_t>(i));
    }
  } catch (...) {
    zip_discard(archive_);
    throw;
  }
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::size_t ZipArchive::FoldedHash::operator()(std::string_view s) const {
  std::uint64_t h = 14695981039346656037ULL;  // FNV-1a over the lower-cased bytes
  for (char c : s) h = (h ^ static_cast<unsigned char>(ascii_lower(c))) * 1099511628211ULL;
  return static_cast<std::size_t>(h);
}

bool ZipArchive::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::int64_t ZipArchive::index_of(std::string_view name) const {
  if (auto it = exact_index_.find(name); it != exact_index_.end()) return it->second;
  if (auto it = folded_index_.find(name); it != folded_index_.end()) return it->second;
  return -1;
}

std::optional<std::string> ZipArchive::find(std::string_view name) const {
  std::int64_t i = index_of(name);
  if (i < 0) return std::nullopt;
  return names_[static_cast<std::size_t>(i)];
}

void ZipArchive::stream_to_end(std::string_view name, const std::function<void(std::string_view, bool)>& sink) {
  std::int64_t index = index_of(name);
  if (index < 0) fail_damaged(KEY_ERROR, "no member " + std::string(name));
  auto at = static_cast<zip_uint64_t>(index);

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, at, 0, &st) != 0) {
    zip_error_t* e = zip_get_error(archive_);
    fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
  }
  // The sizes a header declares are only claims: the caps below are kept on
  // the bytes that actually come out, so a header that overstates a small
  // member cannot get it refused, and one that understates a large member
  // cannot get it through.
  const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
  const std::uint64_t stored =
      (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? std::max<std::uint64_t>(st.comp_size, 1) : 0;

  FileCloser file{zip_fopen_index(archive_, at, 0)};
  if (file.file == nullptr) {
    zip_error_t* e = zip_get_error(archive_);
    fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
  }
  // Most parts are a few kilobytes: a buffer of the declared size (one byte
  // more, to see the end) spares allocating and clearing 64 KB per part.
  constexpr std::uint64_t CHUNK = 64 * 1024;
  const auto capacity = static_cast<std::size_t>(sized ? std::min(CHUNK, st.size + 1) : CHUNK);
  const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::uint64_t member_total = 0;
  const auto fail_read = [&file] {
    zip_error_t* e = zip_file_get_error(file.file);
    fail_zip(zip_error_code_zip(e), zip_error_code_system(e), {}, zip_error_strerror(e));
  };
  // Counts bytes that came out against the member's claims and the limits.
  const auto count = [&](std::uint64_t got) {
    member_total += got;
    inflated_total_ += got;
    // A member that inflates beyond its declared size is damaged or hostile:
    // stop before any more is produced.
    if (sized && member_total > st.size) fail_damaged(BAD_ZIP_FILE, "member longer than declared");
    if (member_total > limits_.max_member_bytes) fail_other(MEMORY_ERROR, "member too large");
    if (inflated_total_ > limits_.max_package_bytes) fail_other(MEMORY_ERROR, "package too large");
    if (stored != 0 && member_total > limits_.ratio_checked_above && member_total / stored > limits_.max_ratio)
      fail_other(MEMORY_ERROR, "member compressed beyond any real document");
    if (archive_bytes_ != 0 && inflated_total_ > limits_.ratio_checked_above &&
        inflated_total_ / archive_bytes_ > limits_.max_package_ratio)
      fail_other(MEMORY_ERROR, "package compressed beyond any real document");
  };
  zip_int64_t got = zip_fread(file.file, buffer.get(), capacity);
  for (;;) {
    if (got < 0) fail_read();
    if (got == 0) {
      sink({}, true);
      return;
    }
    count(static_cast<std::uint64_t>(got));
    const std::string_view chunk(buffer.get(), static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) == capacity) {
      sink(chunk, false);
      got = zip_fread(file.file, buffer.get(), capacity);
      continue;
    }
    // libzip fills the buffer unless the member ends or fails there: one
    // more read tells which before the chunk is handed on as the last.
    const zip_int64_t more = zip_fread(file.file, buffer.get() + got, capacity - static_cast<std::size_t>(got));
    if (more == 0) {
      sink(chunk, true);
      return;
    }
    sink(chunk, false);
    if (more > 0) std::memmove(buffer.get(), buffer.get() + got, static_cast<std::size_t>(more));
    got = more;
  }
}

void ZipArchive::stream(std::string_view name, const std::function<void(std::string_view)>& sink) {
  stream_to_end(name, [&sink](std::string_view chunk, bool) {
    if (!chunk.empty()) sink(chunk);
  });
}

std::string ZipArchive::read(std::string_view name) {
  std::string out;
  stream(name, [&](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace varnel::ooxml
