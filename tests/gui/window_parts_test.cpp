// The window's parts that need no display: sizes, drops, URIs.
#include <gtest/gtest.h>


#include "gui/latin1_drop.hpp"
#include "support/test_support.hpp"
#include "varnel/gui/command_line.hpp"
#include "varnel/gui/drop_data.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/gui/window_scale.hpp"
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
  // After "--" a leading dash no longer marks an option, and a lone "-" counts as a folder. Help
  // wins even when a folder comes before it, and that folder is then dropped.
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
    // The error text is filled in exactly when the action is USAGE_ERROR.
    EXPECT_EQ(command.error.empty(), action != Action::USAGE_ERROR);
  }
  EXPECT_EQ(parse_window_arguments(std::vector<std::string>{"--json"}).error, "未知选项 --json");
}

TEST(WindowGeometry, FittedHeightKeepsTheMinimumAndRoomForTheTaskBar) {
  struct Case {
    int desired, screen, expected;
  };
  // The height is the desired one, capped at the screen less 90 and then raised to at least 660.
  // On 768 that gives 678; on 700 the cap of 610 loses to the minimum. 950 and 949 sit on either
  // side of the point where the cap starts to bite.
  for (const Case& c : {Case{860, 1080, 860}, Case{860, 768, 678}, Case{860, 700, 660}, Case{500, 2000, 660},
                        Case{860, 950, 860}, Case{860, 949, 859}}) {
    EXPECT_EQ(fitted_window_height(c.desired, c.screen), c.expected) << c.desired << " on " << c.screen;
  }
}

// Windows' steps exactly; a display whose density is only roughly known
// (an X server's 93 or 100 dpi, macOS's 72) keeps the layout as written.
TEST(WindowGeometry, LayoutScaleIsTheDensityInQuarterStepsNeverBelowOne) {
  struct Case {
    double dots_per_inch, scale;
  };
  // 110 / 96 is about 1.15, nearer to 1.25 than to 1; 72 / 96 is 0.75 and is raised to 1. A
  // density of 0 also gives 1.
  for (const Case& c : {Case{96, 1}, Case{120, 1.25}, Case{144, 1.5}, Case{168, 1.75}, Case{192, 2}, Case{288, 3},
                        Case{100.04, 1}, Case{93, 1}, Case{72, 1}, Case{110, 1.25}, Case{0, 1}}) {
    // Dividing by 72 turns dots per inch into pixels per point, the unit of Tk's scaling. Quarter
    // steps are exact in binary, so comparing doubles for equality works here.
    EXPECT_EQ(layout_scale(c.dots_per_inch / 72.0), c.scale) << c.dots_per_inch;
  }
  // 42 × 1.25 is 52.5, which rounds up.
  EXPECT_EQ(scaled(42, 1.25), 53);
  EXPECT_EQ(scaled(900, 1.5), 1350);
  // At 144 dpi on a 1080 screen the minimum, 990, wins over 1080 − 135.
  EXPECT_EQ(fitted_window_height(860, 1080, 1.5), 990);
  // Here the scaled desired height, 860 × 1.5 = 1290, fits under the cap of 1440 − 135 = 1305.
  EXPECT_EQ(fitted_window_height(860, 1440, 1.5), 1290);
}

TEST(WindowGeometry, ScrollBarNeedsMoreThanTwoPixelsOfOverflow) {
  EXPECT_FALSE(scrollbar_needed(602, 600));
  EXPECT_TRUE(scrollbar_needed(603, 600));
  EXPECT_FALSE(scrollbar_needed(100, 600));
}

// Only the sign of the delta counts, and it is reversed: a positive delta scrolls up, which Tk
// expresses as negative units.
TEST(WindowGeometry, WheelScrollsThreeUnitsWhateverTheDelta) {
  struct Case {
    int delta, units;
  };
  for (const Case& c : {Case{120, -3}, Case{1, -3}, Case{-1, 3}, Case{-360, 3}, Case{0, 0}})
    EXPECT_EQ(wheel_scroll_units(c.delta), c.units) << c.delta;
}

TEST(DroppedPath, LatinOneDecodedUtf8IsRepaired) {
  // "/d/子 目录" as tkdnd hands over a percent-decoded name on X11.
  const std::string mangled = as_latin1_characters("/d/子 目录");
  struct Case {
    std::string item, expected;
  };
  // 子 is the bytes E5 AD 90 and arrives as three characters, which the repair joins again. A name
  // that is already right must come back unchanged, since not every drop is mangled.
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
  // Encoding works on UTF-8 bytes, so 子 becomes three escapes, while slashes stay as separators. A
  // literal % becomes %25, and # and ? are escaped because they would otherwise begin a fragment
  // or a query.
  for (const Case& c : {Case{"/tmp/report.html", "file:///tmp/report.html"},
                        Case{"/tmp/a b/子.html", "file:///tmp/a%20b/%E5%AD%90.html"},
                        Case{"/tmp/#1 100%?.html", "file:///tmp/%231%20100%25%3F.html"},
                        Case{"/tmp/x-y_z.~v", "file:///tmp/x-y_z.~v"}}) {
    EXPECT_EQ(varnel::platform::file_uri(c.path), c.uri);
  }
}
