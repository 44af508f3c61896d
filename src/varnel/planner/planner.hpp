#pragma once
// Knowledge-base planning: assigns every document to a suggested knowledge
// base (or leaves it pending) and builds one plan per knowledge base.
#include <span>
#include <string>
#include <vector>

#include "varnel/types/analysis_input.hpp"
#include "varnel/models/knowledge_base_plan.hpp"
#include "varnel/planner/categories.hpp"
#include "varnel/planner/scoring.hpp"

namespace varnel {

struct PlanningResult {
  std::vector<FileRecord> records;  // with suggested_knowledge_base set
  std::vector<KnowledgeBasePlan> plans;
};

inline constexpr std::string_view MISMATCHED_PLANNING_INPUTS = "文档分析结果与规划输入数量不一致";

// `items` and `records` must be of equal length and match pairwise (record i
// is the assessed record of item i); otherwise std::invalid_argument with
// MISMATCHED_PLANNING_INPUTS as its message. Every tie is broken by the order
// of `items`.
PlanningResult plan_knowledge_bases(const std::vector<AnalysisInput>& items,
                                    const std::vector<FileRecord>& records);
// The same from each document's category as assign_category gave it (the
// scan assigns them while the text is in hand), in the order of `records`.
PlanningResult plan_from_assignments(std::vector<std::string> assignments,
                                     const std::vector<FileRecord>& records);
// The same, taking the records over instead of copying them.
PlanningResult plan_from_assignments(std::vector<std::string> assignments, std::vector<FileRecord>&& records);

// The most frequent counted problem of a group of records, as a phrase with
// its count, e.g. 扫描文件需要先识别文字（12份）; NO_MAIN_ISSUE when none.
std::string extract_main_issue(std::span<const FileRecord> records);

// How usable a group of records is, as one short phrase.
std::string situation(std::span<const FileRecord> records);

}  // namespace varnel
