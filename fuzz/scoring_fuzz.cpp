// The planner's keyword scoring on an arbitrary relative path and text (the
// input split at its first zero byte, both made valid UTF-8): scores are not
// negative, one per category, and the chosen name is a category or pending.
#include <algorithm>

#include "fuzz_support.hpp"
#include "varnel/planner/categories.hpp"
#include "varnel/planner/scoring.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\0'), input.size());
  std::string relative = text::make_valid_utf8(input.substr(0, cut));
  const std::string body = text::make_valid_utf8(cut < input.size() ? input.substr(cut + 1) : std::string_view());

  const auto parts = split_relative_path(relative);
  AnalysisInput item;
  item.path = std::filesystem::path("/扫描/资料");
  for (const auto& p : parts) item.path /= p;
  item.record.relative_path = relative;
  item.record.file_name = parts.empty() ? std::string("文档.txt") : parts.back();
  item.parsed = direct_result(body);

  const CategoryScores scores = source_scores(item);
  for (const auto& [name, score] : scores) {
    fuzz::require(score >= 0, "scores not negative");
    fuzz::require_utf8(name, "category name is UTF-8");
  }
  const std::string chosen = assign_category(item);
  fuzz::require_utf8(chosen, "chosen name is UTF-8");
  fuzz::require(chosen == PENDING || find_category(chosen) != nullptr, "a category or pending", chosen);
  fuzz::require(keyword_score(body, {}, 5) == 0, "no keywords score nothing");
  return 0;
}
