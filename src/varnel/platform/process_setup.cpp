#include "varnel/platform/process_setup.hpp"

#include <cstdlib>

namespace varnel::platform {

void prepare_process() {
#if defined(__GLIBC__)
  // glibc's default zone is this file; a leading colon names a zone file.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
#endif
}

}  // namespace varnel::platform
