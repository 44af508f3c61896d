#include "varnel/text/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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

std::string icu_nfkc(std::string_view text) {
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

void append_icu_case_fold(std::string& out, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out);
  icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                         icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                         nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU case folding failed");
}

// The normalised form (NFKC, then case folding) of one character on its own.
struct FastForm {
  std::uint8_t length = 0;  // 0: the character is left to ICU
  char bytes[15] = {};
};

// The forms of the punctuation blocks of Chinese text (U+2000–U+207F,
// U+3000–U+303F, U+FF00–U+FFFF), as ICU gives them, for the characters that
// have a normalisation boundary before them; the others (combining marks
// such as U+302A) stay with ICU. Made once, from ICU itself.
class FastForms {
 public:
  FastForms() {
    fill(general_, 0x2000);
    fill(cjk_, 0x3000);
    fill(fullwidth_, 0xFF00);
  }
  // The three-byte sequence b0 b1 b2 (continuation bytes checked by the caller).
  const FastForm* of(unsigned char b0, unsigned char b1, unsigned char b2) const {
    const FastForm* form = nullptr;
    if (b0 == 0xE2 && b1 <= 0x81) form = &general_[((b1 & 0x3F) << 6) | (b2 & 0x3F)];
    else if (b0 == 0xE3 && b1 == 0x80) form = &cjk_[b2 & 0x3F];
    else if (b0 == 0xEF && b1 >= 0xBC) form = &fullwidth_[((b1 - 0xBC) << 6) | (b2 & 0x3F)];
    return form && form->length ? form : nullptr;
  }

 private:
  template <std::size_t N>
  static void fill(std::array<FastForm, N>& forms, char32_t first) {
    const icu::Normalizer2& normalizer = nfkc_normalizer();
    for (std::size_t i = 0; i < N; ++i) {
      const auto cp = static_cast<char32_t>(first + i);
      if (!normalizer.hasBoundaryBefore(static_cast<UChar32>(cp))) continue;
      std::string form;
      append_icu_case_fold(form, icu_nfkc(to_utf8(cp)));
      if (form.empty() || form.size() > sizeof forms[i].bytes) continue;
      forms[i].length = static_cast<std::uint8_t>(form.size());
      std::copy(form.begin(), form.end(), forms[i].bytes);
    }
  }
  std::array<FastForm, 0x80> general_;
  std::array<FastForm, 0x40> cjk_;
  std::array<FastForm, 0x100> fullwidth_;
};

const FastForms& fast_forms() {
  static const FastForms instance;
  return instance;
}

// Whether the character at byte `pos` of s[0, n) takes its form in normalized
// without ICU: ASCII, U+4000–U+9FFF, or one of FastForms.
bool takes_fast_form(const unsigned char* s, std::size_t pos, std::size_t n, const FastForms& forms) {
  const unsigned char b = s[pos];
  if (b < 0x80) return true;
  if (pos + 2 >= n || (s[pos + 1] & 0xC0) != 0x80 || (s[pos + 2] & 0xC0) != 0x80) return false;
  return (b >= 0xE4 && b <= 0xE9) || forms.of(b, s[pos + 1], s[pos + 2]) != nullptr;
}

}  // namespace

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
  return icu_nfkc(text);
}

std::string case_fold(std::string_view text) {
  // U+3000–U+9FFF (CJK symbols, kana, ideographs) has no case folding.
  if (ascii_or_three_byte_leads(text, 0xE3, 0xE9)) return ascii_lowered(text);
  std::string out;
  append_icu_case_fold(out, text);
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

// case_fold(nfkc(text)), with ICU asked only about the parts of the text that
// need it. A character with a normalisation boundary before it combines with
// nothing before it, so the text may be normalised piece by piece, cut before
// every such character; case folding maps each code point on its own. Those
// characters of Chinese text (ASCII, U+4000–U+9FFF, the punctuation of
// FastForms) take their form here, provided the character after them has such
// a boundary too; everything else goes to ICU in pieces cut at those characters.
std::string normalized(std::string_view text) {
  const FastForms& forms = fast_forms();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  std::size_t pos = 0;
  while (pos < n) {
    // Characters taken here, from pos up to `at`. Those that are their own
    // form are appended a span at a time: [span, at) is still to append.
    std::size_t span = pos;
    std::size_t at = pos;
    std::size_t last = std::string_view::npos;  // start of the last character taken
    std::size_t out_before_last = 0;            // out's size before it, when it was mapped
    while (at < n) {
      const unsigned char b = s[at];
      if (b < 0x80) {
        last = at;
        if (b >= 'A' && b <= 'Z') {
          out.append(text, span, at - span);
          out_before_last = out.size();
          out.push_back(static_cast<char>(b - 'A' + 'a'));
          span = at + 1;
        }
        ++at;
        continue;
      }
      if (at + 2 >= n || (s[at + 1] & 0xC0) != 0x80 || (s[at + 2] & 0xC0) != 0x80) break;
      if (b >= 0xE4 && b <= 0xE9) {
        last = at;
        at += 3;
        continue;
      }
      const FastForm* form = forms.of(b, s[at + 1], s[at + 2]);
      if (!form) break;
      out.append(text, span, at - span);
      out_before_last = out.size();
      out.append(form->bytes, form->length);
      last = at;
      at += 3;
      span = at;
    }
    if (at < n && last != std::string_view::npos) {
      // The character before ICU's piece may combine with it (a letter and
      // its accent): it goes to ICU as well.
      if (span > last) {
        out.resize(out_before_last);
        span = last;
      }
      at = last;
    }
    out.append(text, span, at - span);
    if (at == n) break;
    std::size_t end = at + 1;
    while (end < n && !takes_fast_form(s, end, n, forms)) ++end;
    out += case_fold(nfkc(text.substr(at, end - at)));
    pos = end;
  }
  return out;
}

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
