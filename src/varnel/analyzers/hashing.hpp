#pragma once
// SHA-256 digests of texts and of files, as 64 lower-case hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace varnel {

// Files are digested in chunks of this size so memory stays constant
// whatever the file's size.
inline constexpr std::size_t HASH_CHUNK_BYTES = 1'048'576;

// Incremental SHA-256 (OpenSSL EVP). Throws std::runtime_error when the
// digest cannot be set up. One object serves one thread; separate objects and
// the free functions below may be used on several threads at once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far; the object cannot be used after.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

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
