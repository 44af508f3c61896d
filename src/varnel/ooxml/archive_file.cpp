#include "varnel/ooxml/archive_file.hpp"

#include <cstring>

#include "varnel/platform/input_file.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

namespace fs = std::filesystem;

// An encrypted Office file or a legacy Office file is an OLE2 compound file.
constexpr unsigned char OLE2_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

// Like the other readers, an entry that is not a regular file is refused as
// "operation not permitted", before and after opening (the entry may be
// replaced in between): InputFile does both.
ArchiveFile open_archive_file(const fs::path& path) {
  platform::InputFile file(path);
  char head[sizeof OLE2_SIGNATURE] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t n = file.read(head + got, sizeof head - got);
    if (n == 0) break;
    got += n;
  }
  if (got == 0) fail_damaged(BAD_ZIP_FILE, "empty file");
  if (got == sizeof head && std::memcmp(head, OLE2_SIGNATURE, sizeof head) == 0)
    fail_damaged(BAD_ZIP_FILE, "compound file (encrypted or legacy Office format)");
  const std::uint64_t size = file.size();
  // libzip reads from the start itself.
  return {file.release(), size};
}

void close_archive_file(int descriptor) noexcept { platform::close_descriptor(descriptor); }

}  // namespace varnel::ooxml
