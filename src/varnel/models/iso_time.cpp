/*
 * Converts ISO 8601 date text to whole seconds since 1970 in UTC. The parser moves one position
 * through date, optional time and optional offset, then combines a day count with the time of day.
 * Any malformed or leftover text throws std::invalid_argument.
 */
#include "varnel/models/iso_time.hpp"

#include <stdexcept>
#include <string>

namespace varnel {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January 1970 becomes month 10 of
  // 1969.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, keeping yoe within 0
  // to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Seconds since the epoch of ISO 8601 text; without an offset the time is UTC.
std::int64_t parse_iso_instant(std::string_view text) {
  auto fail = [&]() -> std::int64_t {
    throw std::invalid_argument("Invalid isoformat string: '" + std::string(text) + "'");
  };
  auto number = [&](std::size_t pos, std::size_t len) -> int {
    // The length check comes before any character is read, so truncated fields throw. Signs and
    // blanks are rejected too.
    if (pos + len > text.size()) fail();
    int value = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') fail();
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // The size test must come first, as it makes the fixed indexes valid.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') fail();
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) fail();
  int hour = 0, minute = 0, second = 0;
  std::size_t pos = 10;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') fail();
    hour = number(pos + 1, 2);
    pos += 3;
    if (pos < text.size() && text[pos] == ':') {
      minute = number(pos + 1, 2);
      pos += 3;
      if (pos < text.size() && text[pos] == ':') {
        second = number(pos + 1, 2);
        pos += 3;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
          // Fraction digits are skipped, not rounded: 12:00:00.9 counts as 12:00:00.
          ++pos;
          while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        }
      }
    }
  }
  std::int64_t offset = 0;
  if (pos < text.size()) {
    if (text[pos] == 'Z' || text[pos] == 'z') {
      ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
      const int sign = text[pos] == '-' ? -1 : 1;
      const int oh = number(pos + 1, 2);
      int om = 0;
      pos += 3;
      if (pos < text.size()) {  // minutes, with or without a colon
        if (text[pos] == ':') ++pos;
        om = number(pos, 2);
        pos += 2;
      }
      // The sign covers hours and minutes together: "-05:30" gives -19800.
      offset = sign * (oh * 3600 + om * 60);
    }
    if (pos != text.size()) fail();
  }
  if (hour > 23 || minute > 59 || second > 59) fail();
  // Local time minus its offset is UTC, so 08:00 at "+08:00" becomes 00:00.
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second - offset;
}

}  // namespace varnel
