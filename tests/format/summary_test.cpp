/*
 * Pins the figures shown to the user: thousands separators, percentages rounded half to even, the
 * progress percentage and the one-line summary of a scan. The helpers are tested alone first, then
 * result_summary is tested with results whose counts make rounding and grouping visible in the
 * finished sentence.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "varnel/format/numbers.hpp"
#include "varnel/format/summary.hpp"

namespace varnel {
namespace {

TEST(Separators, GroupsOfThree) {
  EXPECT_EQ(with_separators(0), "0");
  EXPECT_EQ(with_separators(999), "999");
  EXPECT_EQ(with_separators(1234567), "1,234,567");
  EXPECT_EQ(with_separators(-1234), "-1,234");
  // The lowest 64-bit value has no positive counterpart, so simply negating it before grouping the
  // digits would overflow.
  EXPECT_EQ(with_separators(std::numeric_limits<std::int64_t>::min()),
            "-9,223,372,036,854,775,808");
}

TEST(PercentHalfEven, RoundsOnlyExactHalvesToTheEvenNeighbour) {
  // The exact halves fall on both sides: 12.5 goes down and 37.5 goes up, where rounding half up
  // would give 13 for the first. 0 of 0 must give 0 rather than divide by zero.
  const struct { std::int64_t part, whole, expected; } cases[] = {
      {1, 8, 12},    // 12.5 → 12
      {3, 8, 38},    // 37.5 → 38
      {5, 200, 2},   // 2.5 → 2
      {7, 200, 4},   // 3.5 → 4
      {1, 3, 33},    // 33.33… → 33
      {2, 3, 67},    // 66.67… → 67
      {1, 1000, 0},  // 0.1 → 0
      {0, 5, 0},     {5, 5, 100},  {0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(percent_half_even(c.part, c.whole), c.expected) << c.part << " of " << c.whole;
}

TEST(ProgressPercent, MatchesTheWindow) {
  // With a total, the values fit 5 plus 80 × done / total, cut to a whole number: 1 of 3 gives 5 +
  // 26 = 31. A total of zero has its own value, 10.
  EXPECT_EQ(progress_percent(0, 0), 10);
  EXPECT_EQ(progress_percent(0, 7), 5);
  EXPECT_EQ(progress_percent(1, 3), 31);
  EXPECT_EQ(progress_percent(7, 7), 85);
}

TEST(ResultSummary, RoundsHalvesToEven) {
  ScanResult result;
  for (int i = 0; i < 8; ++i) {
    FileRecord r;
    r.use_status = i < 1 ? "可直接使用" : "整理后使用";
    result.records.push_back(r);
  }
  // The plan named 待确认资料 is not counted as a knowledge base, so two plans are reported as one.
  result.knowledge_base_plans = {{"制度流程", "", 1, "", ""}, {"待确认资料", "", 7, "", ""}};
  // 1 × 100 / 8 = 12.5 → 12
  EXPECT_EQ(result_summary(result),
            "共检查 8 份资料   ·   可直接使用 12%   ·   需要处理 7 份   ·   建议规划 1 个知识库");
  EXPECT_EQ(result_summary(ScanResult{}),
            "共检查 0 份资料   ·   可直接使用 0%   ·   需要处理 0 份   ·   建议规划 0 个知识库");
}

TEST(ResultSummary, SeparatesThousandsOfFilesAndCountsOnlyNamedPlans) {
  ScanResult result;
  // The 1,233 records left at their defaults are not 可直接使用 and so count as needing work. One ready
  // file in 1,234 is about 0.08 percent and shows as 0%.
  result.records.resize(1234);
  result.records[0].use_status = "可直接使用";
  for (const char* name : {"制度流程", "产品资料", "待确认资料", "客户服务", "财务资料"})
    result.knowledge_base_plans.push_back({name, "", 1, "", ""});
  EXPECT_EQ(result_summary(result),
            "共检查 1,234 份资料   ·   可直接使用 0%   ·   需要处理 1,233 份   ·   建议规划 4 个知识库");
}

}  // namespace
}  // namespace varnel
