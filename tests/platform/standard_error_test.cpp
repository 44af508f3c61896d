#include "varnel/platform/standard_error.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/test_support.hpp"

namespace varnel::platform {
namespace {

// Standard error pointed at a file for the test, and back afterwards.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::filesystem::path& file) : saved_(::dup(2)) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StandardErrorToFile() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

void say(const char* text) { (void)!::write(2, text, std::char_traits<char>::length(text)); }

// Overlapping quietenings (the two workbooks saved at once) keep standard
// error quiet while any lives and give it back once the last is gone; the
// library's errno survives both ends.
TEST(StandardErrorSilenced, OverlappingOnesGiveStandardErrorBackAtTheEnd) {
  testing::TempDir dir;
  const auto file = dir.path() / "stderr.txt";
  {
    const StandardErrorToFile redirected(file);
    say("before;");
    std::optional<StandardErrorSilenced> first(std::in_place);
    std::optional<StandardErrorSilenced> second(std::in_place);
    say("hidden;");
    first.reset();
    say("still hidden;");
    errno = ENOSPC;
    second.reset();
    EXPECT_EQ(errno, ENOSPC);
    say("after");
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "before;after");
}

TEST(DiskFull, TellsAFullDiskFromOtherErrors) {
  EXPECT_TRUE(disk_full(std::error_code(ENOSPC, std::generic_category())));
  EXPECT_TRUE(disk_full(std::error_code(EDQUOT, std::generic_category())));
  EXPECT_FALSE(disk_full(std::error_code(EFBIG, std::generic_category())));
  EXPECT_FALSE(disk_full(std::error_code(EACCES, std::generic_category())));
  EXPECT_FALSE(disk_full(std::error_code()));
}

}  // namespace
}  // namespace varnel::platform
