#pragma once
// The system's SHA-256: OpenSSL's libcrypto on Linux and macOS, the
// Cryptography API: Next Generation (bcrypt) on Windows, which spares the
// Windows build a cryptography library. Both give the same digest.
// Threads: one object serves one thread; separate objects may be used on
// several threads at once.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform {

// A SHA-256 as its 32 bytes: compact enough to keep one per record of a
// million-file scan. "None" is an absent std::optional<Digest>, never a value.
struct Digest {
  std::array<std::uint8_t, 32> bytes{};
  auto operator<=>(const Digest&) const = default;
};

struct DigestHash {
  std::size_t operator()(const Digest& digest) const noexcept {
    std::size_t value = 0;  // the bytes are uniform: any of them will do
    std::memcpy(&value, digest.bytes.data(), sizeof value);
    return value;
  }
};

// The one place where a digest becomes text and text a digest: 64 lower-case
// hexadecimal digits, as the result file keeps them; nothing for text of any
// other form.
std::string hex_text(const Digest& digest);
std::optional<Digest> digest_from_hex(std::string_view hex);

// Incremental SHA-256. Throws std::runtime_error when the digest cannot be
// set up or fed.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far; the object cannot be used after.
  Digest digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace varnel::platform
