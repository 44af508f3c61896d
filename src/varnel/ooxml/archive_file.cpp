#include "varnel/ooxml/archive_file.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "varnel/platform/input_file.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

namespace fs = std::filesystem;

// An encrypted Office file or a legacy Office file is an OLE2 compound file.
constexpr unsigned char OLE2_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void check_head(std::string_view head) {
  if (head.empty()) fail_damaged(BAD_ZIP_FILE, "empty file");
  if (head.size() >= sizeof OLE2_SIGNATURE && std::memcmp(head.data(), OLE2_SIGNATURE, sizeof OLE2_SIGNATURE) == 0)
    fail_damaged(BAD_ZIP_FILE, "compound file (encrypted or legacy Office format)");
}

// A large file is handed to libzip as a descriptor, after a look at its head.
ArchiveFile descriptor_of(platform::InputFile& file) {
  char head[sizeof OLE2_SIGNATURE] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t n = file.read(head + got, sizeof head - got);
    if (n == 0) break;
    got += n;
  }
  check_head(std::string_view(head, got));
  const std::uint64_t size = file.size();
  // libzip reads from the start itself.
  return {file.release(), size, {}};
}

}  // namespace

// Like the other readers, an entry that is not a regular file is refused as
// "operation not permitted", before and after opening (the entry may be
// replaced in between): InputFile does both.
ArchiveFile open_archive_file(const fs::path& path) {
  {
    platform::InputFile file(path);
    if (file.size() > WHOLE_READ_BYTES) return descriptor_of(file);
    try {
      std::string bytes = file.read_all(WHOLE_READ_BYTES);
      check_head(bytes);
      const std::uint64_t size = bytes.size();
      return {-1, size, std::move(bytes)};
    } catch (const std::length_error&) {
      // It grew past the limit while it was read: read it as a large file.
    }
  }
  platform::InputFile file(path);
  return descriptor_of(file);
}

ArchiveFile archive_of_bytes(std::string bytes) {
  check_head(bytes);
  const std::uint64_t size = bytes.size();
  return {-1, size, std::move(bytes)};
}

void close_archive_file(int descriptor) noexcept { platform::close_descriptor(descriptor); }

}  // namespace varnel::ooxml
