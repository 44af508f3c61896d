#include "varnel/platform/input_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

// Every entry that is not a regular file is refused before anything is read,
// and quickly: opening a FIFO for reading would wait for a writer.
TEST(InputFile, RefusesEverythingButRegularFilesWithoutBlocking) {
  testing::TempDir dir;
  const fs::path fifo = dir.path() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link_to_fifo = dir.path() / "link.txt";
  fs::create_symlink(fifo, link_to_fifo);
  struct Case {
    fs::path path;
    std::errc expected;
  };
  const std::vector<Case> cases{
      {fifo, std::errc::operation_not_permitted},
      {link_to_fifo, std::errc::operation_not_permitted},
      {dir.mkdir("folder.txt"), std::errc::operation_not_permitted},
      {"/dev/null", std::errc::operation_not_permitted},
      {dir.path() / "missing.txt", std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    try {
      InputFile file(c.path);
      ADD_FAILURE() << c.path << " was opened";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), c.expected) << c.path;
      EXPECT_EQ(error.path1(), c.path);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
  }
}

// A released descriptor outlives the InputFile, starts at the first byte
// again, blocks like any descriptor a library expects, and is not inherited
// by programs the process starts.
TEST(InputFile, ReleaseHandsOverARewoundBlockingDescriptor) {
  testing::TempDir dir;
  const fs::path path = dir.write("archive.zip", "0123456789");
  int descriptor = -1;
  {
    InputFile file(path);
    char head[4];
    ASSERT_EQ(file.read(head, sizeof head), sizeof head);
    descriptor = file.release();
  }
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
  char all[16] = {};
  EXPECT_EQ(::read(descriptor, all, sizeof all), 10);
  EXPECT_EQ(std::string(all, 10), "0123456789");
  close_descriptor(descriptor);
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

// The whole file in one piece, whatever its size against the read's own
// chunking, and the limit kept exactly.
TEST(InputFile, ReadAllReadsTheWholeFileAndKeepsTheLimit) {
  varnel::testing::TempDir dir;
  struct Case {
    std::size_t size;
    std::uint64_t limit;
    bool fits;
  };
  const Case cases[] = {
      {0, 10, true}, {1, 10, true}, {10, 10, true}, {11, 10, false}, {200'000, 1'000'000, true},
  };
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const auto path = dir.write("f.bin", bytes);
    InputFile file(path);
    if (c.fits) {
      EXPECT_EQ(file.read_all(c.limit), bytes) << c.size;
    } else {
      EXPECT_THROW(file.read_all(c.limit), std::length_error) << c.size;
    }
  }
}

}  // namespace
}  // namespace varnel::platform
