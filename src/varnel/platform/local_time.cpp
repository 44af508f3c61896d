#include "varnel/platform/local_time.hpp"

#include <stdexcept>

namespace varnel::platform {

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
