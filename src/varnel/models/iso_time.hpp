#pragma once
// ISO 8601 date-time text, written and read in this one place: the record's
// modification time, its calendar fields for the workbooks and today's date
// for the report.
// Threads: every function may be called from any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "varnel/platform/local_time.hpp"

namespace varnel {

// A wall-clock date and time, without zone.
struct CalendarTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CalendarTime&) const = default;
};

// Local ISO 8601 time with UTC offset at whole seconds: 2024-05-01T09:30:00+08:00.
// Throws std::out_of_range when the time cannot be converted.
std::string local_iso_time(std::int64_t seconds_since_epoch);
// The same through a thread's clock, for many instants.
std::string local_iso_time(std::int64_t seconds_since_epoch, platform::LocalClock& clock);

// The local calendar time of an instant. Throws std::out_of_range when the
// system cannot convert it.
CalendarTime local_calendar_time(std::int64_t seconds_since_epoch);

// Seconds since the epoch of ISO 8601 date-time text such as
// 2024-05-01T09:30:00+08:00; without an offset the time is taken as UTC.
// Throws std::invalid_argument for text of another shape.
std::int64_t parse_iso_instant(std::string_view text);

// The wall-clock date-time of full ISO 8601 text (date, "T", time to the
// second), its offset dropped: "2024-05-01T09:30:45+08:00" → 2024-05-01 09:30:45.
// Throws std::invalid_argument for text of another shape.
CalendarTime wall_clock_time(std::string_view text);

}  // namespace varnel
