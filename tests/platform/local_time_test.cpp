#include "varnel/platform/local_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>

namespace varnel::platform {
namespace {

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied because the pointer from getenv may become invalid once setenv changes the variable;
    // an empty optional records that TZ was unset.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalTime, FieldsAndOffsetFollowTheZoneInForceAtThatInstant) {
  struct Case {
    const char* zone;
    std::time_t instant;
    int year, month, day, hour, minute;
    // Seconds east of UTC, the reverse of the sign in POSIX zone strings: CST-8 gives +28800.
    long offset;
  };
  // 2024-01-15 00:30:00 UTC and 2024-07-15 00:30:00 UTC.
  const Case cases[] = {
      {"UTC0", 1705278600, 2024, 1, 15, 0, 30, 0},
      {"CST-8", 1705278600, 2024, 1, 15, 8, 30, 8 * 3600},
      // West of UTC the local date is the day before.
      {"EST5EDT,M3.2.0,M11.1.0", 1705278600, 2024, 1, 14, 19, 30, -5 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", 1721003400, 2024, 7, 14, 20, 30, -4 * 3600},
      {"IST-5:30", 1705278600, 2024, 1, 15, 6, 0, 5 * 3600 + 1800},
  };
  for (const Case& c : cases) {
    const TimeZone zone(c.zone);
    const LocalTime local = local_time(c.instant);
    EXPECT_EQ(local.fields.tm_year + 1900, c.year) << c.zone;
    EXPECT_EQ(local.fields.tm_mon + 1, c.month) << c.zone;
    EXPECT_EQ(local.fields.tm_mday, c.day) << c.zone;
    EXPECT_EQ(local.fields.tm_hour, c.hour) << c.zone;
    EXPECT_EQ(local.fields.tm_min, c.minute) << c.zone;
    EXPECT_EQ(local.utc_offset_seconds, c.offset) << c.zone;
  }
}

// The clock gives what the system gives, instant for instant, through the
// changes of offset and the days around them: zones with summer time on both
// sides of the equator, half-hour and 45-minute offsets and changes, a date
// line jump, historical rules, a zone counting leap seconds (left to the
// system), and instants before 1970.
TEST(LocalClock, AgreesWithTheSystemAroundEveryKindOfChange) {
  const char* zones[] = {
      "UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", ":America/New_York", ":Europe/London", ":Asia/Shanghai",
      ":Australia/Lord_Howe", ":Pacific/Chatham", ":Pacific/Apia", ":Africa/Freetown", ":Europe/Moscow",
      ":America/St_Johns", ":right/UTC",
  };
  // Whole years around changes, in steps that are not a divisor of a day,
  // and the seconds either side of each step.
  struct Span {
    std::time_t from, to, step;
  };
  const Span spans[] = {
      {-2208988800, -2208988800 + 400 * 86400, 7 * 3600 + 13},  // 1900
      {-946771200, -946771200 + 3 * 366 * 86400, 5 * 3600 + 1},  // 1940–1942
      {-86400 * 3, 86400 * 3, 1799},                             // around the epoch
      {504921600, 504921600 + 6 * 366 * 86400, 3 * 3600 + 7},    // 1986–1991
      {1293753600, 1293753600 + 2 * 86400, 601},                 // Apia's skipped 2011-12-30
      {1704067200, 1704067200 + 366 * 86400, 3600 + 17},         // 2024
  };
  for (const char* name : zones) {
    const TimeZone zone(name);
    LocalClock clock;
    // Instants no calendar holds fail as the system's conversion fails.
    for (const std::time_t extreme : {std::numeric_limits<std::time_t>::max(), std::numeric_limits<std::time_t>::min()})
      EXPECT_THROW(clock.at(extreme), std::out_of_range) << name;
    for (const Span& span : spans) {
      for (std::time_t t = span.from; t < span.to; t += span.step) {
        for (std::time_t instant : {t, t + 1, t - 1}) {
          const LocalTime expected = local_time(instant);
          const LocalTime got = clock.at(instant);
          ASSERT_EQ(got.utc_offset_seconds, expected.utc_offset_seconds) << name << " " << instant;
          const std::tm &a = got.fields, &b = expected.fields;
          ASSERT_TRUE(a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
                      a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
                      a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst)
              << name << " " << instant;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnel::platform
