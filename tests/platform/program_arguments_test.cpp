/*
 * Checks ProgramArguments on hand-made argument vectors and on real descriptors. The first test
 * compares the reported arguments with the bytes that were given. The second puts a pipe, the null
 * device and a pseudo-terminal in turn in place of standard error and asks whether that is a
 * terminal; a guard swaps the descriptor in and back.
 */
#include "varnel/platform/program_arguments.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace varnel::platform {
namespace {

// Puts `descriptor` in place of standard error until destroyed.
class StandardErrorSwap {
 public:
  explicit StandardErrorSwap(int descriptor) : saved_(::dup(STDERR_FILENO)) {
    // Text still buffered belongs to the old standard error, so it is flushed before the
    // descriptor changes.
    std::fflush(stderr);
    ::dup2(descriptor, STDERR_FILENO);
  }
  ~StandardErrorSwap() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor twice.
  StandardErrorSwap(const StandardErrorSwap&) = delete;
  StandardErrorSwap& operator=(const StandardErrorSwap&) = delete;

 private:
  int saved_;
};

bool error_is_terminal_with(int descriptor) {
  const StandardErrorSwap swap(descriptor);
  char program[] = "varnel-scan";
  char* argv[] = {program, nullptr};
  // The answer is worked out before `swap` is destroyed, while `descriptor` still stands in.
  return ProgramArguments(1, argv).error_is_terminal();
}

// The arguments are the bytes the program was given, whatever they are.
TEST(ProgramArguments, PosixArgumentsAreTheGivenBytes) {
  std::vector<std::string> given{"varnel-scan", "--company", "", "公司 名称 😀", "/tmp/\xff\xfe.docx", "-o"};
  std::vector<char*> argv;
  for (std::string& argument : given) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const ProgramArguments program(static_cast<int>(given.size()), argv.data());
  EXPECT_EQ(program.all(), given);

  // Points at the closing null pointer: a count of 0, without even a program name, gives an empty
  // list.
  const ProgramArguments none(0, argv.data() + given.size());
  EXPECT_TRUE(none.all().empty());
}

TEST(ProgramArguments, StandardErrorIsATerminalOnlyWhenItIsOne) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(error_is_terminal_with(pipe_ends[1]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_device, 0);
  EXPECT_FALSE(error_is_terminal_with(null_device));
  ::close(null_device);

  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  EXPECT_TRUE(error_is_terminal_with(terminal));
  ::close(terminal);
  ::close(controller);
}

}  // namespace
}  // namespace varnel::platform
