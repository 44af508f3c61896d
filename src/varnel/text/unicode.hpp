#pragma once
// Unicode services on ICU: white space, stripping, NFKC, case folding,
// general categories and decimal digits.
//
// Threads: every function here may be called from any number of threads at
// once; ICU's normaliser, case-mapping and property data are read-only
// singletons that ICU sets up under its own once-only lock.
#include <string>
#include <string_view>
#include <vector>

namespace varnel::text {

// The product's white-space set: U+0009–U+000D, U+001C–U+0020, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// Inline: the scan asks it of nearly every character of every text.
constexpr bool is_white_space(char32_t cp) {
  if (cp <= 0x20) return (cp >= 0x09 && cp <= 0x0D) || cp >= 0x1C;
  if (cp < 0x85) return false;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view strip(std::string_view text);
std::string_view strip_left(std::string_view text);
std::string_view strip_right(std::string_view text);
// The parts in order with `separator` between each two.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

std::string nfkc(std::string_view text);
std::string case_fold(std::string_view text);  // full case folding
// Whether case_fold(text) == text; ASCII and Chinese text is judged without
// making the folded copy.
bool is_case_folded(std::string_view text);
std::string to_lower(std::string_view text);   // full Unicode lower-casing
// NFKC followed by full case folding.
std::string normalized(std::string_view text);

enum class GeneralCategory {
  Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn
};
// Categories as of Unicode 15.1, including its additions unknown to ICU 72.
GeneralCategory general_category(char32_t cp);

bool is_decimal_digit(char32_t cp);  // general category Nd
int digit_value(char32_t cp);        // -1 when not a decimal digit

}  // namespace varnel::text
