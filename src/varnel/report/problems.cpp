/*
 * Turns one ScanResult into ranked problem data, plain-text sentences and finished HTML fragments.
 * A problem label is the key on the problem side: it selects a rule, whose markers are matched
 * against each record's issues text to count, collect and quote records. The status side ignores
 * those rules and compares use_status instead. Nothing is cached between calls, so the functions
 * can be called in any order, and each one recounts from the records it is given.
 */
#include "varnel/report/problems.hpp"

#include <algorithm>
#include <array>

#include "varnel/format/numbers.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/report/figures.hpp"
#include "varnel/report/html.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel::report {
namespace {


// Also the index of the first entry that top_problems cuts off.
constexpr std::size_t MAX_PROBLEMS = 5;

// The tone becomes the card's second CSS class, so it needs a matching .standard-card rule in the
// style sheet; without one the card keeps the default grey top border.
struct StatusStandard {
  std::string_view status;
  std::string_view tone;
  std::string_view description;
};
// The array order is the order of the cards in the report.
constexpr std::array<StatusStandard, 3> STATUS_STANDARDS{{
    {READY, "ready", "正文可读取，且未发现明显的格式、内容或版本问题。正式上线前仍需业务负责人确认。"},
    {NEEDS_WORK, "work", "资料仍有利用价值，但存在可以修复的问题，需要先完成整理。"},
    {NOT_READY, "blocked", "当前无法可靠读取，或者属于不应重复入库的文件，需要处理后重新体检。"},
}};

// Larger count first, then label by code point (byte order of UTF-8 is code-point order).
bool ranks_before(const ProblemEntry& a, const ProblemEntry& b) {
  if (a.count != b.count) return a.count > b.count;
  return a.label < b.label;
}

// Callers pass the number of records left out, and only when it is above zero: 7 matches with a
// limit of 4 give 3.
std::string more_item_text(std::size_t remaining) {
  return "另有 " + with_separators(static_cast<std::int64_t>(remaining)) + " 份，请在《文档整改清单》中查看";
}

}  // namespace

std::span<const std::string_view> problem_markers(std::string_view label) {
  for (const ProblemRule& rule : PROBLEM_RULES)
    if (rule.label == label) return rule.markers;
  return {};
}

std::string_view problem_recommendation(std::string_view label) {
  for (const ProblemRule& rule : PROBLEM_RULES)
    if (rule.label == label) return rule.recommendation;
  return {};
}

// A record counts once for each rule it matches, so one file can raise several counts and their
// sum can exceed the number of files. The full ranking is sorted before it is cut, because the
// sensitive entry must be looked for among those that fell off.
std::vector<ProblemEntry> top_problems(const ScanResult& result) {
  std::vector<ProblemEntry> ranking;
  for (const ProblemRule& rule : PROBLEM_RULES) {
    const auto count = std::count_if(result.records.begin(), result.records.end(), [&](const FileRecord& r) {
      return holds_marker(r.issues, rule.markers);
    });
    // Rules that no record matches are dropped, so the result can hold fewer than five entries or
    // none.
    if (count > 0) ranking.push_back({std::string(rule.label), count, std::string(rule.recommendation)});
  }
  std::stable_sort(ranking.begin(), ranking.end(), ranks_before);
  // Besides saving work, this keeps begin() + MAX_PROBLEMS below from running past the end.
  if (ranking.size() <= MAX_PROBLEMS) return ranking;
  // Only the cut-off tail is searched. If the sensitive entry already ranks in the first five, the
  // search ends at end() and nothing is replaced.
  const auto sensitive = std::find_if(ranking.begin() + MAX_PROBLEMS, ranking.end(),
                                      [](const ProblemEntry& e) { return e.label == PROBLEM_SENSITIVE; });
  std::vector<ProblemEntry> top(ranking.begin(), ranking.begin() + MAX_PROBLEMS);
  if (sensitive != ranking.end()) {
    // It ranked below all five, so it stays last once it takes the fifth place.
    top.back() = *sensitive;
    std::stable_sort(top.begin(), top.end(), ranks_before);
  }
  return top;
}

std::vector<const FileRecord*> affected_records(const ScanResult& result, std::string_view label) {
  const auto markers = problem_markers(label);
  std::vector<const FileRecord*> affected;
  // An unknown label stops here with no records.
  if (markers.empty()) return affected;
  for (const auto& record : result.records)
    if (holds_marker(record.issues, markers)) affected.push_back(&record);
  return affected;
}

// Picks the text that best explains why this record is listed under this label. Three kinds of
// problem have a more specific source than the issues text; the rest, and unreadable or scanned
// files without a parse issue, go on to the filter at the end.
std::string example_detail(const FileRecord& record, std::string_view label) {
  if (label == PROBLEM_SENSITIVE)
    return record.sensitive_risks.empty() ? std::string("检测到敏感信息特征") : record.sensitive_risks;
  if (label == PROBLEM_DUPLICATES) {
    // The duplicate group wins when a record belongs to both kinds of group.
    if (!record.duplicate_group.empty()) return record.issues + "；所属" + record.duplicate_group;
    if (!record.version_group.empty()) return record.issues + "；所属" + record.version_group;
    return record.issues;
  }
  if ((label == PROBLEM_SCANNED || label == PROBLEM_UNREADABLE) && !record.parse_issue.empty())
    return record.parse_issue;
  // Keeps only the parts of the issues text that belong to this label, in their original order: of
  // three parts with one matching, that one alone is shown. If no part matches, the whole text is
  // returned.
  const auto markers = problem_markers(label);
  std::vector<std::string> kept;
  for (std::string_view part : split_issues(record.issues))
    if (holds_marker(part, markers)) kept.emplace_back(part);
  return kept.empty() ? record.issues : text::join(kept, ISSUE_SEPARATOR);
}

// With no affected records this still returns an empty list element, unlike status_examples, which
// returns empty text.
std::string problem_examples(const ScanResult& result, std::string_view label, std::size_t limit) {
  const auto affected = affected_records(result, label);
  HtmlWriter html;
  html.open("ul", {{"class", "example-list"}});
  const std::size_t shown = std::min(limit, affected.size());
  for (std::size_t i = 0; i < shown; ++i) {
    html.open("li")
        .text_element("strong", affected[i]->relative_path)
        .text_element("span", example_detail(*affected[i], label))
        .close("li");
  }
  if (affected.size() > shown) html.fixed_element("li", {{"class", "more"}}, more_item_text(affected.size() - shown));
  html.close("ul");
  return html.take();
}

std::vector<std::string> conclusion_paragraphs(const ScanResult& result) {
  const auto total = static_cast<std::int64_t>(result.total_files());
  const auto n = [](std::int64_t value) { return with_separators(value); };
  const std::int64_t direct = count_if_status(result, &FileRecord::parse_status, DIRECT);
  const std::int64_t special = count_if_status(result, &FileRecord::parse_status, SPECIAL);
  const std::int64_t unavailable = count_if_status(result, &FileRecord::parse_status, UNAVAILABLE);
  const std::int64_t ready = count_if_status(result, &FileRecord::use_status, READY);
  const std::int64_t needs_work = count_if_status(result, &FileRecord::use_status, NEEDS_WORK);
  const std::int64_t not_ready = count_if_status(result, &FileRecord::use_status, NOT_READY);
  // A record in both a duplicate and a version group counts once. This count is independent of
  // parse_status, so a file can be both directly readable and a suspected duplicate, and the four
  // figures of the second paragraph need not add up to the total.
  const std::int64_t duplicates =
      std::count_if(result.records.begin(), result.records.end(), [](const FileRecord& r) {
        return !r.duplicate_group.empty() || !r.version_group.empty();
      });

  std::vector<std::string> problems;
  // Takes the first three of at most five, so a sensitive entry that was only kept by taking the
  // fifth place is not named here.
  for (const auto& entry : top_problems(result)) {
    if (problems.size() == 3) break;
    problems.push_back(entry.label + "（" + n(entry.count) + "份）");
  }
  std::vector<std::string> plans;
  // The pending plan is not offered as a suggestion, though knowledge_base_cards still shows it.
  for (const auto& plan : result.knowledge_base_plans)
    if (plan.name != PENDING) plans.push_back(plan.name);

  return {
      "本次共检查" + n(total) + "份资料，总数据量" + format_size(result.total_size_bytes()) + "。",
      "从读取情况看：" + n(direct) + "份可直接解析，" + n(special) + "份需特殊处理，" + n(duplicates) +
          "份疑似重复，" + n(unavailable) + "份暂时无法解析。",
      "从入库情况看：" + n(ready) + "份（" + percent(ready, total) + "）未发现明显阻碍；" + n(needs_work) +
          "份（" + percent(needs_work, total) + "）需要先整理；" + n(not_ready) + "份（" +
          percent(not_ready, total) + "）不建议现在进入知识库。",
      "其中最需要处理的问题是：" + (problems.empty() ? std::string("未发现集中问题") : text::join(problems, LIST_SEPARATOR)) +
          "。",
      "建议规划知识库：" + (plans.empty() ? std::string("暂未形成明确建议") : text::join(plans, LIST_SEPARATOR)) + "。",
  };
}

std::string conclusion_html(const ScanResult& result) {
  HtmlWriter html;
  html.open("div", {{"class", "lead"}});
  for (const auto& paragraph : conclusion_paragraphs(result)) html.text_element("p", paragraph);
  html.close("div");
  return html.take();
}

// The first non-empty text of issues, parse_issue and scan_note is used, with a fixed phrase when
// all three are empty.
std::string status_example_detail(const FileRecord& record) {
  std::string detail = !record.issues.empty()        ? record.issues
                       : !record.parse_issue.empty() ? record.parse_issue
                       : !record.scan_note.empty()   ? record.scan_note
                                                     : std::string("需要人工确认");
  // Tests the text chosen above, not the issues field, so the risks are added in brackets only
  // where the reader sees the marker they explain.
  if (!record.sensitive_risks.empty() && detail.find(MARKER_SENSITIVE_DETAIL) != std::string::npos)
    detail += "（" + record.sensitive_risks + "）";
  return detail;
}

std::string status_examples(const ScanResult& result, std::string_view status, std::size_t limit) {
  std::vector<const FileRecord*> matching;
  for (const auto& record : result.records)
    if (record.use_status == status) matching.push_back(&record);
  // Returning before the list is opened keeps its dashed top border off a card that has no
  // examples.
  if (matching.empty()) return {};
  // Every status other than NEEDS_WORK gets the second wording, READY included;
  // use_status_standards avoids that by never asking for READY.
  const std::string_view suffix = status == NEEDS_WORK ? "需整理后再入库" : "当前不建议入库";
  HtmlWriter html;
  html.open("ul", {{"class", "status-example-list"}});
  const std::size_t shown = std::min(limit, matching.size());
  for (std::size_t i = 0; i < shown; ++i) {
    html.open("li")
        .text_element("strong", matching[i]->relative_path)
        .open("span")
        .text(status_example_detail(*matching[i]))
        .fixed("，")
        .fixed(suffix)
        .fixed("。")
        .close("span")
        .close("li");
  }
  if (matching.size() > shown) html.fixed_element("li", {{"class", "more"}}, more_item_text(matching.size() - shown));
  html.close("ul");
  return html.take();
}

std::string use_status_standards(const ScanResult& result) {
  const auto total = static_cast<std::int64_t>(result.total_files());
  HtmlWriter html;
  html.open("div", {{"class", "standards"}});
  for (const auto& standard : STATUS_STANDARDS) {
    const std::int64_t count = count_if_status(result, &FileRecord::use_status, standard.status);
    html.open("article", {{"class", "standard-card " + std::string(standard.tone)}})
        .open("div")
        .text_element("h3", standard.status)
        .fixed_element("strong", with_separators(count) + "份 · " + percent(count, total))
        .close("div")
        .text_element("p", standard.description);
    // The examples are already finished markup, so they go in through fixed. The default limit of
    // three applies to each card.
    if (standard.status != READY) html.fixed(status_examples(result, standard.status));
    html.close("article");
  }
  html.close("div");
  return html.take();
}

// Returns sibling article elements without a wrapper, in plan order, so the grid container has to
// come from the caller.
std::string knowledge_base_cards(const ScanResult& result) {
  HtmlWriter html;
  if (result.knowledge_base_plans.empty()) {
    html.fixed_element("p", {{"class", "empty"}}, "暂无足够资料形成候选知识库建议。");
    return html.take();
  }
  for (const auto& plan : result.knowledge_base_plans) {
    html.open("article", {{"class", plan.name == PENDING ? "kb-card pending" : "kb-card"}})
        .open("div", {{"class", "kb-head"}})
        .text_element("h3", plan.name)
        .fixed_element("strong", with_separators(plan.document_count) + "份")
        .close("div")
        .text_element("p", plan.description)
        .open("dl")
        .open("div")
        .fixed_element("dt", "当前情况")
        .text_element("dd", plan.current_situation)
        .close("div")
        .open("div")
        .fixed_element("dt", "主要问题")
        .text_element("dd", plan.main_issue)
        .close("div")
        .close("dl")
        .close("article");
  }
  return html.take();
}

}  // namespace varnel::report
