#include "varnel/platform/local_time.hpp"

#include <cstdint>
#include <stdexcept>

namespace varnel::platform {

namespace {

constexpr std::int64_t DAY = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The calendar fields of `seconds` since the epoch read as UTC (proleptic
// Gregorian; tm_isdst and the zone fields are left as they are).
void set_utc_fields(std::tm& tm, std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, DAY);
  const std::int64_t of_day = seconds - days * DAY;
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from March 1
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(month - 1);
  tm.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  tm.tm_hour = static_cast<int>(of_day / 3600);
  tm.tm_min = static_cast<int>(of_day / 60 % 60);
  tm.tm_sec = static_cast<int>(of_day % 60);
  const std::int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  tm.tm_wday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  tm.tm_yday = static_cast<int>(mp < 10 ? doy + 59 + leap : doy - 306);
}

bool same_fields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday;
}

// Whether the system's local time of `t` is UTC plus its offset, field for field.
bool plain_offset(const LocalTime& local, std::time_t t) {
  std::tm computed = local.fields;
  set_utc_fields(computed, static_cast<std::int64_t>(t) + local.utc_offset_seconds);
  return same_fields(computed, local.fields);
}

}  // namespace

LocalTime local_time(std::time_t t) {
  LocalTime local;
#ifdef _WIN32
  if (localtime_s(&local.fields, &t) != 0) throw std::out_of_range("timestamp out of range");
  // The wall-clock time read back as if it were UTC differs from the instant
  // by exactly the offset in force at that moment.
  local.utc_offset_seconds = static_cast<long>(_mkgmtime(&local.fields) - t);
#else
  if (!localtime_r(&t, &local.fields)) throw std::out_of_range("timestamp out of range");
  local.utc_offset_seconds = local.fields.tm_gmtoff;
#endif
  return local;
}

}  // namespace varnel::platform

namespace varnel::platform {

LocalTime LocalClock::at(std::time_t t) {
  // Far beyond any calendar the system converts (about 35 million years),
  // where a day's ends would not fit the type.
  constexpr std::int64_t FAR = std::int64_t{1} << 50;
  if (static_cast<std::int64_t>(t) <= -FAR || static_cast<std::int64_t>(t) >= FAR) return local_time(t);
  const std::int64_t day = floor_div(static_cast<std::int64_t>(t), DAY);
  if (day != day_) {
    day_ = day;
    steady_ = false;
    const auto first = static_cast<std::time_t>(day * DAY);
    const auto last = static_cast<std::time_t>(day * DAY + DAY - 1);
    try {
      day_start_ = local_time(first);
      const LocalTime day_end = local_time(last);
      steady_ = day_end.utc_offset_seconds == day_start_.utc_offset_seconds &&
                day_end.fields.tm_isdst == day_start_.fields.tm_isdst && plain_offset(day_start_, first) &&
                plain_offset(day_end, last);
    } catch (const std::out_of_range&) {
      // Left to the system instant by instant, which says what it cannot convert.
    }
  }
  if (!steady_) return local_time(t);
  LocalTime local = day_start_;
  set_utc_fields(local.fields, static_cast<std::int64_t>(t) + local.utc_offset_seconds);
  return local;
}

}  // namespace varnel::platform
