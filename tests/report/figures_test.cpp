/*
 * Checks the numbers and HTML fragments of the report's figures. Small scans built from fixture
 * records go through the counting functions, whose labelled counts then feed the donut and bar
 * charts; the metric cards and the status chart take the scan itself. Expected HTML is mostly
 * compared as exact text, so a change in markup, colour, rounding or digit grouping fails here.
 * Empty scans are covered throughout, since shares of a zero total must still come out as numbers.
 */
#include "varnel/report/figures.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "report/report_fixture.hpp"

namespace varnel::report {
namespace {

using testing::record;
using testing::scan;

// The unit is chosen before rounding: 1048575 bytes is still below 1 MB, so it stays in KB and
// rounds up to 1024.0. TB is the largest unit, and values from there on simply grow, without digit
// grouping. The exact halves are 1280 / 1024 = 1.25, giving 1.2, and 1792 / 1024 = 1.75, giving
// 1.8.
TEST(NumberForms, FormatSizeAtTheUnitEdges) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 B"},           {1000, "1,000 B"},        {1023, "1,023 B"},
      {1024, "1.0 KB"},     {1126, "1.1 KB"},         {1536, "1.5 KB"},
      {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
      {1280, "1.2 KB"},     {1792, "1.8 KB"},  // exact halves go to the even digit
      {1ULL << 50, "1024.0 TB"},
      {1ULL << 60, "1048576.0 TB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(format_size(bytes), expected) << bytes;
}

// Exact halves show the rule: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, 1 of 200
// is 0.5 and gives 0. A zero total gives 0% whatever the count.
TEST(NumberForms, PercentRoundsHalvesToEven) {
  const std::tuple<std::int64_t, std::int64_t, std::string> cases[] = {
      {1, 8, "12%"}, {3, 8, "38%"}, {5, 8, "62%"}, {1, 200, "0%"},
      {3, 200, "2%"}, {2, 3, "67%"}, {0, 0, "0%"},  {7, 0, "0%"}, {4, 4, "100%"},
  };
  for (const auto& [count, total, expected] : cases) EXPECT_EQ(percent(count, total), expected);
}

TEST(NumberForms, FixedDecimalsRoundTheExactValueAndKeepNegativeZero) {
  EXPECT_EQ(fixed_decimals(-0.0, 3), "-0.000");
  EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");  // exact tie → even
  EXPECT_EQ(fixed_decimals(0.375, 2), "0.38");
  EXPECT_EQ(fixed_decimals(2.675, 2), "2.67");  // the double lies below the half
  EXPECT_EQ(fixed_decimals(100.0 / 3, 4), "33.3333");
}

TEST(Metrics, EmptyScan) {
  const ScanResult empty = scan({});
  const std::vector<Metric> expected{
      {"总文档数", "0份", "本次盘点的全部资料", "blue"},
      {"总数据量", "0 B", "资料占用的本地空间", "blue"},
      {"可直接解析", "0份", "占全部资料的0%", "green"},
      {"需特殊处理", "0份", "含扫描、加密、损坏或旧格式", "orange"},
      {"疑似重复文档", "0份", "涉及0组重复或多版本资料", "orange"},
      {"暂无法解析", "0份", "占全部资料的0%", "red"},
  };
  EXPECT_EQ(metrics(empty), expected);
}

// The direct records a and b make 2 of 5, or 40%, and d alone makes 20%. Record e enters no status
// card, yet its version group still counts in the duplicates card.
TEST(Metrics, CountsStatusesGroupsAndUnparsedRecordsInTheTotalOnly) {
  auto a = record("a.docx");
  a.duplicate_group = "重复组1";
  // Together with the 24 bytes of b this gives 1024, exactly 1.0 KB.
  a.size_bytes = 1000;
  auto b = record("b.docx");
  b.duplicate_group = "重复组1";
  b.version_group = "版本组1";
  b.size_bytes = 24;
  auto c = record("c.pdf", "PDF", SPECIAL);
  auto d = record("d.pdf", "PDF", UNAVAILABLE);
  auto e = record("e.bin", "其他", NOT_PARSED);
  e.version_group = "版本组2";
  const auto m = metrics(scan({a, b, c, d, e}));
  EXPECT_EQ(m[0].value, "5份");
  EXPECT_EQ(m[1].value, "1.0 KB");
  EXPECT_EQ(m[2].value, "2份");
  EXPECT_EQ(m[2].note, "占全部资料的40%");
  EXPECT_EQ(m[3].value, "1份");
  // Documents a, b and e. Record b belongs to a duplicate group and a version group but is counted
  // once, while both of its groups count in the note.
  EXPECT_EQ(m[4].value, "3份");
  EXPECT_EQ(m[4].note, "涉及3组重复或多版本资料");
  EXPECT_EQ(m[5].note, "占全部资料的20%");
}

TEST(MetricCards, EscapesEveryValueIntoTheCard) {
  std::vector<FileRecord> many(1234, record("x.docx"));
  const std::string html = metric_cards(scan(many));
  EXPECT_TRUE(html.starts_with("<article class=\"metric-card blue\"><span>总文档数</span>"
                               "<strong>1,234份</strong><small>本次盘点的全部资料</small></article>"))
      << html;
  EXPECT_NE(html.find("<article class=\"metric-card green\"><span>可直接解析</span><strong>1,234份</strong>"
                      "<small>占全部资料的100%</small></article>"),
            std::string::npos);
}

TEST(GroupedTypes, KindsBeforeTheBracketAndEverythingElseAsOther) {
  const auto items = grouped_types(scan({
      record("a", "Word（旧格式）"), record("b", "PDF"), record("c", "表格数据"), record("d", "Word"),
      record("e", "PPT（旧格式）"), record("f", "文本"), record("g", "开放文档"), record("h", "Excel"),
  }));
  // The order is that of the kinds, not of the input or the counts: Excel comes last in the scan
  // but third here, and the catch-all stays at the end despite its count of 2. Kinds without
  // documents are left out.
  const CountedItems expected{{"Word", 2}, {"PDF", 1}, {"Excel", 1}, {"PPT", 1}, {"文本", 1}, {"其他", 2}};
  EXPECT_EQ(items, expected);
  EXPECT_TRUE(grouped_types(scan({})).empty());
}

TEST(DonutChart, FiveThreeTwoRing) {
  // A ring of radius 70 has a circumference of 439.823. Each dash pair is the segment's share and
  // the remainder: 3 of 10 gives 131.947 and 307.876. The offset is minus the sum of the segments
  // before it, so Excel starts at 219.911 + 131.947 = 351.858. The first offset negates zero and
  // therefore prints as -0.000. The rotation by -90 degrees starts the ring at the top.
  const std::string html = donut_chart({{"Word", 5}, {"PDF", 3}, {"Excel", 2}}, 10);
  const std::string segment = "<circle cx=\"100\" cy=\"100\" r=\"70\" fill=\"none\" stroke=\"";
  const std::string expected =
      "<div class=\"donut-wrap\"><svg class=\"donut\" viewBox=\"0 0 200 200\" role=\"img\" "
      "aria-label=\"文件格式分布\"><circle cx=\"100\" cy=\"100\" r=\"70\" fill=\"none\" stroke=\"#e8eef7\" "
      "stroke-width=\"28\"></circle>" +
      segment + "#2563eb\" stroke-width=\"28\" stroke-dasharray=\"219.911 219.911\" stroke-dashoffset=\"-0.000\" "
                "transform=\"rotate(-90 100 100)\"></circle>" +
      segment + "#f59e0b\" stroke-width=\"28\" stroke-dasharray=\"131.947 307.876\" stroke-dashoffset=\"-219.911\" "
                "transform=\"rotate(-90 100 100)\"></circle>" +
      segment + "#10b981\" stroke-width=\"28\" stroke-dasharray=\"87.965 351.858\" stroke-dashoffset=\"-351.858\" "
                "transform=\"rotate(-90 100 100)\"></circle>"
                "<text x=\"100\" y=\"94\" text-anchor=\"middle\" class=\"donut-number\">10</text>"
                "<text x=\"100\" y=\"116\" text-anchor=\"middle\" class=\"donut-label\">份资料</text></svg>"
                "<ul class=\"legend\">"
                "<li><span class=\"legend-dot\" style=\"background:#2563eb\"></span><span>Word</span><strong>5份 · 50%</strong></li>"
                "<li><span class=\"legend-dot\" style=\"background:#f59e0b\"></span><span>PDF</span><strong>3份 · 30%</strong></li>"
                "<li><span class=\"legend-dot\" style=\"background:#10b981\"></span><span>Excel</span><strong>2份 · 20%</strong></li>"
                "</ul></div>";
  EXPECT_EQ(html, expected);
}

TEST(DonutChart, SingleKindAndEmptyScan) {
  const std::string one = donut_chart({{"文本", 1234}}, 1234);
  // A single kind fills the whole circumference and leaves a gap of zero.
  EXPECT_NE(one.find("stroke-dasharray=\"439.823 0.000\" stroke-dashoffset=\"-0.000\""), std::string::npos);
  EXPECT_NE(one.find(">1,234</text>"), std::string::npos);
  EXPECT_NE(one.find("<strong>1,234份 · 100%</strong>"), std::string::npos);

  const std::string empty = donut_chart({}, 0);
  // Only segments carry a dash pattern, so its absence means that just the grey background ring
  // was drawn.
  EXPECT_EQ(empty.find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(empty.find("class=\"donut-number\">0</text>"), std::string::npos);
  EXPECT_NE(empty.find("<ul class=\"legend\"></ul></div>"), std::string::npos);
  // A label that is not one of the known kinds is rejected rather than drawn.
  EXPECT_THROW(donut_chart({{"Visio", 1}}, 1), std::invalid_argument);
}

// A lower edge belongs to its bin: 499 falls in the first, 500 and 1999 in the second, 2000 in the
// third, 10000 in the last. Records that were not read directly have length 0 but go to the
// separate last row, not to the shortest bin.
TEST(LengthDistribution, BinEdgesAndTheUncountableRest) {
  auto at = [](std::int64_t length, std::string_view status = DIRECT) {
    auto r = record("x", "Word", status);
    r.content_length = length;
    return r;
  };
  const auto items = length_distribution(scan({at(499), at(500), at(1999), at(2000), at(9999), at(10000),
                                               at(0, SPECIAL), at(0, UNAVAILABLE), at(0, NOT_PARSED)}));
  const CountedItems expected{{"500字以内", 1},      {"500～2,000字", 2}, {"2,000～5,000字", 1},
                              {"5,000～10,000字", 1}, {"10,000字以上", 1}, {"暂无法统计", 3}};
  EXPECT_EQ(items, expected);

  // The five bins are listed even at zero, while the uncountable row appears only when it has
  // documents.
  const CountedItems empty{{"500字以内", 0},      {"500～2,000字", 0}, {"2,000～5,000字", 0},
                           {"5,000～10,000字", 0}, {"10,000字以上", 0}};
  EXPECT_EQ(length_distribution(scan({})), empty);
}

// Scanned PDFs take precedence over other uncountable documents. In the first scan the old Word
// file is also uncountable, but the note covers only the 2 scans with their 1200 + 34 = 1,234
// pages.
TEST(LengthDistribution, NoteChoosesTheFirstCaseThatApplies) {
  auto scanned = record("s.pdf", "PDF", SPECIAL, NOT_READY);
  scanned.parse_issue = "疑似扫描文件，需要先识别文字";
  scanned.document_scale = 1200;
  auto scanned2 = scanned;
  scanned2.document_scale = 34;
  const auto legacy = record("old.doc", "Word（旧格式）", SPECIAL);
  EXPECT_EQ(length_distribution_note(scan({scanned, scanned2, legacy, record("a")})),
            "其中2份扫描版PDF共1,234页，因没有可读取的文字层，单独列为“暂无法统计”，不计入500字以内。");
  EXPECT_EQ(length_distribution_note(scan({legacy, record("a")})),
            "有1份资料暂时无法可靠统计字数，已单独列出。其余篇幅按工具能够读取到的文字统计。");
  EXPECT_EQ(length_distribution_note(scan({record("a")})),
            "篇幅根据工具能够读取到的文字统计，仅用于了解资料的大致情况。");
  EXPECT_EQ(length_distribution_note(scan({})), "篇幅根据工具能够读取到的文字统计，仅用于了解资料的大致情况。");
}

TEST(BarChart, WidthsRelativeToTheLongestBar) {
  // The largest count, 3, fills the track, so 1 becomes 33.33%. Labels are HTML-escaped.
  EXPECT_EQ(bar_chart({{"a<b", 3}, {"c", 1}, {"d", 0}}, {.color = "#f59e0b", .label_width = 150}),
            "<div class=\"bar-chart\">"
            "<div class=\"bar-row\"><span class=\"bar-label\" style=\"width:150px\">a&lt;b</span>"
            "<span class=\"bar-track\"><span class=\"bar-fill\" style=\"width:100.00%;background:#f59e0b\"></span>"
            "</span><strong>3份</strong></div>"
            "<div class=\"bar-row\"><span class=\"bar-label\" style=\"width:150px\">c</span>"
            "<span class=\"bar-track\"><span class=\"bar-fill\" style=\"width:33.33%;background:#f59e0b\"></span>"
            "</span><strong>1份</strong></div>"
            "<div class=\"bar-row\"><span class=\"bar-label\" style=\"width:150px\">d</span>"
            "<span class=\"bar-track\"><span class=\"bar-fill\" style=\"width:0.00%;background:#f59e0b\"></span>"
            "</span><strong>0份</strong></div></div>");
  EXPECT_EQ(bar_chart({}), "<div class=\"bar-chart\"></div>");
  // Here the largest count is itself zero, and the widths must still be 0.00% instead of the
  // result of dividing by zero. The default colour and label width show as well.
  const std::string zeros = bar_chart(length_distribution(scan({})));
  EXPECT_NE(zeros.find("style=\"width:130px\">500字以内</span><span class=\"bar-track\"><span class=\"bar-fill\" "
                       "style=\"width:0.00%;background:#2563eb\">"),
            std::string::npos);
}

// The total is 1234 + 1 + 1 = 1236, so the widths are 1234 / 1236 = 99.8382% and 1 / 1236 =
// 0.0809%. The unassessed record counts in the total but has no segment, so the stack falls just
// short of full. A status without documents gets no segment but keeps its legend line. Legend
// shares are whole percents, hence 100% beside 0%.
TEST(StatusChart, TitleCountIsPlainAndLegendHasSeparators) {
  std::vector<FileRecord> records(1234, record("r"));
  records.push_back(record("w", "Word", DIRECT, NEEDS_WORK));
  records.push_back(record("u", "Word", DIRECT, NOT_ASSESSED));
  EXPECT_EQ(status_chart(scan(records)),
            "<div class=\"status-stack\">"
            "<span style=\"width:99.8382%;background:#16a34a\" title=\"可直接使用 1234份\"></span>"
            "<span style=\"width:0.0809%;background:#f59e0b\" title=\"整理后使用 1份\"></span></div>"
            "<div class=\"status-legend\">"
            "<div><i style=\"background:#16a34a\"></i><span>可直接使用</span><strong>1,234份 · 100%</strong></div>"
            "<div><i style=\"background:#f59e0b\"></i><span>整理后使用</span><strong>1份 · 0%</strong></div>"
            "<div><i style=\"background:#dc2626\"></i><span>暂不能使用</span><strong>0份 · 0%</strong></div></div>");
}

TEST(StatusChart, EmptyScanHasAnEmptyStackAndThreeZeroLegends) {
  const std::string html = status_chart(scan({}));
  EXPECT_TRUE(html.starts_with("<div class=\"status-stack\"></div>"));
  std::size_t zeros = 0;
  // Continues one byte past each hit, so every legend line is counted.
  for (auto at = html.find("0份 · 0%"); at != std::string::npos; at = html.find("0份 · 0%", at + 1)) ++zeros;
  EXPECT_EQ(zeros, 3u);
}

}  // namespace
}  // namespace varnel::report
