#pragma once
// SHA-256 digests of texts and of files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/platform/sha256.hpp"

namespace varnel {

// Files are digested in chunks of this size so memory stays constant
// whatever the file's size.
inline constexpr std::size_t HASH_CHUNK_BYTES = 1'048'576;

// Incremental SHA-256, the system's own (see platform/sha256.hpp).
using Sha256 = platform::Sha256;

using Digest = platform::Digest;

Digest sha256_of(std::string_view bytes);

struct FileDigest {
  std::optional<Digest> digest;  // absent when `truncated`
  std::uint64_t bytes_read = 0;
  bool truncated = false;        // more than the limit was there; no digest
};

// Digests a regular file in HASH_CHUNK_BYTES chunks. Reading stops once more
// than `limit` bytes have come in (the file grew), so a file that keeps
// growing cannot hold the caller. Pipes, sockets and devices are refused
// without waiting on them. Throws std::system_error when the path is no
// regular file or cannot be opened or read.
FileDigest digest_regular_file(const std::filesystem::path& path,
                               std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// The digest of the file's bytes as a record describes them, taken where the
// scan reads the file, or nothing: a file that is empty, has gone, cannot be
// read, is not a plain file or no longer has `size` bytes and the
// modification time `modified_seconds` has no byte signature (a digest of
// other bytes than those read would link documents wrongly). Pipes, sockets
// and devices are never opened. Safe on several threads at once.
std::optional<Digest> recorded_file_digest(const std::filesystem::path& path, std::uint64_t size,
                                           std::int64_t modified_seconds);

}  // namespace varnel
