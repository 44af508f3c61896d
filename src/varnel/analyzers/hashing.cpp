#include "varnel/analyzers/hashing.hpp"

#include <openssl/evp.h>

#include <stdexcept>
#include <memory>

#include "varnel/platform/input_file.hpp"

namespace varnel {
namespace {

// With EVP_sha256() OpenSSL 3 looks the digest up again, under a lock shared
// by all threads, every time a context is set up: once per document and
// file here. Fetched once, the lookup is paid once per process. The method
// is immutable and may be shared between threads.
const EVP_MD* sha256_method() {
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> method(
      EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
  return method.get();
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  const EVP_MD* method = sha256_method();
  if (!method || !context_->ctx || EVP_DigestInit_ex(context_->ctx, method, nullptr) != 1)
    throw std::runtime_error("SHA-256 digest is unavailable");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(context_->ctx, data, size) != 1)
    throw std::runtime_error("SHA-256 digest update failed");
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->ctx, digest, &length) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(length) * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 0x0F];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.hex_digest();
}

FileDigest digest_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  // InputFile refuses pipes, sockets and devices without waiting on them.
  platform::InputFile file(path);
  Sha256 sha;
  FileDigest result;
  // Left uninitialised: clearing a megabyte per file would dominate the cost
  // of digesting many small files.
  const auto buffer = std::make_unique_for_overwrite<char[]>(HASH_CHUNK_BYTES);
  while (const std::size_t got = file.read(buffer.get(), HASH_CHUNK_BYTES)) {
    result.bytes_read += got;
    if (result.bytes_read > limit) {
      result.truncated = true;
      return result;
    }
    sha.update(buffer.get(), got);
  }
  result.hex = sha.hex_digest();
  return result;
}

}  // namespace varnel
