#include "varnel/platform/sha256.hpp"

#include <cstring>
#include <stdexcept>
#include <tuple>

#include "varnel/text/hex.hpp"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace varnel::platform {
namespace {

constexpr std::size_t DIGEST_BYTES = std::tuple_size_v<decltype(Digest::bytes)>;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

}  // namespace

std::string hex_text(const Digest& digest) {
  return text::hex_of_bytes(std::string_view(reinterpret_cast<const char*>(digest.bytes.data()), DIGEST_BYTES));
}

std::optional<Digest> digest_from_hex(std::string_view hex) {
  if (hex.size() != DIGEST_BYTES * 2) return std::nullopt;
  const std::optional<std::string> bytes = text::bytes_of_hex(hex);
  if (!bytes) return std::nullopt;
  Digest digest;
  std::memcpy(digest.bytes.data(), bytes->data(), DIGEST_BYTES);
  return digest;
}

#ifdef _WIN32

// A hash object of the system's SHA-256 provider. The provider handle is
// opened per object: BCryptOpenAlgorithmProvider caches providers itself.
struct Sha256::Context {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Context() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&context_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, 0)))
    fail("SHA-256 digest is unavailable");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  // BCryptHashData takes at most 4 GiB at a time.
  while (size > 0) {
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptHashData(context_->hash, bytes, piece, 0))) fail("SHA-256 digest update failed");
    bytes += piece;
    size -= piece;
  }
}

Digest Sha256::digest() {
  Digest digest;
  if (!BCRYPT_SUCCESS(BCryptFinishHash(context_->hash, digest.bytes.data(), DIGEST_BYTES, 0)))
    fail("SHA-256 digest failed");
  return digest;
}

#else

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
    fail("SHA-256 digest is unavailable");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(context_->ctx, data, size) != 1) fail("SHA-256 digest update failed");
}

Digest Sha256::digest() {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->ctx, bytes, &length) != 1 || length != DIGEST_BYTES)
    fail("SHA-256 digest failed");
  Digest digest;
  std::memcpy(digest.bytes.data(), bytes, DIGEST_BYTES);
  return digest;
}

#endif

}  // namespace varnel::platform
