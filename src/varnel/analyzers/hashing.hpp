#pragma once
// SHA-256 digests of texts and of files, as 64 lower-case hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "varnel/platform/sha256.hpp"

namespace varnel {

// Files are digested in chunks of this size so memory stays constant
// whatever the file's size.
inline constexpr std::size_t HASH_CHUNK_BYTES = 1'048'576;

// Incremental SHA-256, the system's own (see platform/sha256.hpp).
using Sha256 = platform::Sha256;

std::string sha256_hex(std::string_view bytes);

struct FileDigest {
  std::string hex;           // empty when `truncated`
  std::uint64_t bytes_read = 0;
  bool truncated = false;    // more than the limit was there; no digest
};

// Digests a regular file in HASH_CHUNK_BYTES chunks. Reading stops once more
// than `limit` bytes have come in (the file grew), so a file that keeps
// growing cannot hold the caller. Pipes, sockets and devices are refused
// without waiting on them. Throws std::system_error when the path is no
// regular file or cannot be opened or read.
FileDigest digest_regular_file(const std::filesystem::path& path,
                               std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace varnel
