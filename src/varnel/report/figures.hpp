#pragma once
// The report's headline figures and charts, each a pure function of one scan
// result returning an HTML fragment (or the values behind it).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/models/vocabulary.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::report {

class HtmlWriter;

// The report's colours of the three grades, in this order.
struct GradeColor {
  std::string_view status;
  std::string_view color;
};
inline constexpr std::array<GradeColor, 3> GRADE_COLORS{{
    {READY, "#16a34a"},
    {NEEDS_WORK, "#f59e0b"},
    {NOT_READY, "#dc2626"},
}};

// The segments of a bar of the three grades (counts in GRADE_COLORS order):
// one span per grade that has documents, as wide as its share of `total`.
void grade_segments(HtmlWriter& html, const std::array<std::int64_t, 3>& counts, std::int64_t total);

// One headline figure card.
struct Metric {
  std::string label;
  std::string value;  // already formatted
  std::string note;
  std::string tone = "blue";  // "blue", "green", "orange" or "red"

  bool operator==(const Metric&) const = default;
};

using CountedItems = std::vector<std::pair<std::string, std::int64_t>>;

// A fraction with exactly `digits` digits after the point, correctly rounded
// from the exact double (ties to even), "-" kept for negative zero.
std::string fixed_decimals(double value, int digits);

// "0 B", "1,023 B", "1.5 KB", "1024.0 KB" (the unit is chosen before rounding).
std::string format_size(std::uint64_t size_bytes);
// count × 100 / total rounded half to even, as "38%"; "0%" when total is 0.
std::string percent(std::int64_t count, std::int64_t total);

// The records whose `field` (a status) equals `value`.
std::int64_t count_if_status(const ScanResult& result, std::string FileRecord::*field,
                             std::string_view value);

std::vector<Metric> metrics(const ScanResult& result);
std::string metric_cards(const ScanResult& result);

// (kind, count) in the order Word, PDF, Excel, PPT, 文本, 其他; zero counts left out.
CountedItems grouped_types(const ScanResult& result);
// Ring chart and legend; `items` as from grouped_types.
std::string donut_chart(const CountedItems& items, std::int64_t total);

// The five length bins of the readable documents, then ("暂无法统计", rest) when some are not.
CountedItems length_distribution(const ScanResult& result);
// Plain text; the page escapes it.
std::string length_distribution_note(const ScanResult& result);

struct BarChartOptions {
  std::string color = "#2563eb";
  int label_width = 130;
};
std::string bar_chart(const CountedItems& items, const BarChartOptions& options = {});

// Stacked use-status bar followed by its legend.
std::string status_chart(const ScanResult& result);

}  // namespace varnel::report
