/*
 * Reduces scan progress to a percentage and a finished scan to counts in one line of text.
 */
#include "varnel/format/summary.hpp"

#include "varnel/format/numbers.hpp"
#include "varnel/models/vocabulary.hpp"

namespace varnel {

int progress_percent(std::int64_t current, std::int64_t total) {
  if (total == 0) return 10;
  // 50 of 200 gives 5 + 4000 / 200 = 25. A full count gives 85, so the cap of 90 acts only when
  // current runs past total.
  const std::int64_t value = 5 + current * 80 / total;
  return static_cast<int>(value < 90 ? value : 90);
}

std::string result_summary(const ScanResult& result) {
  const auto total = static_cast<std::int64_t>(result.total_files());
  std::int64_t ready = 0;
  for (const auto& record : result.records) ready += record.use_status == READY;
  std::int64_t suggested = 0;
  // A plan named PENDING is no suggestion, so it is left out of the count.
  for (const auto& plan : result.knowledge_base_plans) suggested += plan.name != PENDING;
  return "共检查 " + with_separators(total) + " 份资料   ·   可直接使用 " +
         std::to_string(percent_half_even(ready, total)) + "%   ·   需要处理 " +
         with_separators(total - ready) + " 份   ·   建议规划 " + std::to_string(suggested) +
         " 个知识库";
}

}  // namespace varnel
