#include "varnel/platform/process_setup.hpp"

#include <cstdlib>
#include <ctime>

namespace varnel::platform {

void prepare_process() {
#if defined(__GLIBC__)
  // glibc's default zone is this file; a leading colon names a zone file.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  // Read once here, so that no reader thread is the first to.
  tzset();
#endif
}

}  // namespace varnel::platform
