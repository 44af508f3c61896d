#pragma once
// Whole numbers as the window, the report and the command line show them.
#include <cstdint>
#include <string>

namespace varnel {

// Whole number with "," between groups of three digits: 1234567 → "1,234,567".
std::string with_separators(std::int64_t value);

// part × 100 / whole rounded to a whole number, halves to the even neighbour
// (1 of 8 → 12, 3 of 8 → 38); 0 when whole is 0. Exact: integers only, so
// no halfway case is lost to a binary fraction. Expects 0 ≤ part and 0 ≤ whole.
std::int64_t percent_half_even(std::int64_t part, std::int64_t whole);

}  // namespace varnel
