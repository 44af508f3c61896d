/*
 * Checks that local_time turns an instant into calendar fields and a UTC offset by the zone that
 * TZ names at that moment. Each table row builds a guard that switches the process-wide zone,
 * converts, compares, and lets the guard restore the environment before the next row.
 */
#include "varnel/platform/local_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace varnel::platform
