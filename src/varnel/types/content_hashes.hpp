#pragma once
// The SHA-256 of a document's file: what finds a document again after a
// move or a rename.
// Threads: plain values and pure functions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A SHA-256 as its 32 bytes, compact enough to keep one per record of a
// million-file scan; all zero stands for none.
using ContentDigest = std::array<std::uint8_t, 32>;

inline bool has_digest(const ContentDigest& digest) {
  for (const std::uint8_t byte : digest)
    if (byte != 0) return true;
  return false;
}

// From and to the lower-case hexadecimal form; nothing for text of another form.
inline std::optional<ContentDigest> digest_from_hex(std::string_view hex) {
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() != 64) return std::nullopt;
  ContentDigest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = value(hex[2 * i]), low = value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

inline std::string hex_of(const ContentDigest& digest) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t byte : digest) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 15];
  }
  return hex;
}

}  // namespace varnel
