// The test programs start as the programs do: process-wide settings made
// once, before any test starts a thread. Without it ThreadSanitizer reports
// glibc's time-zone refresh inside mktime, serialised by a lock internal to
// glibc that it cannot see.
#include <gtest/gtest.h>

#include "varnel/platform/process_setup.hpp"

int main(int argc, char** argv) {
  varnel::platform::prepare_process();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
