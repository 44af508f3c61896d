/*
 * Compares an earlier check-up with a new scan, giving totals for both sides and a list of changes
 * by kind. compare_results first reduces each side to Counts, then pairs the records by exact path
 * and, for those left over, by content digest. Each pair or single record becomes a
 * DocumentChange, and list_of picks the list for a pair. previous_of brings a ScanResult into the
 * form of an earlier result, so that it can serve as the old side of a later comparison.
 */
#include "varnel/compare/comparison.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>

#include "varnel/format/numbers.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"

namespace varnel::compare {
namespace {

struct ListNames {
  std::string_view title;
  std::string_view key;
};
// Indexed by the numeric value of ListKind, so the rows must stay in the order of that
// enumeration.
constexpr std::array<ListNames, LIST_COUNT> LIST_NAMES{{
    {"已可直接使用", "newly_usable"},
    {"有所改善", "improved"},
    {"仍暂不能使用", "still_blocked"},
    {"情况变差", "worse"},
    {"出现新问题", "new_problems"},
    {"新增资料", "added"},
    {"已移除资料", "removed"},
    {"已移动或改名", "moved_or_renamed"},
}};

// Higher is better; statuses outside the three grades (a scan that only took
// stock) have none.
std::optional<int> grade_rank(std::string_view status) {
  if (status == READY) return 2;
  if (status == NEEDS_WORK) return 1;
  if (status == NOT_READY) return 0;
  return std::nullopt;
}

// A count no figure exceeds: sums of hostile counts stop there instead of overflowing.
constexpr std::int64_t COUNT_CEILING = std::numeric_limits<std::int64_t>::max();

// The test subtracts instead of adding, so it cannot overflow itself as long as total is not
// negative. With total one below the ceiling and amount 5, 5 > 1 holds and total becomes the
// ceiling.
void add_to(std::int64_t& total, std::int64_t amount) {
  total = amount > COUNT_CEILING - total ? COUNT_CEILING : total + amount;
}

// problems has one slot for each entry of PROBLEM_RULES, in the same order; count_records fills it
// and totals reads it by that shared index.
struct Counts {
  std::int64_t documents = 0, ready = 0, needs_work = 0, not_ready = 0;
  std::vector<std::int64_t> problems = std::vector<std::int64_t>(PROBLEM_RULES.size());
  std::vector<std::pair<std::string, std::int64_t>> sensitive;  // in order of first appearance
  std::int64_t duplicate_groups = 0, version_groups = 0, knowledge_bases = 0;
};

// The figures both kinds of record give: grades, problems, sensitive hits.
template <class Record>
Counts count_records(const std::vector<Record>& records) {
  Counts counts;
  counts.documents = static_cast<std::int64_t>(records.size());
  for (const Record& record : records) {
    // Each comparison adds 0 or 1. A record with a status outside the three grades counts only in
    // documents, so the grades can add up to less than the total.
    counts.ready += record.use_status == READY;
    counts.needs_work += record.use_status == NEEDS_WORK;
    counts.not_ready += record.use_status == NOT_READY;
    // One record can count under several rules, so these figures may add up to more than the
    // number of documents.
    for (std::size_t i = 0; i < PROBLEM_RULES.size(); ++i)
      counts.problems[i] += holds_marker(record.issues, PROBLEM_RULES[i].markers);
    // Hits of the same kind are summed across records. The linear search over a vector keeps the
    // kinds in order of first appearance, which a map would lose.
    for (auto& hit : sensitive_counts(record.sensitive_risks)) {
      auto it = std::find_if(counts.sensitive.begin(), counts.sensitive.end(),
                             [&](const auto& entry) { return entry.first == hit.first; });
      if (it == counts.sensitive.end())
        counts.sensitive.push_back(std::move(hit));
      else
        add_to(it->second, hit.second);
    }
  }
  return counts;
}

// Plans named PENDING are left out, as they do not stand for a proposed knowledge base.
std::int64_t named_plans(const ScanResult& result) {
  return std::count_if(result.knowledge_base_plans.begin(), result.knowledge_base_plans.end(),
                       [](const KnowledgeBasePlan& plan) { return plan.name != PENDING; });
}

Counts count(const ScanResult& result) {
  Counts counts = count_records(result.records);
  // Sets count each group once however many records share it: groups A, A and an empty one give 1.
  // The views point into result.records, which outlives them here.
  std::set<std::string_view> duplicates, versions;
  for (const FileRecord& record : result.records) {
    if (!record.duplicate_group.empty()) duplicates.insert(record.duplicate_group);
    if (!record.version_group.empty()) versions.insert(record.version_group);
  }
  counts.duplicate_groups = static_cast<std::int64_t>(duplicates.size());
  counts.version_groups = static_cast<std::int64_t>(versions.size());
  counts.knowledge_bases = named_plans(result);
  return counts;
}

// An earlier result carries its group and knowledge base figures ready-made, since its records do
// not say which group they belong to.
Counts count(const PreviousResult& result) {
  Counts counts = count_records(result.records);
  counts.duplicate_groups = result.duplicate_groups;
  counts.version_groups = result.version_groups;
  counts.knowledge_bases = result.knowledge_bases;
  return counts;
}

// The exact name of a record: its native bytes where its text is repaired.
template <class Record>
std::string_view key_of(const Record& record) {
  // The view points into the record, so the record must outlive any map keyed by it.
  return record.native_path.empty() ? std::string_view(record.relative_path) : std::string_view(record.native_path);
}

Totals totals(const Counts& before, const Counts& after) {
  Totals t;
  t.documents = {"总文档数", before.documents, after.documents};
  t.ready = {std::string(READY), before.ready, after.ready};
  t.needs_work = {std::string(NEEDS_WORK), before.needs_work, after.needs_work};
  t.not_ready = {std::string(NOT_READY), before.not_ready, after.not_ready};
  for (std::size_t i = 0; i < PROBLEM_RULES.size(); ++i)
    t.problems.push_back({std::string(PROBLEM_RULES[i].label), before.problems[i], after.problems[i]});
  // Kinds from the old side come first with 0 as their new count; the loop below fills that in or
  // appends kinds seen only now. Old A 3 against new A 1, B 2 gives A 3 → 1 and B 0 → 2.
  for (const auto& [kind, hits] : before.sensitive) t.sensitive.push_back({kind, hits, 0});
  for (const auto& hit : after.sensitive) {
    auto it =
        std::find_if(t.sensitive.begin(), t.sensitive.end(), [&](const Figure& f) { return f.label == hit.first; });
    if (it == t.sensitive.end())
      t.sensitive.push_back({hit.first, 0, hit.second});
    else
      it->after = hit.second;
  }
  t.duplicate_groups = {"重复资料组", before.duplicate_groups, after.duplicate_groups};
  t.version_groups = {"多版本资料组", before.version_groups, after.version_groups};
  t.knowledge_bases = {"建议规划知识库", before.knowledge_bases, after.knowledge_bases};
  return t;
}

// At least one of the two must be non-null, or the path line dereferences null. Without before,
// all issues count as new; without after, all count as fixed.
DocumentChange change_of(const PreviousRecord* before, const FileRecord* after) {
  DocumentChange change;
  change.path = after ? after->relative_path : before->relative_path;
  // Exact names are compared but the readable path is stored. A filled previous_path is what later
  // marks a pair as moved.
  if (before && after && key_of(*before) != key_of(*after)) change.previous_path = before->relative_path;
  if (before) change.before_status = before->use_status;
  if (after) change.after_status = after->use_status;
  using Issues = std::vector<std::string_view>;
  const Issues old_issues = before ? split_issues(before->issues) : Issues{};
  const Issues new_issues = after ? split_issues(after->issues) : Issues{};
  const auto contains = [](const Issues& list, std::string_view issue) {
    return std::find(list.begin(), list.end(), issue) != list.end();
  };
  // Old issues a, b against new issues b, c give fixed a, remaining b and new c.
  for (const std::string_view issue : old_issues)
    (contains(new_issues, issue) ? change.remaining_issues : change.fixed_issues).emplace_back(issue);
  for (const std::string_view issue : new_issues)
    if (!contains(old_issues, issue)) change.new_issues.emplace_back(issue);
  return change;
}

// The list of a document found in both scans; none when nothing of note changed.
std::optional<ListKind> list_of(const DocumentChange& change) {
  // The order of the tests decides. 0 → 2 and 1 → 2 are newly usable before the general rise is
  // tested, so only 0 → 1 reaches improved here. A document that stays at 0 is still blocked even
  // when its issues changed.
  const auto before = grade_rank(change.before_status);
  const auto after = grade_rank(change.after_status);
  if (before && after) {
    if (*before < 2 && *after == 2) return ListKind::newly_usable;
    if (*after < *before) return ListKind::worse;
    if (*before == 0 && *after == 0) return ListKind::still_blocked;
    if (*after > *before) return ListKind::improved;
  }
  // Reached with equal grades of 1 or 2, or when a side has no grade. New issues outweigh fixed
  // ones, and fixed issues alone count as an improvement only from grade 1.
  if (!change.new_issues.empty()) return ListKind::new_problems;
  if (!change.fixed_issues.empty() && before && *before == 1) return ListKind::improved;
  return std::nullopt;
}

}  // namespace

Comparison compare_results(const PreviousResult& before, const ScanResult& after) {
  Comparison comparison;
  const Counts old_counts = count(before);
  const Counts new_counts = count(after);
  comparison.totals = totals(old_counts, new_counts);
  comparison.ready_percent_before = percent_half_even(old_counts.ready, old_counts.documents);
  comparison.ready_percent_after = percent_half_even(new_counts.ready, new_counts.documents);

  // A path met twice (only a hostile file has that) pairs its first record.
  std::unordered_map<std::string_view, std::size_t> old_by_path;
  for (std::size_t i = 0; i < before.records.size(); ++i) old_by_path.emplace(key_of(before.records[i]), i);
  // match gives the old record for each new one, null while unpaired; taken marks old records
  // already used, so none is paired twice.
  std::vector<const PreviousRecord*> match(after.records.size(), nullptr);
  std::vector<bool> taken(before.records.size(), false);
  for (std::size_t i = 0; i < after.records.size(); ++i) {
    const auto it = old_by_path.find(key_of(after.records[i]));
    // A second new record with the same path finds its partner taken and stays unmatched, left to
    // the content search.
    if (it == old_by_path.end() || taken[it->second]) continue;
    match[i] = &before.records[it->second];
    taken[it->second] = true;
  }
  // A document whose path is gone is looked for by its content among the
  // previous documents that no path claimed, first come first served.
  std::unordered_map<platform::Digest, std::vector<std::size_t>, platform::DigestHash> unclaimed_by_digest;
  // Filled from the last record to the first, so that back() yields the earliest one cheaply:
  // records 2 and 5 are stored as 5, 2, and 2 is handed out first.
  for (std::size_t i = before.records.size(); i-- > 0;)
    if (!taken[i] && before.records[i].content_digest)
      unclaimed_by_digest[*before.records[i].content_digest].push_back(i);
  for (std::size_t i = 0; i < after.records.size(); ++i) {
    if (match[i] || !after.records[i].content_digest) continue;
    const auto candidates = unclaimed_by_digest.find(*after.records[i].content_digest);
    if (candidates == unclaimed_by_digest.end() || candidates->second.empty()) continue;
    const std::size_t old_index = candidates->second.back();
    candidates->second.pop_back();
    match[i] = &before.records[old_index];
    taken[old_index] = true;
    // Counts each pair made by content, including those that end up in another list, so it can
    // exceed the length of the moved list.
    ++comparison.moved;
  }

  for (std::size_t i = 0; i < after.records.size(); ++i) {
    DocumentChange change = change_of(match[i], &after.records[i]);
    std::optional<ListKind> kind = match[i] ? list_of(change) : std::optional(ListKind::added);
    // A move is listed as such only when list_of found nothing else; a moved document that also
    // got worse appears under worse, with its previous path.
    if (!kind && !change.previous_path.empty()) kind = ListKind::moved;
    if (kind)
      comparison.lists[static_cast<std::size_t>(*kind)].push_back(std::move(change));
    else
      ++comparison.unchanged;
  }
  // What neither path nor content claimed is gone from the new scan.
  for (std::size_t i = 0; i < before.records.size(); ++i)
    if (!taken[i])
      comparison.lists[static_cast<std::size_t>(ListKind::removed)].push_back(change_of(&before.records[i], nullptr));
  return comparison;
}

PreviousResult previous_of(const ScanResult& result) {
  PreviousResult previous;
  previous.root = result.root;
  // The group figures are taken now because the copied records below no longer carry their group
  // names.
  const Counts counts = count(result);
  previous.duplicate_groups = counts.duplicate_groups;
  previous.version_groups = counts.version_groups;
  previous.knowledge_bases = counts.knowledge_bases;
  previous.records.reserve(result.records.size());
  for (const FileRecord& record : result.records)
    previous.records.push_back({record.relative_path, record.native_path, record.use_status, record.issues,
                                record.sensitive_risks, record.content_digest});
  return previous;
}

// The index is not checked, so kind must be one of the enumerators that LIST_NAMES covers.
std::string_view list_title(ListKind kind) { return LIST_NAMES[static_cast<std::size_t>(kind)].title; }
std::string_view list_key(ListKind kind) { return LIST_NAMES[static_cast<std::size_t>(kind)].key; }

// Uses the percentages compare_results already rounded; with 12 blocked before and 7 now, and 40
// and 55 percent ready, it reads 12 → 7 and 40% → 55%.
std::string comparison_line(const Comparison& comparison) {
  const Figure& blocked = comparison.totals.not_ready;
  return "与上次相比：暂不能使用 " + with_separators(blocked.before) + " → " + with_separators(blocked.after) +
         " 份，可直接使用 " + std::to_string(comparison.ready_percent_before) + "% → " +
         std::to_string(comparison.ready_percent_after) + "%";
}

}  // namespace varnel::compare
