#pragma once
// The local calendar time of an instant, with the UTC offset in force then.
// Threads: safe from any thread (the re-entrant system calls are used).
#include <cstdint>
#include <ctime>
#include <limits>

namespace varnel::platform {

struct LocalTime {
  std::tm fields{};
  long utc_offset_seconds = 0;
};

// Throws std::out_of_range when the system cannot convert `t`.
LocalTime local_time(std::time_t t);

// local_time for many instants, as a scan converts every file's time. The
// system's conversion takes a process-wide lock on every call; this one asks
// the system only at the first and the last second of each UTC day it meets
// and, where both have the same offset, computes the fields of that day's
// instants from it. Exact while no zone changes its offset twice within one
// day (the shortest gap between two changes in the time-zone database is four
// days); a day whose ends disagree, or whose fields are not plain UTC plus the
// offset (a zone that counts leap seconds), is left to the system instant by
// instant. Threads: one per thread.
class LocalClock {
 public:
  // As local_time(t).
  LocalTime at(std::time_t t);

 private:
  std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
  bool steady_ = false;
  LocalTime day_start_;  // the day's first second, when steady_
};

}  // namespace varnel::platform
