#pragma once
// The local calendar time of an instant, with the UTC offset in force then.
// Threads: safe from any thread (the re-entrant system calls are used).
#include <ctime>

namespace varnel::platform {

struct LocalTime {
  std::tm fields{};
  long utc_offset_seconds = 0;
};

// Throws std::out_of_range when the system cannot convert `t`.
LocalTime local_time(std::time_t t);

}  // namespace varnel::platform
