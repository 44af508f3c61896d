#pragma once
#include <cstdint>
#include <string_view>

namespace varnel {

// Seconds since the epoch of ISO 8601 date-time text such as
// 2024-05-01T09:30:00+08:00; without an offset the time is taken as UTC.
// Throws std::invalid_argument for text of another shape.
std::int64_t parse_iso_instant(std::string_view text);

}  // namespace varnel
