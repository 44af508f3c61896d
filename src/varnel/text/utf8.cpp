#include "varnel/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace varnel::text {
namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // These bounds apply to the second byte only, the one place where overlong forms, surrogates and
  // values above U+10FFFF show; later bytes take the full continuation range.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to invalid, as stray
  // continuation bytes do.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
    else if (b0 == 0xED) hi = 0x9F;   // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (pos + len > text.size()) {  // defensive: never read past the end
    // Moving to the end lets callers that loop until the text is used up terminate.
    pos = text.size();
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits, then shifts in six per continuation byte: E4 B8 AD gives
  // 4, 38 and 2D, hence U+4E2D.
  char32_t cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < len; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += len;
  return cp;
}

// Steps back before testing, so `pos` must be above zero or it would wrap around.
std::size_t previous_code_point_start(std::string_view text, std::size_t pos) {
  do {
    --pos;
  } while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
  return pos;
}

// Each limit is the first value too large for that length: 7, 11 and 16 payload bits. The value
// itself is not checked.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_utf8(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::u32string to_utf32(std::string_view text) {
  std::u32string out;
  // The byte count is an upper bound on the code points, so the loop does not reallocate.
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t cp) { out.push_back(cp); });
  return out;
}

std::size_t code_point_count(std::string_view text) {
  // Every byte but a continuation byte (10xxxxxx) begins a code point; eight
  // bytes at a time, a continuation byte being one whose top bit is set and
  // whose next bit is clear. The eight flags (0 or 1, one per byte) are
  // summed by a multiplication into the top byte: no popcount instruction
  // is assumed of the processor.
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t continuations = 0;
  std::size_t pos = 0;
  for (; pos + 8 <= size; pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, 8);
    const std::uint64_t flags = (word & ~(word << 1) & 0x8080808080808080ULL) >> 7;
    continuations += static_cast<std::size_t>((flags * 0x0101010101010101ULL) >> 56);
  }
  for (; pos < size; ++pos)
    if ((data[pos] & 0xC0) == 0x80) ++continuations;
  return size - continuations;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) next_code_point(text, pos);
  return pos;
}

std::string_view slice(std::string_view text, std::size_t start, std::size_t end) {
  if (end <= start) return {};
  const std::size_t b = byte_offset(text, start);
  // Continues from the start offset rather than walking the prefix again. Slicing "aéb" from 1 to
  // 2 gives b = 1 and e = 3.
  std::size_t e = b;
  for (std::size_t i = start; i < end && e < text.size(); ++i) next_code_point(text, e);
  return text.substr(b, e - b);
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    // Runs of ASCII eight bytes at a time, and the three-byte forms that
    // take any two continuation bytes (E1–EC, EE, EF: nearly all Chinese
    // text) without the general checks.
    std::uint64_t word;
    if (pos + 8 <= size && (std::memcpy(&word, data + pos, 8), (word & 0x8080808080808080ULL) == 0)) {
      pos += 8;
      continue;
    }
    const unsigned char lead = data[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    if (lead >= 0xE1 && lead != 0xED && lead <= 0xEF && pos + 3 <= size && (data[pos + 1] & 0xC0) == 0x80 &&
        (data[pos + 2] & 0xC0) == 0x80) {
      pos += 3;
      // Chinese text runs on in such forms: stay with them.
      while (pos + 3 <= size) {
        const unsigned char next = data[pos];
        if (next < 0xE1 || next == 0xED || next > 0xEF ||
            ((data[pos + 1] & 0xC0) != 0x80) | ((data[pos + 2] & 0xC0) != 0x80))
          break;
        pos += 3;
      }
      continue;
    }
    const std::size_t len = valid_sequence_length(bytes, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string make_valid_utf8(std::string_view bytes) {
  // Nearly all text is valid already: one fast check and one copy.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t len = valid_sequence_length(bytes, pos);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::string escape_controls(std::string_view text) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = make_valid_utf8(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(text, pos);
    if (cp < 0x20 || cp == 0x7f) {
      out += "\\x";
      out += DIGITS[cp >> 4];
      out += DIGITS[cp & 15];
    } else if (cp >= 0x80 && cp <= 0x9f) {
      out += "\\u00";
      out += DIGITS[cp >> 4];
      out += DIGITS[cp & 15];
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace varnel::text
