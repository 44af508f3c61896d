#include "varnel/text/unicode.hpp"

#include <algorithm>
#include <stdexcept>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "varnel/text/utf8.hpp"

namespace varnel::text {
namespace {

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// True when every non-ASCII character is a three-byte sequence whose lead byte
// lies in [lo, hi], i.e. within a block range known to be left alone by the
// operation at hand. Chinese text passes this test; anything else goes to ICU.
bool ascii_or_three_byte_leads(std::string_view text, unsigned char lo, unsigned char hi) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b < lo || b > hi || i + 2 >= text.size() ||
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80 ||
        (static_cast<unsigned char>(text[i + 2]) & 0xC0) != 0x80)
      return false;
    i += 3;
  }
  return true;
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ICU's NFKC normaliser, fetched once. ICU hands its singletons out through
// its own atomics, which ThreadSanitizer does not see in an uninstrumented
// ICU; a C++ static makes the hand-over to other threads visible to it, and
// spares ICU's once-only check on every call.
const icu::Normalizer2& nfkc_normalizer() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU NFKC is unavailable");
    return normalizer;
  }();
  return *instance;
}

}  // namespace

bool is_white_space(char32_t cp) {
  if (cp <= 0x20) return (cp >= 0x09 && cp <= 0x0D) || cp >= 0x1C;
  if (cp < 0x85) return false;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view strip_left(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view strip_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_code_point_start(text, end);
    std::size_t pos = start;
    if (!is_white_space(next_code_point(text, pos))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view strip(std::string_view text) { return strip_right(strip_left(text)); }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Both operations work on UTF-8 directly: no round trip through UTF-16, and
// text that is already normalised (most CJK text) is copied through in spans.
std::string nfkc(std::string_view text) {
  // ASCII and U+4000–U+9FFF (ideographs, hexagram symbols) are NFKC-stable.
  if (ascii_or_three_byte_leads(text, 0xE4, 0xE9)) return std::string(text);
  const icu::Normalizer2& normalizer = nfkc_normalizer();
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFKC failed");
  return out;
}

std::string case_fold(std::string_view text) {
  // U+3000–U+9FFF (CJK symbols, kana, ideographs) has no case folding.
  if (ascii_or_three_byte_leads(text, 0xE3, 0xE9)) return ascii_lowered(text);
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                         icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                         nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU case folding failed");
  return out;
}

bool is_case_folded(std::string_view text) {
  if (ascii_or_three_byte_leads(text, 0xE3, 0xE9))
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return case_fold(text) == text;
}

std::string to_lower(std::string_view text) {
  // Names and suffixes are nearly always ASCII or Chinese; neither changes
  // beyond ASCII letters.
  if (ascii_or_three_byte_leads(text, 0xE3, 0xE9)) return ascii_lowered(text);
  icu::UnicodeString s = to_icu(text);
  s.toLower(icu::Locale::getRoot());
  return from_icu(s);
}

std::string normalized(std::string_view text) { return case_fold(nfkc(text)); }

GeneralCategory general_category(char32_t cp) {
  // Unicode 15.1 additions that the bundled ICU still reports as unassigned.
  if (cp >= 0x2EBF0 && cp <= 0x2EE5D) return GeneralCategory::Lo;
  if ((cp >= 0x2FFC && cp <= 0x2FFF) || cp == 0x31EF) return GeneralCategory::So;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER: return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER: return GeneralCategory::Ll;
    case U_TITLECASE_LETTER: return GeneralCategory::Lt;
    case U_MODIFIER_LETTER: return GeneralCategory::Lm;
    case U_OTHER_LETTER: return GeneralCategory::Lo;
    case U_NON_SPACING_MARK: return GeneralCategory::Mn;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::Mc;
    case U_ENCLOSING_MARK: return GeneralCategory::Me;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::Nd;
    case U_LETTER_NUMBER: return GeneralCategory::Nl;
    case U_OTHER_NUMBER: return GeneralCategory::No;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::Pc;
    case U_DASH_PUNCTUATION: return GeneralCategory::Pd;
    case U_START_PUNCTUATION: return GeneralCategory::Ps;
    case U_END_PUNCTUATION: return GeneralCategory::Pe;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION: return GeneralCategory::Pf;
    case U_OTHER_PUNCTUATION: return GeneralCategory::Po;
    case U_MATH_SYMBOL: return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL: return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL: return GeneralCategory::Sk;
    case U_OTHER_SYMBOL: return GeneralCategory::So;
    case U_SPACE_SEPARATOR: return GeneralCategory::Zs;
    case U_LINE_SEPARATOR: return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::Zp;
    case U_CONTROL_CHAR: return GeneralCategory::Cc;
    case U_FORMAT_CHAR: return GeneralCategory::Cf;
    case U_SURROGATE: return GeneralCategory::Cs;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::Co;
    default: return GeneralCategory::Cn;
  }
}

bool is_decimal_digit(char32_t cp) {
  if (cp >= '0' && cp <= '9') return true;
  if (cp < 0x660) return false;
  // Wide blocks without any decimal digit (CJK, kana, hangul): skip the lookup.
  if ((cp >= 0x1C5A && cp < 0xA620) || (cp >= 0xAC00 && cp < 0xFF10)) return false;
  return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

int digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (!is_decimal_digit(cp)) return -1;
  return u_charDigitValue(static_cast<UChar32>(cp));
}

}  // namespace varnel::text
