#pragma once
// The system's SHA-256: OpenSSL's libcrypto on Linux and macOS, the
// Cryptography API: Next Generation (bcrypt) on Windows, which spares the
// Windows build a cryptography library. Both give the same digest.
// Threads: one object serves one thread; separate objects may be used on
// several threads at once.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace varnel::platform {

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
  // The digest of everything fed so far as 64 lower-case hexadecimal digits;
  // the object cannot be used after.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace varnel::platform
