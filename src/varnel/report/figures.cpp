/*
 * Turns one scan result into the report's headline numbers and charts, as HTML strings built
 * through HtmlWriter. The work has two steps: records are counted into fixed, ordered slots, then
 * the counts are drawn. donut_chart and bar_chart take such (label, count) lists, while
 * metric_cards and status_chart also start the counting themselves. No state is kept between
 * calls. Fractional lengths go through fixed_decimals, which writes a decimal point in any locale,
 * as CSS and SVG need.
 */
#include "varnel/report/figures.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <numbers>
#include <set>
#include <stdexcept>

#include "varnel/format/numbers.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/report/html.hpp"

namespace varnel::report {
namespace {

// This is also the order of the legend. The last entry is the catch-all of grouped_types, so a new
// kind has to go before it and needs a colour in TYPE_COLORS too, or kind_color throws.
constexpr std::array<std::string_view, 6> KINDS{"Word", "PDF", "Excel", "PPT", "文本", "其他"};

struct KindColor {
  std::string_view kind;
  std::string_view color;
};
constexpr std::array<KindColor, 6> TYPE_COLORS{{
    {"Word", "#2563eb"},
    {"PDF", "#f59e0b"},
    {"Excel", "#10b981"},
    {"PPT", "#ef4444"},
    {"文本", "#8b5cf6"},
    {"其他", "#94a3b8"},
}};

struct LengthBin {
  std::string_view label;
  std::int64_t from;
  std::int64_t below;  // -1: no upper bound
};
// Half-open ranges with the lower bound included: a length of 499 counts in the first bin, exactly
// 500 in the second. Each bin starts where the one before ends, so no length falls in two.
constexpr std::array<LengthBin, 5> LENGTH_BINS{{
    {"500字以内", 0, 500},
    {"500～2,000字", 500, 2000},
    {"2,000～5,000字", 2000, 5000},
    {"5,000～10,000字", 5000, 10000},
    {"10,000字以上", 10000, -1},
}};

constexpr std::string_view UNCOUNTABLE_LABEL = "暂无法统计";

std::string_view kind_color(std::string_view kind) {
  for (const auto& entry : TYPE_COLORS)
    if (entry.kind == kind) return entry.color;
  // Only the kinds of grouped_types have a colour.
  throw std::invalid_argument("donut_chart: unknown document kind " + std::string(kind));
}

std::int64_t total_of(const ScanResult& result) {
  return static_cast<std::int64_t>(result.total_files());
}

std::string count_text(std::int64_t count) { return with_separators(count) + "份"; }

// "1,234份 · 56%"
std::string count_and_share(std::int64_t count, std::int64_t total) {
  return count_text(count) + " · " + percent(count, total);
}


}  // namespace

std::int64_t count_if_status(const ScanResult& result, std::string FileRecord::*field,
                             std::string_view value) {
  return std::count_if(result.records.begin(), result.records.end(),
                       [&](const FileRecord& record) { return record.*field == value; });
}

std::string fixed_decimals(double value, int digits) {
  // The largest double has 309 digits before the point in fixed notation, so with sign and point
  // there is still room for 89 decimals. A longer result ends in the exception below, not in
  // cut-off text.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, digits);
  if (error != std::errc()) throw std::out_of_range("fixed_decimals: value too large");
  return std::string(buffer.data(), end);
}

std::string format_size(std::uint64_t size_bytes) {
  static constexpr std::array<std::string_view, 5> UNITS{"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(size_bytes);
  // Divides until the value is below 1024 or TB is reached. 1536 becomes 1.5 at index 1 and gives
  // "1.5 KB", while 2048 TB has no larger unit and stays "2048.0 TB".
  for (std::size_t i = 0;; ++i) {
    if (value < 1024 || i + 1 == UNITS.size()) {
      if (i == 0) return with_separators(static_cast<std::int64_t>(size_bytes)) + " B";
      return fixed_decimals(value, 1) + " " + std::string(UNITS[i]);
    }
    value /= 1024;
  }
}

std::string percent(std::int64_t count, std::int64_t total) {
  if (total == 0) return "0%";
  return std::to_string(percent_half_even(count, total)) + "%";
}

std::vector<Metric> metrics(const ScanResult& result) {
  const std::int64_t total = total_of(result);
  const std::int64_t direct = count_if_status(result, &FileRecord::parse_status, DIRECT);
  const std::int64_t special = count_if_status(result, &FileRecord::parse_status, SPECIAL);
  const std::int64_t unavailable = count_if_status(result, &FileRecord::parse_status, UNAVAILABLE);
  std::int64_t duplicates = 0;
  std::set<std::string_view> duplicate_groups, version_groups;
  for (const auto& record : result.records) {
    // A record in both a duplicate group and a version group counts once here, but both groups
    // count below. Two files sharing duplicate group A, one of them also in version group B, give
    // 2 documents and 2 groups.
    if (!record.duplicate_group.empty() || !record.version_group.empty()) ++duplicates;
    if (!record.duplicate_group.empty()) duplicate_groups.insert(record.duplicate_group);
    if (!record.version_group.empty()) version_groups.insert(record.version_group);
  }
  const auto groups = static_cast<std::int64_t>(duplicate_groups.size() + version_groups.size());
  return {
      {"总文档数", count_text(total), "本次盘点的全部资料", "blue"},
      {"总数据量", format_size(result.total_size_bytes()), "资料占用的本地空间", "blue"},
      {"可直接解析", count_text(direct), "占全部资料的" + percent(direct, total), "green"},
      {"需特殊处理", count_text(special), "含扫描、加密、损坏或旧格式", "orange"},
      {"疑似重复文档", count_text(duplicates), "涉及" + with_separators(groups) + "组重复或多版本资料",
       "orange"},
      {"暂无法解析", count_text(unavailable), "占全部资料的" + percent(unavailable, total), "red"},
  };
}

std::string metric_cards(const ScanResult& result) {
  HtmlWriter html;
  for (const Metric& metric : metrics(result)) {
    html.open("article", {Attr::data("class", "metric-card " + metric.tone)})
        .text_element("span", metric.label)
        .text_element("strong", metric.value)
        .text_element("small", metric.note)
        .close("article");
  }
  return html.take();
}

CountedItems grouped_types(const ScanResult& result) {
  std::array<std::int64_t, KINDS.size()> counts{};
  for (const auto& record : result.records) {
    std::string_view kind = record.display_type;
    // Drops a qualifier in full-width brackets, so "PDF（…）" is counted as PDF. An ASCII bracket is
    // not cut, and the whole text is then compared.
    if (const auto bracket = kind.find("（"); bracket != std::string_view::npos)
      kind = kind.substr(0, bracket);
    // Starts at the last slot and moves only on an exact match, so unknown or empty types land in
    // the catch-all and every record is counted.
    std::size_t slot = KINDS.size() - 1;  // 其他
    for (std::size_t i = 0; i + 1 < KINDS.size(); ++i)
      if (KINDS[i] == kind) slot = i;
    ++counts[slot];
  }
  CountedItems items;
  for (std::size_t i = 0; i < KINDS.size(); ++i)
    if (counts[i] > 0) items.emplace_back(std::string(KINDS[i]), counts[i]);
  return items;
}

// Draws each kind as a full circle whose dash pattern shows only its arc: a dash as long as its
// share of the circumference, then a gap for the rest. The circumference is about 439.823, so 1 of
// 4 documents gives a dash of 109.956 and a gap of 329.867. The ring closes only when the counts
// add up to `total`.
std::string donut_chart(const CountedItems& items, std::int64_t total) {
  constexpr double CIRCUMFERENCE = 2 * std::numbers::pi * 70;
  HtmlWriter html;
  html.open("div", {{"class", "donut-wrap"}})
      .open("svg", {{"class", "donut"},
                    {"viewBox", "0 0 200 200"},
                    {"role", "img"},
                    {"aria-label", "文件格式分布"}})
      .empty("circle", {{"cx", "100"},
                        {"cy", "100"},
                        {"r", "70"},
                        {"fill", "none"},
                        {"stroke", "#e8eef7"},
                        {"stroke-width", "28"}});
  double offset = 0;
  for (const auto& [kind, count] : items) {
    const double fraction = total == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(total);
    const double length = fraction * CIRCUMFERENCE;
    // The negative offset moves the dash past the arcs already drawn, and the rotation puts the
    // start at the top instead of at the right. The first arc's offset is written as "-0.000",
    // which is still zero.
    html.empty("circle",
               {{"cx", "100"},
                {"cy", "100"},
                {"r", "70"},
                {"fill", "none"},
                {"stroke", std::string(kind_color(kind))},
                {"stroke-width", "28"},
                {"stroke-dasharray",
                 fixed_decimals(length, 3) + " " + fixed_decimals(CIRCUMFERENCE - length, 3)},
                {"stroke-dashoffset", fixed_decimals(-offset, 3)},
                {"transform", "rotate(-90 100 100)"}});
    offset += length;
  }
  html.fixed_element("text",
                     {{"x", "100"}, {"y", "94"}, {"text-anchor", "middle"}, {"class", "donut-number"}},
                     with_separators(total))
      .fixed_element("text",
                     {{"x", "100"}, {"y", "116"}, {"text-anchor", "middle"}, {"class", "donut-label"}},
                     "份资料")
      .close("svg")
      .open("ul", {{"class", "legend"}});
  for (const auto& [kind, count] : items) {
    html.open("li")
        .empty("span", {{"class", "legend-dot"}, {"style", "background:" + std::string(kind_color(kind))}})
        .text_element("span", kind)
        .fixed_element("strong", count_and_share(count, total))
        .close("li");
  }
  html.close("ul").close("div");
  return html.take();
}

CountedItems length_distribution(const ScanResult& result) {
  std::array<std::int64_t, LENGTH_BINS.size()> counts{};
  std::int64_t readable = 0;
  for (const auto& record : result.records) {
    // Without this test an unreadable document with length 0 would be counted in the first bin as
    // if it were short.
    if (record.parse_status != DIRECT) continue;
    ++readable;
    for (std::size_t i = 0; i < LENGTH_BINS.size(); ++i) {
      const auto& bin = LENGTH_BINS[i];
      if (record.content_length >= bin.from && (bin.below < 0 || record.content_length < bin.below))
        ++counts[i];
    }
  }
  CountedItems items;
  // Empty bins are kept, unlike the empty kinds in grouped_types, so the chart shows the five
  // ranges for any scan.
  for (std::size_t i = 0; i < LENGTH_BINS.size(); ++i)
    items.emplace_back(std::string(LENGTH_BINS[i].label), counts[i]);
  const std::int64_t rest = total_of(result) - readable;
  if (rest > 0) items.emplace_back(std::string(UNCOUNTABLE_LABEL), rest);
  return items;
}

std::string length_distribution_note(const ScanResult& result) {
  std::int64_t scanned = 0, scanned_pages = 0, not_direct = 0;
  for (const auto& record : result.records) {
    if (record.display_type.starts_with("PDF") &&
        record.parse_issue.find(MARKER_SCANNED) != std::string::npos) {
      ++scanned;
      scanned_pages += record.document_scale;
    }
    if (record.parse_status != DIRECT) ++not_direct;
  }
  // One note is given, the most specific first: scanned PDFs win over the general count of records
  // that are not DIRECT, and the last sentence remains when both are zero.
  if (scanned > 0)
    return "其中" + with_separators(scanned) + "份扫描版PDF共" + with_separators(scanned_pages) +
           "页，因没有可读取的文字层，单独列为“暂无法统计”，不计入500字以内。";
  if (not_direct > 0)
    return "有" + with_separators(not_direct) +
           "份资料暂时无法可靠统计字数，已单独列出。其余篇幅按工具能够读取到的文字统计。";
  return "篇幅根据工具能够读取到的文字统计，仅用于了解资料的大致情况。";
}

std::string bar_chart(const CountedItems& items, const BarChartOptions& options) {
  std::int64_t maximum = 0;
  for (const auto& item : items) maximum = std::max(maximum, item.second);
  HtmlWriter html;
  html.open("div", {{"class", "bar-chart"}});
  for (const auto& [label, count] : items) {
    // Widths are relative to the largest count, not to the sum: counts of 30 and 12 give 100.00%
    // and 40.00%. When all counts are zero, the division is skipped and the bars stay empty.
    const double width =
        maximum == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(maximum);
    html.open("div", {{"class", "bar-row"}})
        .text_element("span",
                      {{"class", "bar-label"}, {"style", "width:" + std::to_string(options.label_width) + "px"}},
                      label)
        .open("span", {{"class", "bar-track"}})
        .empty("span", {{"class", "bar-fill"},
                        {"style", "width:" + fixed_decimals(width, 2) + "%;background:" + options.color}})
        .close("span")
        .fixed_element("strong", count_text(count))
        .close("div");
  }
  html.close("div");
  return html.take();
}

void grade_segments(HtmlWriter& html, const std::array<std::int64_t, 3>& counts, std::int64_t total) {
  for (std::size_t i = 0; i < GRADE_COLORS.size(); ++i) {
    if (counts[i] == 0) continue;
    // Four decimals keep the rounding gap too small to see: three equal grades get 33.3333% each
    // and leave 0.0001% of the bar uncovered.
    const double share =
        total == 0 ? 0.0 : static_cast<double>(counts[i]) * 100 / static_cast<double>(total);
    const auto& [status, color] = GRADE_COLORS[i];
    html.empty("span", {{"style", "width:" + fixed_decimals(share, 4) + "%;background:" + std::string(color)},
                        {"title", std::string(status) + " " + std::to_string(counts[i]) + "份"}});
  }
}

// The legend lists all three grades, including those that grade_segments leaves out of the bar for
// having no documents. Its shares are whole percentages and need not add up to 100: three equal
// grades show 33% each.
std::string status_chart(const ScanResult& result) {
  const std::int64_t total = total_of(result);
  std::array<std::int64_t, GRADE_COLORS.size()> counts{};
  for (std::size_t i = 0; i < GRADE_COLORS.size(); ++i)
    counts[i] = count_if_status(result, &FileRecord::use_status, GRADE_COLORS[i].status);

  HtmlWriter html;
  html.open("div", {{"class", "status-stack"}});
  grade_segments(html, counts, total);
  html.close("div").open("div", {{"class", "status-legend"}});
  for (std::size_t i = 0; i < GRADE_COLORS.size(); ++i) {
    const auto& [status, color] = GRADE_COLORS[i];
    html.open("div")
        .empty("i", {{"style", "background:" + std::string(color)}})
        .fixed_element("span", status)
        .fixed_element("strong", count_and_share(counts[i], total))
        .close("div");
  }
  html.close("div");
  return html.take();
}

}  // namespace varnel::report
