/*
 * Turns a finished Comparison into one JSON object. comparison_json builds the totals, then the
 * lists, and moves both into the result, while small helpers give each Figure and each
 * DocumentChange one fixed shape. ordered_json keeps keys in insertion order, so the order of the
 * assignments is the order of the output.
 */
#include "varnel/compare/comparison_json.hpp"

namespace varnel::compare {
namespace {

using json = nlohmann::ordered_json;

json figure(const Figure& f) { return json{{"label", f.label}, {"before", f.before}, {"after", f.after}}; }

json figures(const std::vector<Figure>& list) {
  // Starting from array() makes an empty list print as [], where a default json would print as
  // null.
  json out = json::array();
  for (const Figure& f : list) out.push_back(figure(f));
  return out;
}

json document(const DocumentChange& change) {
  json out;
  out["path"] = change.path;
  out["previous_path"] = change.previous_path;
  out["before"] = change.before_status;
  out["after"] = change.after_status;
  out["fixed_issues"] = change.fixed_issues;
  out["remaining_issues"] = change.remaining_issues;
  out["new_issues"] = change.new_issues;
  return out;
}

}  // namespace

json comparison_json(const Comparison& comparison, std::string_view previous_scanned_at) {
  const Totals& t = comparison.totals;
  json totals;
  totals["documents"] = figure(t.documents);
  totals["ready"] = figure(t.ready);
  totals["needs_work"] = figure(t.needs_work);
  totals["not_ready"] = figure(t.not_ready);
  // Built by hand because the percentages are plain integers, not a Figure, so this entry has no
  // label.
  totals["ready_percent"] = json{{"before", comparison.ready_percent_before}, {"after", comparison.ready_percent_after}};
  totals["problems"] = figures(t.problems);
  totals["sensitive_hits"] = figures(t.sensitive);
  totals["duplicate_groups"] = figure(t.duplicate_groups);
  totals["version_groups"] = figure(t.version_groups);
  totals["knowledge_bases"] = figure(t.knowledge_bases);

  json lists;
  // The index doubles as the ListKind, so the enum's values must run from 0 to LIST_COUNT - 1 and
  // comparison.lists must hold that many entries.
  for (std::size_t i = 0; i < LIST_COUNT; ++i) {
    json list = json::array();
    for (const DocumentChange& change : comparison.lists[i]) list.push_back(document(change));
    lists[std::string(list_key(static_cast<ListKind>(i)))] = std::move(list);
  }
  json out;
  out["previous_scanned_at"] = std::string(previous_scanned_at);
  out["totals"] = std::move(totals);
  out["moved"] = comparison.moved;
  out["unchanged"] = comparison.unchanged;
  out["lists"] = std::move(lists);
  return out;
}

}  // namespace varnel::compare
