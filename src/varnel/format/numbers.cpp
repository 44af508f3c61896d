/*
 * Formats and rounds with integer arithmetic alone.
 */
#include "varnel/format/numbers.hpp"

namespace varnel {

std::string with_separators(std::int64_t value) {
  const bool negative = value < 0;
  // Unsigned so that the most negative value has a magnitude too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits left are a multiple of three: in "1234567" at i = 1
    // and i = 4, with 6 and 3 left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::int64_t percent_half_even(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return 0;
  std::int64_t rate = part * 100 / whole;
  // For 3 of 8, 300 / 8 is 37 with remainder 4; doubled, that equals 8, and 37 is odd, so the
  // result is 38.
  const std::int64_t twice_remainder = 2 * (part * 100 % whole);
  if (twice_remainder > whole || (twice_remainder == whole && rate % 2 == 1)) ++rate;
  return rate;
}

}  // namespace varnel
