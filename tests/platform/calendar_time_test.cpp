#include "varnel/platform/calendar_time.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>

namespace varnel::platform {
namespace {

// Where gmtime is said to keep its result per thread, a thread's result
// stays its own while another thread converts another time.
TEST(CalendarTime, GmtimeKeepsEachThreadsResult) {
  if (!gmtime_per_thread()) GTEST_SKIP() << "this C library's gmtime shares its result";
  std::promise<void> converted, other_converted;
  int year_seen_after = 0;
  std::thread first([&] {
    const std::time_t start = 0;  // 1970
    const std::tm* result = std::gmtime(&start);
    converted.set_value();
    other_converted.get_future().wait();
    year_seen_after = result->tm_year;
  });
  converted.get_future().wait();
  const std::time_t later = 2'000'000'000;  // 2033
  const std::tm* other = std::gmtime(&later);
  other_converted.set_value();
  first.join();
  EXPECT_EQ(other->tm_year, 133);
  EXPECT_EQ(year_seen_after, 70);
}

}  // namespace
}  // namespace varnel::platform
