#include "varnel/analyzers/hashing.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "varnel/platform/file_status.hpp"
#include "varnel/platform/input_file.hpp"

namespace varnel {

Digest sha256_of(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.digest();
}

FileDigest digest_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  // InputFile refuses pipes, sockets and devices without waiting on them.
  platform::InputFile file(path);
  Sha256 sha;
  FileDigest result;
  // Left uninitialised: clearing a megabyte per file would dominate the cost
  // of digesting many small files. A small file gets a small buffer (a
  // megabyte is mapped and unmapped by the allocator at every turn).
  constexpr std::uint64_t SMALL_CHUNK_BYTES = 64 * 1024;
  const auto chunk = static_cast<std::size_t>(
      std::min<std::uint64_t>(HASH_CHUNK_BYTES, std::max(SMALL_CHUNK_BYTES, file.size() + 1)));
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
  while (const std::size_t got = file.read(buffer.get(), chunk)) {
    result.bytes_read += got;
    if (result.bytes_read > limit) {
      result.truncated = true;
      return result;
    }
    sha.update(buffer.get(), got);
  }
  result.digest = sha.digest();
  return result;
}

std::optional<Digest> recorded_file_digest(const std::filesystem::path& path, std::uint64_t size,
                                           std::int64_t modified_seconds) {
  if (size == 0) return std::nullopt;
  try {
    const platform::FileStatus status = platform::read_status(path);
    if (!status.regular || status.size != size || status.modified_seconds != modified_seconds) return std::nullopt;
    FileDigest digest = digest_regular_file(path, size);
    if (digest.truncated || digest.bytes_read != size) return std::nullopt;
    return digest.digest;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace varnel
