// The window's parts that need no display: sizes, names, drops, URIs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "gui/latin1_drop.hpp"
#include "support/test_support.hpp"
#include "varnel/gui/command_line.hpp"
#include "varnel/gui/drop_data.hpp"
#include "varnel/gui/output_folder.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/platform/desktop.hpp"

namespace fs = std::filesystem;
using namespace varnel::gui;

TEST(WindowCommandLine, TakesOneFolderOrAnswersHelpAndVersion) {
  using Action = WindowCommand::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> folder;
  };
  const std::vector<Case> cases = {
      {{}, Action::OPEN_WINDOW, std::nullopt},
      {{"/资料/制度"}, Action::OPEN_WINDOW, "/资料/制度"},
      {{"--", "-以横线开头"}, Action::OPEN_WINDOW, "-以横线开头"},
      {{"-"}, Action::OPEN_WINDOW, "-"},
      {{"--help"}, Action::SHOW_USAGE, std::nullopt},
      {{"/资料", "-h"}, Action::SHOW_USAGE, std::nullopt},
      {{"--version"}, Action::SHOW_VERSION, std::nullopt},
      {{"--json", "x.json"}, Action::USAGE_ERROR, std::nullopt},
      {{"/a", "/b"}, Action::USAGE_ERROR, std::nullopt},
  };
  for (const auto& [arguments, action, folder] : cases) {
    const WindowCommand command = parse_window_arguments(arguments);
    EXPECT_EQ(command.action, action) << ::testing::PrintToString(arguments);
    EXPECT_EQ(command.folder, folder) << ::testing::PrintToString(arguments);
    EXPECT_EQ(command.error.empty(), action != Action::USAGE_ERROR);
  }
  EXPECT_EQ(parse_window_arguments(std::vector<std::string>{"--json"}).error, "未知选项 --json");
}

TEST(WindowGeometry, FittedHeightKeepsTheMinimumAndRoomForTheTaskBar) {
  struct Case {
    int desired, screen, expected;
  };
  for (const Case& c : {Case{860, 1080, 860}, Case{860, 768, 678}, Case{860, 700, 660}, Case{500, 2000, 660},
                        Case{860, 950, 860}, Case{860, 949, 859}}) {
    EXPECT_EQ(fitted_window_height(c.desired, c.screen), c.expected) << c.desired << " on " << c.screen;
  }
}

TEST(WindowGeometry, ScrollBarNeedsMoreThanTwoPixelsOfOverflow) {
  EXPECT_FALSE(scrollbar_needed(602, 600));
  EXPECT_TRUE(scrollbar_needed(603, 600));
  EXPECT_FALSE(scrollbar_needed(100, 600));
}

TEST(WindowGeometry, WheelScrollsThreeUnitsWhateverTheDelta) {
  struct Case {
    int delta, units;
  };
  for (const Case& c : {Case{120, -3}, Case{1, -3}, Case{-1, 3}, Case{-360, 3}, Case{0, 0}})
    EXPECT_EQ(wheel_scroll_units(c.delta), c.units) << c.delta;
}

namespace {
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
}  // namespace

TEST(SanitizeFolderName, CleansNamesForEveryDesktop) {
  struct Case {
    std::string value, expected;
  };
  const std::string seventy(70, 'x');
  for (const Case& c : {
           Case{"A/B:C", "A_B_C"},
           Case{"<>:\"/\\|?*", "_________"},
           Case{"  华东公司  ", "华东公司"},
           Case{"公司. . ", "公司"},
           Case{"公司 .\t", "公司"},  // blanks at both ends go first, then dots and spaces
           Case{"...", "企业"},
           Case{"   ", "企业"},
           Case{"", "企业"},
           Case{"a\x01" "b\x1f" "c\x7f", "a_b_c\x7f"},
           Case{seventy, std::string(60, 'x')},
           Case{repeat("企", 70), repeat("企", 60)},  // code points, not bytes
       }) {
    EXPECT_EQ(sanitize_folder_name(c.value), c.expected) << c.value;
  }
}

class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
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

TEST_F(OutputFolder, IsNamedAfterTheFolderOrCompanyBesideTheScannedFolder) {
  const fs::path source = temp_.mkdir("资料 库");
  EXPECT_EQ(build_output_folder(source, std::nullopt, NOW), temp_.path() / "Varnel结果_资料 库_20240501_093000");
  EXPECT_EQ(build_output_folder(source, std::string(), NOW), temp_.path() / "Varnel结果_资料 库_20240501_093000");
  EXPECT_EQ(build_output_folder(source, std::string("华东/华南"), NOW),
            temp_.path() / "Varnel结果_华东_华南_20240501_093000");
  // Typed blanks are a name that cleans to the fallback, not an absent name.
  EXPECT_EQ(build_output_folder(source, std::string("   "), NOW), temp_.path() / "Varnel结果_企业_20240501_093000");
  EXPECT_EQ(build_output_folder(source / "", std::nullopt, NOW),
            temp_.path() / "Varnel结果_资料 库_20240501_093000");
}

TEST_F(OutputFolder, TakenNamesGetTheNextCounter) {
  const fs::path source = temp_.mkdir("docs");
  const fs::path first = build_output_folder(source, std::nullopt, NOW);
  fs::create_directory(first);
  const fs::path second = build_output_folder(source, std::nullopt, NOW);
  EXPECT_EQ(second.filename(), "Varnel结果_docs_20240501_093000_2");
  // A file or a dangling link takes a name just as a folder does.
  temp_.write(second.filename(), "x");
  fs::create_symlink(temp_.path() / "nowhere", temp_.path() / "Varnel结果_docs_20240501_093000_3");
  EXPECT_EQ(build_output_folder(source, std::nullopt, NOW).filename(), "Varnel结果_docs_20240501_093000_4");
}

TEST_F(OutputFolder, ARootIsItsOwnParentAndHasNoName) {
  EXPECT_EQ(build_output_folder("/", std::nullopt, NOW), fs::path("/Varnel结果_企业_20240501_093000"));
  EXPECT_EQ(build_output_folder("/", std::string("华东"), NOW), fs::path("/Varnel结果_华东_20240501_093000"));
}

TEST(DroppedPath, LatinOneDecodedUtf8IsRepaired) {
  // "/d/子 目录" as tkdnd hands over a percent-decoded name on X11.
  const std::string mangled = as_latin1_characters("/d/子 目录");
  struct Case {
    std::string item, expected;
  };
  for (const Case& c : {Case{mangled, "/d/子 目录"}, Case{"/d/子 目录", "/d/子 目录"}, Case{"/d/plain", "/d/plain"},
                        Case{"/d/caf\u00e9", "/d/caf\u00e9"},  // one Latin-1 letter is not UTF-8 bytes
                        Case{"", ""}}) {
    EXPECT_EQ(repair_dropped_path(c.item), c.expected) << c.item;
  }
}

TEST(FileUri, PercentEncodesEverythingButUnreservedCharacters) {
  struct Case {
    std::string path, uri;
  };
  for (const Case& c : {Case{"/tmp/report.html", "file:///tmp/report.html"},
                        Case{"/tmp/a b/子.html", "file:///tmp/a%20b/%E5%AD%90.html"},
                        Case{"/tmp/#1 100%?.html", "file:///tmp/%231%20100%25%3F.html"},
                        Case{"/tmp/x-y_z.~v", "file:///tmp/x-y_z.~v"}}) {
    EXPECT_EQ(varnel::platform::file_uri(c.path), c.uri);
  }
}
