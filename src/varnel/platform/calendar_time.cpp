#include "varnel/platform/calendar_time.hpp"

#include <time.h>

namespace varnel::platform {

#if defined(_WIN32)

bool gmtime_per_thread() { return true; }

#elif defined(__GLIBC__)

bool gmtime_per_thread() { return true; }

#else

bool gmtime_per_thread() { return false; }

#endif

}  // namespace varnel::platform

#if defined(__GLIBC__) && !defined(_WIN32)
// Takes the place of glibc's gmtime for the whole process, shared libraries
// included (the program's own definition is found first): the same result,
// kept per thread as the Windows runtime keeps it. It is in this file so that
// whatever asks gmtime_per_thread links it.
extern "C" struct tm* gmtime(const time_t* timer) noexcept {
  thread_local struct tm result;
  return gmtime_r(timer, &result);
}
#endif
