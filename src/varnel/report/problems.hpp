#pragma once
// The report's interpretive content: the ranked problems with examples and
// recommendations, the five-sentence conclusion, the use-status standards
// and the knowledge-base cards.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/types/scan_result.hpp"

namespace varnel::report {

struct ProblemEntry {
  std::string label;
  std::int64_t count = 0;
  std::string recommendation;

  bool operator==(const ProblemEntry&) const = default;
};

// At most five problems, most common first, ties by label code point; the
// sensitive-information problem is always kept when any record has it.
std::vector<ProblemEntry> top_problems(const ScanResult& result);
// The markers of the rule with this label; empty for an unknown label.
std::span<const std::string_view> problem_markers(std::string_view label);
// The rule's recommendation; empty for an unknown label.
std::string_view problem_recommendation(std::string_view label);
// Records whose issues hold one of the label's markers, in record order
// (pointers into result.records, valid while result lives).
std::vector<const FileRecord*> affected_records(const ScanResult& result, std::string_view label);

std::string example_detail(const FileRecord& record, std::string_view label);
std::string problem_examples(const ScanResult& result, std::string_view label, std::size_t limit = 4);

std::vector<std::string> conclusion_paragraphs(const ScanResult& result);
std::string conclusion_html(const ScanResult& result);

std::string status_example_detail(const FileRecord& record);
// The empty text when no record has `status`.
std::string status_examples(const ScanResult& result, std::string_view status, std::size_t limit = 3);
std::string use_status_standards(const ScanResult& result);
std::string knowledge_base_cards(const ScanResult& result);

}  // namespace varnel::report
