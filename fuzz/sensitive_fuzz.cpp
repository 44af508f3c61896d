// Sensitive-information counting and the per-document findings on arbitrary
// text (made valid UTF-8 first, as every reader's text is): counts are
// positive, labels and every finding text are UTF-8, and the record fields
// come from their vocabularies.
#include <set>

#include "fuzz_support.hpp"
#include "varnel/analyzers/findings.hpp"
#include "varnel/analyzers/sensitive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnel;
  const std::string text = text::make_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));

  const RiskCounts risks = detect_sensitive_risks(text);
  std::set<std::string> labels;
  for (const auto& [label, count] : risks) {
    fuzz::require(count > 0, "a listed category has hits");
    fuzz::require(labels.insert(label).second, "each category listed once");
    fuzz::require_utf8(label, "category is UTF-8");
  }
  fuzz::require_utf8(risk_summary(risks), "summary is UTF-8");

  AnalysisInput item;
  item.path = "/资料/文档.txt";
  item.record.file_name = "文档.txt";
  item.record.relative_path = "文档.txt";
  item.record.modified_at = "2024-05-01T09:30:00+08:00";
  item.parsed = direct_result(text);
  const Findings findings = initial_findings(item, Moment{1735689600, 8 * 3600});
  fuzz::require(findings.status == READY || findings.status == NEEDS_WORK || findings.status == NOT_READY,
                "use status of the vocabulary", findings.status);
  fuzz::require(findings.priority.empty() || findings.priority == HIGH || findings.priority == MEDIUM ||
                    findings.priority == LOW,
                "priority of the vocabulary", findings.priority);
  for (const auto& issue : findings.issues) fuzz::require_utf8(issue, "issue is UTF-8");
  for (const auto& advice : findings.recommendations) fuzz::require_utf8(advice, "recommendation is UTF-8");
  const double garbled = garbled_ratio(text);
  fuzz::require(garbled >= 0.0 && garbled <= 1.0, "garbled ratio is a fraction");
  return 0;
}
