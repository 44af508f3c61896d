#pragma once
// What changed between two check-ups of the same folder: the totals then and
// now, and every document that got better, stayed blocked, got worse, gained
// problems, appeared, went away or only moved. Pure functions of the two
// results (their records' content digests included); nothing is read from
// disk here.
// Threads: any thread; a Comparison is a plain value.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/types/previous_result.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::compare {

// One figure then and now.
struct Figure {
  std::string label;
  std::int64_t before = 0;
  std::int64_t after = 0;
  bool operator==(const Figure&) const = default;
};

struct Totals {
  Figure documents, ready, needs_work, not_ready;
  std::vector<Figure> problems;   // every problem category of the report, in its catalogue order
  std::vector<Figure> sensitive;  // hits by kind, kinds in order of first appearance (before, then after)
  Figure duplicate_groups, version_groups, knowledge_bases;
  bool operator==(const Totals&) const = default;
};

// One document in the lists. `previous_path` is set when the document was
// found again by its content after a move or a rename.
struct DocumentChange {
  std::string path;
  std::string previous_path;
  std::string before_status;  // empty for an added document
  std::string after_status;   // empty for a removed one
  std::vector<std::string> fixed_issues;      // there before, gone now
  std::vector<std::string> remaining_issues;  // there both times
  std::vector<std::string> new_issues;        // there now only
  bool operator==(const DocumentChange&) const = default;
};

// `moved`: found again by content after a move or a rename, and otherwise
// in none of the other lists.
enum class ListKind { newly_usable, improved, still_blocked, worse, new_problems, added, removed, moved };
inline constexpr std::size_t LIST_COUNT = 8;

struct Comparison {
  Totals totals;
  // Indexed by ListKind; documents in the current scan's record order (the
  // removed ones in the previous scan's).
  std::vector<std::vector<DocumentChange>> lists = std::vector<std::vector<DocumentChange>>(LIST_COUNT);
  std::int64_t moved = 0;      // documents found again by content
  std::int64_t unchanged = 0;  // matched documents in none of the lists
  std::int64_t ready_percent_before = 0, ready_percent_after = 0;

  const std::vector<DocumentChange>& list(ListKind kind) const { return lists[static_cast<std::size_t>(kind)]; }
  bool operator==(const Comparison&) const = default;
};

// Documents are paired by their exact path (native bytes where the text is
// not UTF-8), then the rest by content digest. Every figure saturates at
// INT64_MAX rather than overflow.
Comparison compare_results(const PreviousResult& before, const ScanResult& after);

// What a result leaves for the next check-up, without writing it.
PreviousResult previous_of(const ScanResult& result);
// The list of the window and the page, e.g. "已可直接使用".
std::string_view list_title(ListKind kind);
// The key of a list in JSON, e.g. "newly_usable".
std::string_view list_key(ListKind kind);

// "与上次相比：暂不能使用 12 → 3 份，可直接使用 20% → 61%"
std::string comparison_line(const Comparison& comparison);

}  // namespace varnel::compare
