/*
 * Turns instants into local ISO 8601 text and reads such text back. Both writers get broken-down
 * local time from the platform, one directly and one through the caller's clock, and share a
 * single formatter. Both readers go through one parser that checks the shape and ranges first; one
 * then computes the UTC instant, the other keeps the wall-clock fields and ignores the offset.
 * Nothing here holds state between calls.
 */
#include "varnel/models/iso_time.hpp"

#include <stdexcept>
#include <string>

#include "varnel/platform/local_time.hpp"

namespace varnel {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day falls at the end and needs no special case: January
  // 1970 becomes month 10 of 1969.
  y -= m <= 2;
  // Division truncates toward zero, so the shift by 399 makes it round down: January of year 0
  // gives y = -1, era -1 and yoe 399, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// ISO 8601 text read into its calendar fields and offset.
struct IsoText {
  CalendarTime fields;
  bool full_time = false;  // "T" and the time to the second
  std::int64_t offset_seconds = 0;
};

IsoText read_iso(std::string_view text) {
  // Never returns; the int result is only a declared type, and callers use it as a statement.
  auto fail = [&]() -> int {
    throw std::invalid_argument("Invalid isoformat string: '" + std::string(text) + "'");
  };
  // Takes exactly `len` ASCII digits, so a sign, a blank or text that ends early fails.
  auto number = [&](std::size_t pos, std::size_t len) -> int {
    if (pos + len > text.size()) fail();
    int value = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') fail();
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') fail();
  IsoText read;
  CalendarTime& t = read.fields;
  t.year = number(0, 4);
  t.month = number(5, 2);
  t.day = number(8, 2);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) fail();
  std::size_t pos = 10;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') fail();
    const bool t_separator = text[pos] == 'T';
    t.hour = number(pos + 1, 2);
    pos += 3;
    if (pos < text.size() && text[pos] == ':') {
      t.minute = number(pos + 1, 2);
      pos += 3;
      if (pos < text.size() && text[pos] == ':') {
        t.second = number(pos + 1, 2);
        pos += 3;
        // Set only once seconds were read after a "T"; wall_clock_time depends on it.
        read.full_time = t_separator;
        // A fraction is skipped, not rounded: 09:30:45.9 stays at second 45.
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
          ++pos;
          while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        }
      }
    }
  }
  if (pos < text.size()) {
    if (text[pos] == 'Z' || text[pos] == 'z') {
      ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
      const int sign = text[pos] == '-' ? -1 : 1;
      const int oh = number(pos + 1, 2);
      int om = 0;
      pos += 3;
      // Accepts +08, +0800 and +08:00 alike.
      if (pos < text.size()) {  // minutes, with or without a colon
        if (text[pos] == ':') ++pos;
        om = number(pos, 2);
        pos += 2;
      }
      read.offset_seconds = sign * (oh * 3600 + om * 60);
    }
    // Leftover characters fail here, including one that starts no known zone form.
    if (pos != text.size()) fail();
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 59) fail();
  return read;
}

std::string iso_text(const platform::LocalTime& converted) {
  const std::tm& local = converted.fields;
  const long offset_seconds = converted.utc_offset_seconds;
  // The layout has four year digits, and `put` would silently drop a fifth.
  if (local.tm_year + 1900 < 1 || local.tm_year + 1900 > 9999)
    throw std::out_of_range("year is out of range");
  // Seconds of an offset are cut off: 29143 gives 485 minutes, written +08:05.
  const long offset_minutes_total = offset_seconds / 60;
  const char sign = offset_minutes_total < 0 ? '-' : '+';
  const long magnitude = offset_minutes_total < 0 ? -offset_minutes_total : offset_minutes_total;
  // Written by hand: this runs once per file and printf is a measurable share.
  std::string out = "0000-00-00T00:00:00+00:00";
  // Fills digits from the right over the template, leaving its separators in place.
  auto put = [&out](std::size_t at, long value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, local.tm_year + 1900, 4);
  put(5, local.tm_mon + 1, 2);
  put(8, local.tm_mday, 2);
  put(11, local.tm_hour, 2);
  put(14, local.tm_min, 2);
  put(17, local.tm_sec, 2);
  out[19] = sign;
  put(20, magnitude / 60, 2);
  put(23, magnitude % 60, 2);
  return out;
}

}  // namespace

std::string local_iso_time(std::int64_t seconds_since_epoch) {
  return iso_text(platform::local_time(static_cast<std::time_t>(seconds_since_epoch)));
}

std::string local_iso_time(std::int64_t seconds_since_epoch, platform::LocalClock& clock) {
  return iso_text(clock.at(static_cast<std::time_t>(seconds_since_epoch)));
}

CalendarTime local_calendar_time(std::int64_t seconds_since_epoch) {
  const std::tm local = platform::local_time(static_cast<std::time_t>(seconds_since_epoch)).fields;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::int64_t parse_iso_instant(std::string_view text) {
  const IsoText read = read_iso(text);
  const CalendarTime& t = read.fields;
  // Subtracting the offset yields UTC: 2024-05-01T09:30:00+08:00 is day 19844, plus 34200, minus
  // 28800, so 1714527000.
  return days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
         t.hour * 3600 + t.minute * 60 + t.second - read.offset_seconds;
}

CalendarTime wall_clock_time(std::string_view text) {
  const IsoText read = read_iso(text);
  if (!read.full_time) throw std::invalid_argument("not a date-time: " + std::string(text));
  return read.fields;
}

}  // namespace varnel
