/*
 * Pins how output folder names are cleaned, written and read back. One test feeds raw names to
 * sanitize_folder_name, one sends OutputFolderName values through text() and then parse(), and the
 * last gives parse() hand-written texts, both acceptable and not. Together they fix the layout as
 * a prefix, a name, a time stamp and an optional counter, joined by underscores.
 */
#include "varnel/results/output_folder_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.hpp"

using varnel::results::OutputFolderName;
using varnel::results::sanitize_folder_name;

namespace {

using varnel::testing::repeat;

TEST(SanitizeFolderName, CleansNamesForEveryDesktop) {
  struct Case {
    std::string value, expected;
  };
  // Parentheses are needed: with braces, 70 and 'x' would become a two-character string, "Fx".
  const std::string seventy(70, 'x');
  // Names that end up empty become the fallback "企业", and results stop at 60 code points, which
  // for "企" is 180 bytes. The control-character literals are split because b and c are hex digits
  // and would otherwise be absorbed into the \x escapes before them.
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

// The cases cover a name holding an underscore, a name ending like a time stamp, a nine-digit
// counter and an empty name, which must come back empty rather than be refused.
TEST(OutputFolderName, ReadsBackWhatItWrites) {
  for (const OutputFolderName& name : {OutputFolderName{"资料 库", "20240501_093000", 1},
                                       OutputFolderName{"华东_华南", "20240501_093000", 2},
                                       OutputFolderName{"a_20240501_093000", "20250101_000000", 123456789},
                                       OutputFolderName{"", "20240501_093000", 1}}) {
    const auto parsed = OutputFolderName::parse(name.text());
    ASSERT_TRUE(parsed) << name.text();
    EXPECT_EQ(parsed->name, name.name);
    EXPECT_EQ(parsed->time_stamp, name.time_stamp);
    EXPECT_EQ(parsed->counter, name.counter);
  }
  // Counter 1 is left out of the text, while 3 is appended as "_3". The extra parentheses keep the
  // commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((OutputFolderName{"docs", "20240501_093000", 1}.text()), "Varnel结果_docs_20240501_093000");
  EXPECT_EQ((OutputFolderName{"docs", "20240501_093000", 3}.text()), "Varnel结果_docs_20240501_093000_3");
}

TEST(OutputFolderName, TellsItsNamesFromOthers) {
  struct Case {
    std::string text;
    std::optional<std::string> name, stamp;
    // Stays 1 for accepted texts without a counter suffix, the value parse() must report for them.
    long counter = 1;
  };
  // In the second case the trailing 33333333 has no six-digit part after it, so it is read as the
  // counter and the stamp is the pair before it. In the third, "007" reads as 7.
  for (const Case& c : {
           // A name that itself ends like a time stamp keeps it; the last stamp counts.
           Case{"Varnel结果_n_11111111_222222_33333333_444444", "n_11111111_222222", "33333333_444444"},
           Case{"Varnel结果_n_11111111_222222_33333333", "n", "11111111_222222", 33333333},
           Case{"Varnel结果_资料_20240501_093000_007", "资料", "20240501_093000", 7},
           Case{"Varnel结果_资料_20240501_093000_1234567890", std::nullopt, std::nullopt},  // counter too long
           Case{"Varnel结果_资料_20240501_093000_", std::nullopt, std::nullopt},
           Case{"Varnel结果_资料_20240501", std::nullopt, std::nullopt},
           Case{"Varnel结果_20240501_093000", std::nullopt, std::nullopt},  // no name part at all
           Case{"Varnel结果_资料_2024050a_093000", std::nullopt, std::nullopt},
           Case{"Varnel结果_资料_２０２４０５０１_093000", std::nullopt, std::nullopt},  // ASCII digits only
           Case{"Varnel结果_a\nb_20240501_093000", std::nullopt, std::nullopt},
           Case{"varnel结果_资料_20240501_093000", std::nullopt, std::nullopt},
           Case{"其他_资料_20240501_093000", std::nullopt, std::nullopt},
       }) {
    const auto parsed = OutputFolderName::parse(c.text);
    // Must come before the dereferences below: once both sides agree, a parsed value guarantees
    // that c.name is set, and rejected texts have nothing more to compare.
    ASSERT_EQ(parsed.has_value(), c.name.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->name, *c.name) << c.text;
    EXPECT_EQ(parsed->time_stamp, *c.stamp) << c.text;
    EXPECT_EQ(parsed->counter, c.counter) << c.text;
  }
}

}  // namespace
