/*
 * Checks how the output folder of a check-up is named, created and, when that is impossible,
 * refused. A name is made of a prefix, the company or folder name and a local time stamp, with a
 * counter added when it is taken. The fixture fixes the time zone and the tests pass one fixed
 * moment, so expected names can be written out and repeated calls collide on purpose. The last
 * test covers the probe that asks beforehand whether a parent accepts a new folder.
 */
#include "varnel/checkup/output_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/platform/new_folder.hpp"

namespace fs = std::filesystem;
using varnel::checkup::build_output_folder;

namespace {

using varnel::testing::repeat;

// The time zone belongs to the whole process, so each test sets it and puts the former one back.
class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer from getenv. An
    // unset variable is kept apart from an empty one, so that TearDown can restore either.
    saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    // POSIX zone strings count westward, so CST-8 lies eight hours ahead of UTC: 01:30 UTC becomes
    // 093000 in the stamp.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_zone_)
      setenv("TZ", saved_zone_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // 2024-05-01 09:30:00 at UTC+8.
  static constexpr std::time_t NOW = 1714527000;
  varnel::testing::TempDir temp_;
  std::optional<std::string> saved_zone_;
};

TEST_F(OutputFolder, IsNamedAfterTheFolderOrCompanyBesideTheScannedFolderAndCreated) {
  const fs::path source = temp_.mkdir("资料 库");
  struct Case {
    fs::path source;
    std::optional<std::string> company;
    std::string expected;
  };
  // The cases share one parent and one moment, so their order matters. An empty company falls back
  // to the folder name, which the first case has taken, and gets _2; the source with a trailing
  // slash gives that name again and gets _3.
  for (const Case& c : {
           Case{source, std::nullopt, "Varnel结果_资料 库_20240501_093000"},
           Case{source, std::string(), "Varnel结果_资料 库_20240501_093000_2"},
           Case{source, std::string("华东/华南"), "Varnel结果_华东_华南_20240501_093000"},
           // Typed blanks are a name that cleans to the fallback, not an absent name.
           Case{source, std::string("   "), "Varnel结果_企业_20240501_093000"},
           Case{source / "", std::nullopt, "Varnel结果_资料 库_20240501_093000_3"},
       }) {
    const fs::path made = build_output_folder(c.source, c.company, NOW);
    EXPECT_EQ(made, temp_.path() / c.expected);
    EXPECT_TRUE(fs::is_directory(made)) << made;
  }
}

TEST_F(OutputFolder, TakenNamesGetTheNextCounter) {
  const fs::path source = temp_.mkdir("docs");
  EXPECT_EQ(build_output_folder(source, std::nullopt, NOW).filename(), "Varnel结果_docs_20240501_093000");
  EXPECT_EQ(build_output_folder(source, std::nullopt, NOW).filename(), "Varnel结果_docs_20240501_093000_2");
  // A file or a dangling link takes a name just as a folder does.
  temp_.write("Varnel结果_docs_20240501_093000_3", "x");
  // The link has no target, so a test that follows links would call this name free.
  fs::create_symlink(temp_.path() / "nowhere", temp_.path() / "Varnel结果_docs_20240501_093000_4");
  EXPECT_EQ(build_output_folder(source, std::nullopt, NOW).filename(), "Varnel结果_docs_20240501_093000_5");
  // No folder was created through the link either.
  EXPECT_FALSE(fs::exists(temp_.path() / "nowhere"));
}

TEST_F(OutputFolder, CheckUpsInTheSameSecondNeverShareAFolder) {
  const fs::path source = temp_.mkdir("docs");
  constexpr int CHECK_UPS = 16;
  // Sized beforehand, so each thread writes only its own element and no lock is needed.
  std::vector<fs::path> made(CHECK_UPS);
  {
    // The jthreads join when this block ends, so every path is written before the set reads them.
    std::vector<std::jthread> threads;
    for (int i = 0; i < CHECK_UPS; ++i)
      threads.emplace_back([&, i] { made[static_cast<std::size_t>(i)] = build_output_folder(source, std::nullopt, NOW); });
  }
  EXPECT_EQ(std::set<fs::path>(made.begin(), made.end()).size(), static_cast<std::size_t>(CHECK_UPS));
}

TEST_F(OutputFolder, ALongNameLosesWholeCharactersUntilItFits) {
  const fs::path source = temp_.mkdir("docs");
  // 60 characters of four bytes: 269 bytes with the prefix and the stamp.
  const std::string company = repeat("\U0001F600", 60);
  // The prefix takes 13 bytes and the stamp 16, which leaves 226 of 255. 56 characters of four
  // bytes fill 224 of them; a 57th would need 228.
  const fs::path first = build_output_folder(source, company, NOW);
  EXPECT_EQ(first.filename().string(), "Varnel结果_" + repeat("\U0001F600", 56) + "_20240501_093000");
  EXPECT_LE(first.filename().string().size(), varnel::platform::MAX_NAME_UNITS);
  // "_2" still fits beside 56 of them (255 bytes); "_10" takes one more away.
  EXPECT_EQ(build_output_folder(source, company, NOW).filename().string(),
            "Varnel结果_" + repeat("\U0001F600", 56) + "_20240501_093000_2");
  // Takes _3 to _9, so the next call is the first with a counter of two digits.
  for (int counter = 3; counter < 10; ++counter) build_output_folder(source, company, NOW);
  EXPECT_EQ(build_output_folder(source, company, NOW).filename().string(),
            "Varnel结果_" + repeat("\U0001F600", 55) + "_20240501_093000_10");
  // Dots and blanks that a cut leaves at the end go too.
  const std::string spaced = repeat("\U0001F600", 56) + " " + repeat("\U0001F600", 3);
  // The new parent has no taken names, so no counter appears. 56 characters and the blank take 225
  // of the 226 bytes left, so the cut falls right after the blank, which is then dropped.
  EXPECT_EQ(build_output_folder(temp_.mkdir("other/docs"), spaced, NOW).filename().string(),
            "Varnel结果_" + repeat("\U0001F600", 56) + "_20240501_093000");
}

TEST_F(OutputFolder, GivesUpAfterABoundedNumberOfTakenNames) {
  const fs::path source = temp_.mkdir("docs");
  temp_.write("Varnel结果_docs_20240501_093000", "");
  // The name without a counter is the first try, so the counters from 2 up to the limit use up all
  // the others.
  for (int counter = 2; counter <= varnel::checkup::MAX_OUTPUT_FOLDER_TRIES; ++counter)
    temp_.write("Varnel结果_docs_20240501_093000_" + std::to_string(counter), "");
  try {
    build_output_folder(source, std::nullopt, NOW);
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("无法创建输出文件夹：" + temp_.path().string())) << error.what();
  }
}

TEST_F(OutputFolder, ARootIsItsOwnParentAndHasNoName) {
  // Needs the real root folder, where ordinary users usually may not write.
  if (::access("/", W_OK) != 0) GTEST_SKIP() << "the root folder takes no new folder here";
  const fs::path made = build_output_folder("/", std::string("华东"), NOW);
  EXPECT_EQ(made.parent_path(), fs::path("/"));
  // Only the start is compared, as a folder already there would add a counter.
  EXPECT_TRUE(made.filename().string().starts_with("Varnel结果_华东_20240501_093000")) << made;
  // The temporary directory does not cover the root, so the test removes its folders itself.
  fs::remove(made);
  const fs::path unnamed = build_output_folder("/", std::nullopt, NOW);
  EXPECT_TRUE(unnamed.filename().string().starts_with("Varnel结果_企业_20240501_093000")) << unnamed;
  fs::remove(unnamed);
}

TEST_F(OutputFolder, AParentThatRefusesTheFolderGivesTheSystemsMessage) {
  const fs::path source = temp_.mkdir("docs");
  temp_.write("file", "x");
  try {
    // The parent is a regular file. This failure keeps the system's error code, unlike the plain
    // message given once all names are taken.
    build_output_folder(temp_.path() / "file" / "docs", std::nullopt, NOW);
    FAIL() << "no failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
    EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
  }
}

// The check before a scan: a parent that takes a folder is left as it was;
// one that does not says why, as creating the output folder would.
TEST_F(OutputFolder, TheParentIsProbedWithoutATrace) {
  using varnel::checkup::folder_creation_refused;
  using varnel::checkup::output_parent;
  const fs::path source = temp_.mkdir("资料");
  temp_.write("file", "x");
  EXPECT_EQ(output_parent(source), temp_.path());
  // The plain parent_path of a path ending in a slash is the folder itself, which would put the
  // output inside the scanned folder.
  EXPECT_EQ(output_parent(source / ""), temp_.path());
  EXPECT_EQ(output_parent("/"), fs::path("/"));
  EXPECT_FALSE(folder_creation_refused(temp_.path()));
  // Only 资料 and file remain, so the probe removed what it created.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 2);
  EXPECT_EQ(folder_creation_refused(temp_.path() / "file"), std::errc::not_a_directory);
  EXPECT_EQ(folder_creation_refused(temp_.path() / "没有"), std::errc::no_such_file_or_directory);
  // Another check-up's probe of the same moment holds the first name.
  fs::create_directory(temp_.path() / ".varnel-write-check-0");
  EXPECT_FALSE(folder_creation_refused(temp_.path()));
  // The third entry is the folder made above: the probe went past the taken name and did not
  // delete it.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 3);
}

}  // namespace
