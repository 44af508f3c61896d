/*
 * Turns one category name per document into knowledge-base plans. plan_knowledge_bases obtains the
 * names by scoring, and the rvalue overload of plan_from_assignments does the planning. It merges
 * tiny themes, cuts the list to the largest ones, writes the final names into the records, groups
 * the records by name and builds one plan per group, largest first. The merge must come before the
 * cut, and both before the names are stored, because each step works on the names the one before
 * it left.
 */
#include "varnel/planner/planner.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "varnel/models/issue_texts.hpp"

namespace varnel {
namespace {

// A counting map that remembers the order in which keys were first counted;
// every tie in planning goes to the key counted first.
class OrderedCounter {
 public:
  // A new key is indexed under entries_.size(), the slot it will fill, so the entry must be
  // appended before anything else is counted.
  void add(std::string_view key) {
    auto [it, inserted] = index_.try_emplace(std::string(key), entries_.size());
    if (inserted) entries_.emplace_back(std::string(key), 0);
    ++entries_[it->second].second;
  }

  std::int64_t count(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? 0 : entries_[it->second].second;
  }

  bool empty() const { return entries_.empty(); }
  std::int64_t total() const {
    std::int64_t sum = 0;
    for (const auto& e : entries_) sum += e.second;
    return sum;
  }

  // Highest count first; equal counts in order of first counting.
  std::vector<std::pair<std::string, std::int64_t>> most_common() const {
    // Sorts a copy: index_ holds positions in entries_, and sorting that vector itself would make
    // them point at other keys.
    auto sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
  }

 private:
  std::vector<std::pair<std::string, std::int64_t>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Pending documents are left out, so the shares and ranks computed from this are over real
// suggestions only.
OrderedCounter count_suggestions(const std::vector<std::string>& assignments) {
  OrderedCounter counts;
  for (const auto& a : assignments)
    if (a != PENDING) counts.add(a);
  return counts;
}

// Folding a side theme needs at least this many suggestions overall.
constexpr std::int64_t MIN_SUGGESTIONS_TO_FOLD = 10;

// Very small side themes fold into a theme that holds at least 80 % of the
// suggestions.
void fold_into_dominant_theme(std::vector<std::string>& assignments) {
  const auto counts = count_suggestions(assignments);
  const std::int64_t total = counts.total();
  // This also guarantees at least one counted theme, which front() below needs.
  if (total < MIN_SUGGESTIONS_TO_FOLD) return;
  const auto [dominant, dominant_count] = counts.most_common().front();
  // Whole-number 3 % of the suggestions, but never below 1: 40 suggestions give 120 / 100 = 1, and
  // 250 give 750 / 100 = 7.
  const std::int64_t tiny_limit = std::max<std::int64_t>(1, 3 * total / 100);
  // The 80 % test without division or rounding. With 40 suggestions, a theme of 32 passes (160
  // against 160) and one of 31 does not (155). When it passes at 40, themes of one document fold
  // and a theme of two stays.
  if (5 * dominant_count < 4 * total) return;
  // Judged by the counts before folding, so all small themes fold at once.
  for (auto& a : assignments)
    if (a != PENDING && a != dominant && counts.count(a) <= tiny_limit) a = dominant;
}

// Keeps the MAX_KNOWLEDGE_BASES largest themes; the rest become pending.
void keep_largest_themes(std::vector<std::string>& assignments) {
  // Ranks are counted afresh, so themes that have just been folded away take up no place. When
  // equal counts meet at the cut, the theme seen first in the assignments is kept.
  const auto ranked = count_suggestions(assignments).most_common();
  std::vector<std::string> selected;
  for (std::size_t i = 0; i < ranked.size() && i < MAX_KNOWLEDGE_BASES; ++i)
    selected.push_back(ranked[i].first);
  for (auto& a : assignments)
    if (a != PENDING && std::find(selected.begin(), selected.end(), a) == selected.end())
      a = std::string(PENDING);
}

// Serves both a span of records and a RecordGroup: declaring the loop variable as const
// FileRecord& unwraps a reference_wrapper without copying the record.
template <typename Records>
std::string main_issue_of(const Records& records) {
  // One record can count towards several labels, so the counts may add up to more than the number
  // of records.
  OrderedCounter counts;
  for (const FileRecord& record : records) {
    const std::string_view issues = record.issues;
    for (const auto& derived : DERIVED_ISSUE_LABELS)
      if (holds_marker(issues, derived.markers)) counts.add(derived.label);
    // Within a record these labels are counted after the derived ones, so a derived label first
    // met in the same record wins an equal count.
    for (auto label : ISSUE_LABELS)
      if (contains(issues, label)) counts.add(label);
  }
  if (counts.empty()) return std::string(NO_MAIN_ISSUE);
  // Plain names, not a structured binding: older compilers refuse to capture
  // one in a lambda.
  const auto top = counts.most_common().front();
  const std::string& label = top.first;
  const auto count = top.second;
  // Any label that can win needs an entry in FRIENDLY_ISSUE_TEXTS; adding a label without one
  // makes planning throw once that label comes out on top.
  auto phrase = std::find_if(FRIENDLY_ISSUE_TEXTS.begin(), FRIENDLY_ISSUE_TEXTS.end(),
                             [&](const IssuePhrase& p) { return p.label == label; });
  if (phrase == FRIENDLY_ISSUE_TEXTS.end())
    throw std::logic_error("no main-issue phrase for the label " + label);
  return std::string(phrase->phrase) + "（" + std::to_string(count) + "份）";
}

template <typename Records>
std::string situation_of(const Records& records) {
  std::int64_t size = 0, ready = 0, not_ready = 0;
  for (const FileRecord& record : records) {
    ++size;
    if (record.use_status == READY) ++ready;
    if (record.use_status == NOT_READY) ++not_ready;
  }
  // Without this, an empty group would pass the next test, since 0 >= 0, and be reported as mostly
  // ready.
  if (size == 0) return std::string(SITUATION_EMPTY);
  // 70 % and 30 %, compared exactly in whole numbers.
  if (10 * ready >= 7 * size) return std::string(SITUATION_MOSTLY_READY);
  // Reached only when fewer than 70 % are ready. Of 10 records, 7 ready and 3 not ready give the
  // mostly-ready phrase, while 6 ready and 3 not ready give the urgent one.
  if (10 * not_ready >= 3 * size) return std::string(SITUATION_URGENT);
  return std::string(SITUATION_SOME_WORK);
}

using RecordGroup = std::vector<std::reference_wrapper<const FileRecord>>;

}  // namespace

PlanningResult plan_knowledge_bases(const std::vector<AnalysisInput>& items,
                                    const std::vector<FileRecord>& records) {
  // Checked before the scoring loop, so mismatched input fails before any document is scored.
  if (items.size() != records.size())
    throw std::invalid_argument(std::string(MISMATCHED_PLANNING_INPUTS));
  std::vector<std::string> assignments;
  assignments.reserve(items.size());
  for (const auto& item : items) assignments.push_back(assign_category(item));
  return plan_from_assignments(std::move(assignments), records);
}

PlanningResult plan_from_assignments(std::vector<std::string> assignments,
                                     const std::vector<FileRecord>& records) {
  // The explicit copy is a temporary, so it selects the rvalue overload; passing `records` itself
  // would call this function again without end.
  return plan_from_assignments(std::move(assignments), std::vector<FileRecord>(records));
}

PlanningResult plan_from_assignments(std::vector<std::string> assignments, std::vector<FileRecord>&& records) {
  if (assignments.size() != records.size())
    throw std::invalid_argument(std::string(MISMATCHED_PLANNING_INPUTS));

  fold_into_dominant_theme(assignments);
  keep_largest_themes(assignments);

  PlanningResult result;
  // The records move to their final place before any group refers to them. The groups hold
  // references into result.records, so that vector must not grow or shrink until the plans are
  // built.
  result.records = std::move(records);
  for (std::size_t i = 0; i < result.records.size(); ++i)
    result.records[i].suggested_knowledge_base = assignments[i];

  // The pending plan takes its place by its count like any other.
  OrderedCounter all_counts;
  for (const auto& a : assignments) all_counts.add(a);
  std::unordered_map<std::string, RecordGroup> groups;
  for (std::size_t i = 0; i < assignments.size(); ++i)
    groups[assignments[i]].push_back(std::cref(result.records[i]));

  // Names here and the keys of `groups` both come from `assignments`, so at() finds each one. With
  // no documents the loop does not run and the plans stay empty.
  for (const auto& [name, count] : all_counts.most_common()) {
    const auto& group = groups.at(name);
    KnowledgeBasePlan plan;
    if (name == PENDING) {
      plan.name = std::string(PENDING);
      plan.description = std::string(PENDING_DESCRIPTION);
      plan.current_situation = std::string(PENDING_SITUATION);
    } else {
      const KnowledgeCategory* category = find_category(name);
      // Names handed in by a caller must be PENDING or known to find_category; any other name that
      // survives the folding and the cut ends here.
      if (category == nullptr) throw std::logic_error("unknown knowledge base " + name);
      plan.name = std::string(category->name);
      plan.description = std::string(category->description);
      plan.current_situation = situation_of(group);
    }
    plan.document_count = count;
    // Pending documents get a main issue too; only their name, description and situation are fixed
    // texts.
    plan.main_issue = main_issue_of(group);
    result.plans.push_back(std::move(plan));
  }
  return result;
}

std::string extract_main_issue(std::span<const FileRecord> records) { return main_issue_of(records); }

std::string situation(std::span<const FileRecord> records) { return situation_of(records); }

}  // namespace varnel
