/*
 * Checks that prepare_process() keeps the local times of a process without TZ and leaves a zone
 * already in TZ alone, by sampling local_time() before and after the call.
 */
#include "varnel/platform/process_setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "varnel/platform/local_time.hpp"

namespace varnel::platform {
namespace {

// Puts TZ back as it was when the test began.
class SavedTimeZone {
 public:
  SavedTimeZone() {
    // The text is copied because a later setenv() may invalidate getenv's pointer; an empty
    // optional means TZ was unset.
    if (const char* old = std::getenv("TZ")) old_ = old;
  }
  ~SavedTimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

std::vector<long> offsets_and_hours() {
  // Winter, summer, a date before most zones' current rules, a leap day.
  std::vector<long> out;
  // In UTC the first two moments are 00:30 and the last two 00:00, so a zone a few hours west
  // shows in the day of the month as well as in the hour.
  for (std::time_t t : {std::time_t{1705278600}, std::time_t{1721003400}, std::time_t{631152000},
                        std::time_t{1709164800}}) {
    const LocalTime local = local_time(t);
    out.push_back(local.utc_offset_seconds);
    out.push_back(local.fields.tm_hour);
    out.push_back(local.fields.tm_mday);
  }
  return out;
}

TEST(PrepareProcess, KeepsTheDefaultZoneAndLeavesAChosenOneAlone) {
  const SavedTimeZone saved;
  ::unsetenv("TZ");
  ::tzset();
  const std::vector<long> system_default = offsets_and_hours();
  prepare_process();
  ::tzset();
  EXPECT_EQ(offsets_and_hours(), system_default);
#if defined(__GLIBC__)
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
#endif

  ::setenv("TZ", "CST-8", 1);
  prepare_process();
  EXPECT_STREQ(std::getenv("TZ"), "CST-8");
}

}  // namespace
}  // namespace varnel::platform
