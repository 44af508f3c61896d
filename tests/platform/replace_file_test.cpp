/*
 * Checks that files are saved by way of a temporary file next to the target, which then takes the
 * target's name. The tests work in scratch folders and look at the target's content, the error
 * that reached the caller, and the folder's listing, which would give away a forgotten temporary.
 * Failures are brought about for real, by a folder at the target, a missing folder, a file size
 * limit or a writer that throws. The last test needs a child process, because there a signal ends
 * the process in the middle of a write.
 */
#include "varnel/platform/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/test_support.hpp"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorted, because directory_iterator promises no order and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the body with a known umask and restores the old one.
class UmaskGuard {
 public:
  // umask() sets the new mask and returns the old one; the mask belongs to the whole process, so
  // it must be put back.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

using varnel::testing::FileSizeLimit;

TEST(WriteFileReplacing, CreatesAndReplacesWithOrdinaryPermissionsAndNoLeftovers) {
  testing::TempDir temp;
  // With mask 022 a file created as 0666 ends up 0644, the permissions expected below.
  const UmaskGuard umask_guard(022);
  const fs::path target = temp.path() / "报告.html";

  write_file_replacing(target, "first", "cannot write");
  EXPECT_EQ(read_file(target), "first");
  // A temporary made by mkstemp would be 0600; a saved file is readable by all.
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  // 3,145,735 bytes, an odd length, so a save done in blocks of an even size also has a partial
  // last one.
  const std::string large(3 * 1024 * 1024 + 7, 'x');
  write_file_replacing(target, large, "cannot write");
  EXPECT_EQ(read_file(target), large);
  write_file_replacing(target, "", "cannot write");
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"报告.html"});
}

TEST(WriteFileReplacing, FailuresCarryTheSystemsErrorAndKeepTheOldState) {
  testing::TempDir temp;

  // A folder standing at the target: writing works, the final move fails.
  const fs::path folder_target = temp.mkdir("out/report.html");
  temp.write("out/report.html/inside.txt", "keep");
  try {
    write_file_replacing(folder_target, "new", "无法写入报告");
    ADD_FAILURE() << "expected a failure";
  } catch (const fs::filesystem_error& error) {
    // Comparing with std::errc goes through the error's condition, so the code's category need not
    // be the generic one.
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
    EXPECT_EQ(error.path1(), folder_target);
    const std::string what = error.what();
    EXPECT_NE(what.find("无法写入报告"), std::string::npos) << what;
    // The message must hold both the caller's words and the system's own text for the error.
    EXPECT_NE(what.find(std::generic_category().message(EISDIR)), std::string::npos) << what;
  }
  EXPECT_EQ(read_file(folder_target / "inside.txt"), "keep");
  EXPECT_EQ(entries(temp.path() / "out"), std::vector<std::string>{"report.html"});

  // The folder is missing: not even the temporary file can be made.
  try {
    write_file_replacing(temp.path() / "missing" / "report.html", "new", "cannot write");
    ADD_FAILURE() << "expected a failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST(WriteFileReplacing, AWriteThatRunsOutOfSpaceLeavesTheOldFile) {
  testing::TempDir temp;
  const fs::path target = temp.write("report.html", "the good old report");
  {
    // The 4096 bytes go over the limit, so the write cannot be completed. The limit ends with this
    // block, before the folder is checked.
    const FileSizeLimit limit(1024);
    try {
      write_file_replacing(target, std::string(4096, 'n'), "cannot write");
      ADD_FAILURE() << "expected a failure";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
  }
  EXPECT_EQ(read_file(target), "the good old report");
  EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"report.html"});
}

TEST(ReplaceFile, MovesOverTheTargetOrLeavesBothAlone) {
  testing::TempDir temp;
  const fs::path target = temp.write("book.xlsx", "old");
  const fs::path replacement = temp.write(".book.xlsx.1.tmp", "new");
  replace_file(replacement, target, "cannot save");
  EXPECT_EQ(read_file(target), "new");
  // The replacement is moved, not copied, so its old name is gone.
  EXPECT_FALSE(fs::exists(replacement));

  try {
    replace_file(temp.path() / "gone.tmp", target, "cannot save");
    ADD_FAILURE() << "expected a failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find("cannot save"), std::string::npos);
  }
  EXPECT_EQ(read_file(target), "new");
}

TEST(CreateTemporaryBeside, MakesDistinctEmptyHiddenFilesInTheTargetsFolder) {
  testing::TempDir temp;
  const fs::path target = temp.path() / "完整文档台账.xlsx";
  const fs::path first = create_temporary_beside(target, "cannot create");
  // Two calls for one target must not share a name, or two saves at once would write into the same
  // file.
  const fs::path second = create_temporary_beside(target, "cannot create");
  EXPECT_NE(first, second);
  for (const fs::path& made : {first, second}) {
    EXPECT_EQ(made.parent_path(), temp.path());
    EXPECT_TRUE(made.filename().string().starts_with(".完整文档台账.xlsx.")) << made;
    EXPECT_EQ(fs::file_size(made), 0u);
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_THROW(create_temporary_beside(temp.path() / "missing" / "x.xlsx", "cannot create"),
               fs::filesystem_error);
}

TEST(StreamFileReplacing, WritesWhatTheStreamGetsOrLeavesTheOldFile) {
  testing::TempDir temp;
  const fs::path target = temp.write("体检结果.json", "old");
  stream_file_replacing(target, [](std::ostream& out) { out << std::string(3 << 20, 'x') << "end"; }, "cannot write");
  EXPECT_EQ(read_file(target), std::string(3 << 20, 'x') + "end");

  // A writer that gives up, and a disk that is full, leave the old file alone.
  EXPECT_THROW(stream_file_replacing(target, [](std::ostream& out) { out << "half"; throw std::runtime_error("no"); },
                                     "cannot write"),
               std::runtime_error);
  {
    const FileSizeLimit limit(1024);
    try {
      // An ostream by itself just sets a state bit when a write fails; the caller must still get
      // the system's error code.
      stream_file_replacing(target, [](std::ostream& out) { out << std::string(4 << 20, 'n'); }, "cannot write");
      ADD_FAILURE() << "expected a failure";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
  }
  EXPECT_EQ(read_file(target), std::string(3 << 20, 'x') + "end");
  EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"体检结果.json"});
}

TEST(RemoveStaleTemporaries, RemovesOnlyTheTemporaryFilesOfTheNamedTargets) {
  testing::TempDir temp;
  // The first three go: a dot, a named target, a number, `.tmp` and, in the third, a six-character
  // ending. The others stay: `x` is no number, `toolong` has seven characters, one target is not
  // named, and the last two lack the dot or the number.
  for (const char* name : {".体检结果.json.123.tmp", ".文档整改清单.xlsx.4294967295.tmp", ".文档整改清单.xlsx.77.tmp.AbC123",
                           ".体检结果.json.x.tmp", ".体检结果.json.12.tmp.toolong", ".别的.json.1.tmp", "体检结果.json",
                           ".体检结果.json.tmp"})
    temp.write(name, "x");
  fs::create_directory(temp.path() / ".体检结果.json.5.tmp");  // a folder is not ours to remove
  remove_stale_temporaries(temp.path(), {"体检结果.json", "文档整改清单.xlsx"});
  EXPECT_EQ(entries(temp.path()), (std::vector<std::string>{".体检结果.json.12.tmp.toolong", ".体检结果.json.5.tmp",
                                                            ".体检结果.json.tmp", ".体检结果.json.x.tmp",
                                                            ".别的.json.1.tmp", "体检结果.json"}));
  remove_stale_temporaries(temp.path() / "missing", {"体检结果.json"});  // nothing to do, no failure
}

// SIGINT or SIGTERM while temporary files exist removes them, and the
// process still ends by the signal.
TEST(RemoveTemporariesOnInterrupt, ASignalRemovesTheFilesBeingWritten) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    testing::TempDir temp;
    // The signal has to end a process, so a child takes it and the test process looks on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Called before any temporary is made, so the signal finds it in force.
      remove_temporaries_on_interrupt();
      const fs::path kept = create_temporary_beside(temp.path() / "a.xlsx", "x");
      const fs::path done = create_temporary_beside(temp.path() / "b.xlsx", "x");
      // Once renamed, this file is no longer temporary: b.xlsx must outlive the signal, while the
      // temporaries for a.xlsx and c.json go.
      replace_file(done, temp.path() / "b.xlsx", "x");
      stream_file_replacing(temp.path() / "c.json", [&](std::ostream& out) {
        out << "half";
        std::raise(signal_number);
      }, "x");
      (void)kept;
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that the signal does not end reaches _exit(0), which runs no destructors of objects
    // copied from the parent, and this check then fails.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(entries(temp.path()), std::vector<std::string>{"b.xlsx"});
  }
}

}  // namespace
}  // namespace varnel::platform
