/*
 * Feeds one made-up help description to the three renderers, for the usage, the terminal help and
 * the manual page, and compares the text they produce. The sample holds the awkward cases on
 * purpose: a leading dot, a backslash, a two-line option text and an option too wide for its
 * column.
 */
#include "varnel/format/help_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace varnel {
namespace {

constexpr std::array<std::string_view, 2> SYNOPSIS = {"tool [-x] FOLDER", "tool --help"};
// "--long-name VALUE", 17 characters, sets the column: two spaces before it and two after put the
// texts at column 21. The wider third option does not move it.
constexpr std::array<HelpOption, 3> OPTIONS = {{
    {"-x", "一行"},
    {"--long-name VALUE", "第一行\n第二行"},
    {"-o, --output-dir-too-long DIR", "挤在后面"},
}};
constexpr HelpText HELP = {"tool", "做一件事", SYNOPSIS, ".开头的说明\n带 \\ 的一行", OPTIONS, "退出状态：0", "other"};

TEST(HelpText, TwoColumnsUnderTheUsage) {
  // Six spaces match the display width of "用法: ", whose two Chinese characters take two columns
  // each, not its eight bytes.
  EXPECT_EQ(usage_text(HELP), "用法: tool [-x] FOLDER\n      tool --help\n");
  EXPECT_EQ(help_text(HELP),
            "用法: tool [-x] FOLDER\n"
            "      tool --help\n"
            "\n"
            ".开头的说明\n"
            "带 \\ 的一行\n"
            "\n"
            "  -x                 一行\n"
            "  --long-name VALUE  第一行\n"
            "                     第二行\n"
            "  -o, --output-dir-too-long DIR  挤在后面\n"
            "\n"
            "退出状态：0\n");
  // Without options and notes only the usage and the description.
  const HelpText bare{"tool", "", SYNOPSIS, "说明", {}, "", ""};
  EXPECT_EQ(help_text(bare), "用法: tool [-x] FOLDER\n      tool --help\n\n说明\n");
}

TEST(HelpText, ManualPageKeepsTheLinesAndEscapesForRoff) {
  const std::string page = manual_page(HELP, "1.2.3");
  EXPECT_TRUE(page.starts_with(".TH TOOL 1 \"\" \"Varnel 1.2.3\" \"Varnel\"\n.SH 名称\ntool \\- 做一件事\n")) << page;
  // A line that begins with a dot would be read as a request.
  EXPECT_NE(page.find("\n\\&.开头的说明\n.br\n带 \\e 的一行\n"), std::string::npos) << page;
  // Hyphens are escaped so that roff prints plain minus signs that can be copied into a shell.
  EXPECT_NE(page.find(".TP\n.B \\-\\-long\\-name VALUE\n第一行\n.br\n第二行\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".TP\n.B \\-o, \\-\\-output\\-dir\\-too\\-long DIR\n挤在后面\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".PP\n退出状态：0\n"), std::string::npos) << page;
  EXPECT_TRUE(page.ends_with(".SH 另见\n.BR other (1)\n")) << page;
  // An empty option list must drop the heading as well, not leave an empty section.
  EXPECT_EQ(manual_page({"tool", "x", SYNOPSIS, "说明", {}, "", ""}, "1").find(".SH 选项"), std::string::npos);
}

}  // namespace
}  // namespace varnel
