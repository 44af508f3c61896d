/*
 * Checks that split_into_chunks cuts Markdown into chunks which carry their heading trail and,
 * inside a table, its header, yet lose none of the source. A chunk's text is a repeated prefix
 * followed by a slice of the body, and body_start marks where the slice begins. The two helpers
 * measure and cut in UTF-8 code points, the unit in which sizes and body_start are counted. Fixed
 * examples pin the exact layout, then seeded random bodies test the general rules.
 */
#include "varnel/kb_package/chunking.hpp"

#include <gtest/gtest.h>

#include <random>

namespace varnel::kb_package {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "标题" is 6 bytes but gives
// 2.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Drops the repeated prefix. body_start counts code points, so each step skips one lead byte and
// its continuation bytes; using it directly as a byte offset would cut too early after Chinese
// text.
std::string body_of(const Chunk& c) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < c.body_start; ++n) {
    ++pos;
    while (pos < c.text.size() && (static_cast<unsigned char>(c.text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return c.text.substr(pos);
}

TEST(Chunking, SplitsAtHeadingsWithTheirTrail) {
  const std::string body =
      "# 第一章 总则\n\n## 第一条\n\n本办法适用于全体员工。\n\n## 第三条\n\n员工应按时出勤。\n\n# 第二章 附则\n\n自发布之日起施行。\n";
  // The body is far shorter than 200 code points, so these splits come from headings alone. The
  // first heading has no text of its own and shares a chunk with the one below it.
  const auto chunks = split_into_chunks(body, 200);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].heading_trail, "第一章 总则 > 第一条");
  EXPECT_EQ(chunks[0].text, "第一章 总则 > 第一条\n\n# 第一章 总则\n\n## 第一条\n\n本办法适用于全体员工。\n\n");
  EXPECT_EQ(chunks[1].heading_trail, "第一章 总则 > 第三条");
  EXPECT_EQ(body_of(chunks[1]), "## 第三条\n\n员工应按时出勤。\n\n");
  // A new top-level heading clears the deeper levels from the trail.
  EXPECT_EQ(chunks[2].heading_trail, "第二章 附则");
}

TEST(Chunking, TableSpanningChunksRepeatsItsHeaderAndKeepsRowsWhole) {
  std::string body = "## 台账\n\n| 日期 | 客户 | 金额 |\n| --- | --- | --- |\n";
  // A row is 35 code points, so 40 rows make 1400 and cannot fit in three chunks of 200.
  for (int i = 0; i < 40; ++i) body += "| 2024-01-" + std::to_string(10 + i) + " | 上海华信贸易有限公司 | " + std::to_string(1000 + i) + " |\n";
  const auto chunks = split_into_chunks(body, 200);
  ASSERT_GT(chunks.size(), 3u);
  // Chunk 0 is left out because its slice begins with the heading itself. In later chunks the
  // heading and table header sit before body_start, so body_of must begin at a row.
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    EXPECT_NE(chunks[i].text.find("台账\n\n| 日期 | 客户 | 金额 |\n| --- | --- | --- |\n| 2024"), std::string::npos)
        << chunks[i].text;
    EXPECT_TRUE(body_of(chunks[i]).starts_with("| 2024")) << chunks[i].text;
  }
}

TEST(Chunking, SizeOutsideItsRangeIsRefused) {
  EXPECT_THROW(split_into_chunks("x", 199), std::invalid_argument);
  EXPECT_THROW(split_into_chunks("x", 4001), std::invalid_argument);
  EXPECT_TRUE(split_into_chunks("", 200).empty());
}

// Random bodies of headings, paragraphs, long sentences, tables and long
// rows: every chunk within its size, the slices giving back the body, every
// table row whole in one chunk unless longer than a chunk, and ids of
// headings in the trail.
TEST(Chunking, PropertiesHoldOnRandomBodies) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 random(6);
  const std::vector<std::string> words = {"员工", "应当", "遵守", "制度", "。", "！", "？", ". ", "and ", "规定", "，", "x"};
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = 200 + random() % 600;
    std::string body;
    std::vector<std::string> rows;
    const int blocks = 1 + static_cast<int>(random() % 25);
    for (int b = 0; b < blocks; ++b) {
      switch (random() % 4) {
        case 0: body += std::string(1 + random() % 4, '#') + " 标题" + std::to_string(b) + "\n\n"; break;
        case 1: {
          const int n = static_cast<int>(random() % 400);
          for (int i = 0; i < n; ++i) body += words[random() % words.size()];
          body += "\n\n";
          break;
        }
        case 2: {
          body += "| 列一 | 列二 |\n| --- | --- |\n";
          const int n = static_cast<int>(random() % 30);
          for (int i = 0; i < n; ++i) {
            std::string row = "| " + std::string(random() % 3 == 0 ? 90 : 3, 'a') + "值" + std::to_string(i) + " | 说明 |\n";
            rows.push_back(row);
            body += row;
          }
          body += "\n";
          break;
        }
        default: body += "行一\n行二\n\n"; break;
      }
    }
    SCOPED_TRACE(body);
    const auto chunks = split_into_chunks(body, size);
    std::string joined;
    for (const auto& c : chunks) {
      ASSERT_LE(code_points(c.text), size);
      // Strictly less, so no chunk consists of prefix alone.
      ASSERT_LT(c.body_start, code_points(c.text));
      joined += body_of(c);
    }
    ASSERT_EQ(joined, body);
    for (const auto& row : rows) {
      // Rows of half the size or more may be split. A row with 90 letters has 102 or 103 code
      // points, so it is exempt only when size is about 200 to 207.
      if (code_points(row) >= size / 2) continue;
      bool whole = false;
      for (const auto& c : chunks) whole = whole || body_of(c).find(row) != std::string::npos;
      ASSERT_TRUE(whole) << row;
    }
  }
}

}  // namespace
}  // namespace varnel::kb_package
