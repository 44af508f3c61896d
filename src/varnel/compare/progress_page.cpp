/*
 * Renders a Comparison as one HTML page and writes it into a folder. render_progress_page opens
 * the page frame, then three section functions append to the same HtmlWriter: the grade bars, the
 * table of figures and the lists of documents. Each section closes the elements it opened, and the
 * page function closes the frame. Only export_progress_page touches the disk.
 */
#include "varnel/compare/progress_page.hpp"

#include <array>

#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/format/numbers.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/report/figures.hpp"
#include "varnel/report/contact_section.hpp"
#include "varnel/report/html.hpp"
#include "varnel/report/page.hpp"
#include "varnel/report/style_sheet.hpp"

namespace varnel::compare {
namespace {

namespace fs = std::filesystem;
using report::GRADE_COLORS;
using report::HtmlWriter;

// The page's own rules, after the report's whole style sheet; every class
// begins with "progress-" so none meets a rule of the report.
constexpr std::string_view PAGE_RULES =
    ".progress-bars{display:grid;gap:12px}"
    ".progress-bar{display:grid;grid-template-columns:48px 1fr;align-items:center;gap:12px;font-size:14px;"
    "color:#475569}"
    ".progress-bar .status-stack{height:34px}"
    ".progress-table td:nth-child(n+2),.progress-table th:nth-child(n+2){text-align:right}"
    ".progress-table th:first-child{width:40%}"
    ".progress-table th:nth-child(2){width:20%}"
    ".progress-change{font-weight:700;white-space:nowrap}"
    ".progress-change.better{color:var(--green)}"
    ".progress-change.worse{color:var(--red)}"
    ".progress-change.same{color:var(--muted);font-weight:400}"
    ".progress-list+.progress-list{margin-top:18px}"
    ".progress-list h3 small{font-size:14px;font-weight:400;color:var(--muted);margin-left:8px}"
    "@media(max-width:800px){.progress-table th:first-child{width:auto}}";

// Whether a rise of a figure is good news (more usable documents, more
// suggested knowledge bases), bad news (problems) or neither (the count).
enum class Direction { up_is_better, down_is_better, neutral };

std::string count_text(std::int64_t count) { return with_separators(count) + " 份"; }

// The counts come in the order ready, needs work, not ready. section_grades reads them by the
// index of GRADE_COLORS, so the two orders must agree and GRADE_COLORS may not hold more than
// three entries.
std::array<std::int64_t, 3> grade_counts(const Totals& t, bool after) {
  const auto pick = [after](const Figure& f) { return after ? f.after : f.before; };
  return {pick(t.ready), pick(t.needs_work), pick(t.not_ready)};
}

void grade_bar(HtmlWriter& html, std::string_view label, const std::array<std::int64_t, 3>& counts,
               std::int64_t total) {
  html.open("div", {{"class", "progress-bar"}}).fixed_element("span", label).open("div", {{"class", "status-stack"}});
  report::grade_segments(html, counts, total);
  html.close("div").close("div");
}

void section_grades(HtmlWriter& html, const Comparison& comparison) {
  const Totals& t = comparison.totals;
  const auto before = grade_counts(t, false);
  const auto after = grade_counts(t, true);
  report::section_head(html, "01", "三种结果的变化");
  html.open("article", {{"class", "panel"}}).open("div", {{"class", "progress-bars"}});
  grade_bar(html, "上次", before, t.documents.before);
  grade_bar(html, "本次", after, t.documents.after);
  html.close("div").open("div", {{"class", "status-legend"}});
  for (std::size_t i = 0; i < GRADE_COLORS.size(); ++i)
    html.open("div")
        .empty("i", {{"style", "background:" + std::string(GRADE_COLORS[i].color)}})
        .fixed_element("span", GRADE_COLORS[i].status)
        .text_element("strong", count_text(before[i]) + " → " + count_text(after[i]))
        .close("div");
  html.close("div");
  // Documents that are not new were paired with an earlier one by path or content: 120 now with 5
  // added gives 115. Moved documents are already part of that number, so the note puts them in
  // brackets after it.
  const std::int64_t matched = t.documents.after - static_cast<std::int64_t>(comparison.list(ListKind::added).size());
  std::string note = "本次共检查 " + with_separators(t.documents.after) + " 份资料：" + with_separators(matched) +
                     " 份与上次是同一份资料";
  if (comparison.moved > 0) note += "（其中 " + with_separators(comparison.moved) + " 份移动或改名）";
  note += "，新增 " + count_text(static_cast<std::int64_t>(comparison.list(ListKind::added).size())) +
          "，上次有、本次未找到 " + count_text(static_cast<std::int64_t>(comparison.list(ListKind::removed).size())) +
          "。";
  html.text_element("p", {{"class", "note"}}, note).close("article").close("section");
}

// Writes one table row: label, before, after and the change. Unequal values get an arrow and a
// magnitude whatever the direction; direction only decides the colour class, and a neutral figure
// keeps "same".
void figure_row(HtmlWriter& html, const Figure& figure, Direction direction) {
  const std::int64_t difference = figure.after - figure.before;
  std::string tone = "same";
  std::string change = "持平";
  if (difference != 0) {
    change = (difference > 0 ? "↑ " : "↓ ") + with_separators(difference > 0 ? difference : -difference);
    // The tone is better when the movement agrees with the wanted direction. Not-ready going 12 →
    // 3 is not a rise, and a rise is not wanted, so both sides are false and the tone is better.
    // Ready going 12 → 3 compares false with true and is worse.
    if (direction != Direction::neutral)
      tone = (difference > 0) == (direction == Direction::up_is_better) ? "better" : "worse";
  }
  html.open("tr")
      .text_element("td", figure.label)
      .text_element("td", with_separators(figure.before))
      .text_element("td", with_separators(figure.after))
      .open("td")
      .text_element("span", {{"class", "progress-change " + tone}}, change)
      .close("td")
      .close("tr");
}

void section_figures(HtmlWriter& html, const Comparison& comparison) {
  const Totals& t = comparison.totals;
  report::section_head(html, "02", "各项指标的变化");
  html.open("article", {{"class", "panel"}})
      .open("table", {{"class", "progress-table"}})
      .open("thead")
      .open("tr")
      .fixed_element("th", "项目")
      .fixed_element("th", "上次")
      .fixed_element("th", "本次")
      .fixed_element("th", "变化")
      .close("tr")
      .close("thead")
      .open("tbody");
  figure_row(html, t.documents, Direction::neutral);
  figure_row(html, t.ready, Direction::up_is_better);
  figure_row(html, t.needs_work, Direction::down_is_better);
  figure_row(html, t.not_ready, Direction::down_is_better);
  // Only the problems that either check-up found; eleven rows of 0 → 0 say nothing.
  for (const Figure& problem : t.problems)
    if (problem.before != 0 || problem.after != 0)
      figure_row(html, {"问题：" + problem.label, problem.before, problem.after}, Direction::down_is_better);
  // Written without the zero filter used for the problems: this list holds kinds that appeared in
  // one result or the other, not a whole catalogue.
  for (const Figure& kind : t.sensitive)
    figure_row(html, {"敏感信息：" + kind.label + "（处）", kind.before, kind.after}, Direction::down_is_better);
  figure_row(html, t.duplicate_groups, Direction::down_is_better);
  figure_row(html, t.version_groups, Direction::down_is_better);
  figure_row(html, t.knowledge_bases, Direction::neutral);
  html.close("tbody")
      .close("table")
      .fixed_element("p", {{"class", "note"}},
                     "问题按份数统计，同一份资料可能同时存在多个问题；敏感信息按命中处数统计，不展示具体号码或原文。")
      .close("article")
      .close("section");
}

// Gives an empty string for no issues; change_detail tests for that first, so no label stands
// without a list behind it.
std::string joined(const std::vector<std::string>& issues) {
  std::string out;
  for (const std::string& issue : issues) {
    if (!out.empty()) out += LIST_SEPARATOR;
    out += issue;
  }
  return out;
}

// The line under a document's path.
std::string change_detail(const DocumentChange& change, ListKind kind) {
  std::vector<std::string> parts;
  // Added and removed are settled by kind before the statuses are compared, because one of their
  // two statuses is empty and the general form would print an arrow with a blank side.
  if (kind == ListKind::added)
    parts.push_back("本次新增，" + change.after_status);
  else if (kind == ListKind::removed)
    parts.push_back("上次为" + change.before_status + "，本次未找到");
  else if (change.before_status == change.after_status)
    parts.push_back("仍为" + change.after_status);
  else
    parts.push_back(change.before_status + " → " + change.after_status);
  if (!change.previous_path.empty()) parts.push_back("由“" + change.previous_path + "”移动或改名而来");
  // A removed document's problems went away with it, so they are not reported as solved.
  if (!change.fixed_issues.empty() && kind != ListKind::removed) parts.push_back("已解决：" + joined(change.fixed_issues));
  if (!change.remaining_issues.empty()) parts.push_back("仍存在：" + joined(change.remaining_issues));
  if (!change.new_issues.empty())
    parts.push_back((kind == ListKind::added ? "问题：" : "新出现：") + joined(change.new_issues));
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ISSUE_SEPARATOR;
    out += part;
  }
  return out;
}

// What changed comes first; the documents still blocked, often the longest
// list and the same as last time, come last.
constexpr std::array<ListKind, LIST_COUNT> PAGE_ORDER{
    ListKind::newly_usable, ListKind::improved, ListKind::worse, ListKind::new_problems,
    ListKind::added,        ListKind::removed,  ListKind::moved, ListKind::still_blocked,
};

// Writes one panel per non-empty list, in PAGE_ORDER rather than enum order. PAGE_ORDER must name
// each ListKind once: a kind left out would vanish from the page, and a repeated one would show
// twice.
void section_documents(HtmlWriter& html, const Comparison& comparison) {
  report::section_head(html, "03", "逐份资料的变化");
  bool any = false;
  for (const ListKind kind : PAGE_ORDER) {
    const auto& list = comparison.list(kind);
    if (list.empty()) continue;
    any = true;
    html.open("article", {{"class", "panel progress-list"}})
        .open("h3")
        .fixed(list_title(kind))
        .text_element("small", count_text(static_cast<std::int64_t>(list.size())))
        .close("h3")
        .open("ul", {{"class", "example-list"}});
    // At most LIST_LIMIT rows are written, while the heading above counts the whole list. With 55
    // documents, 50 rows are followed by a line for the other 5; with exactly 50 there is no such
    // line. The sizes are unsigned, so that subtraction needs the test in front of it.
    for (std::size_t n = 0; n < list.size() && n < LIST_LIMIT; ++n)
      html.open("li")
          .text_element("strong", list[n].path)
          .text_element("span", change_detail(list[n], kind))
          .close("li");
    if (list.size() > LIST_LIMIT)
      html.text_element("li", {{"class", "more"}},
                        "另有 " + with_separators(static_cast<std::int64_t>(list.size() - LIST_LIMIT)) +
                            " 份，请在《文档整改清单》中查看");
    html.close("ul").close("article");
  }
  // Still false only when all the lists are empty, still_blocked included; without this line the
  // section would then be a bare heading.
  if (!any) html.fixed_element("p", {{"class", "empty"}}, "两次体检之间，没有资料的结论发生变化。");
  html.close("section");
}

}  // namespace

// Reformats the leading ten characters and ignores whatever follows, so the time and offset never
// shift the date: it is the day as written. Text that does not begin like YYYY-MM-DD, empty text
// included, is returned whole.
std::string date_of_scan_time(std::string_view iso_time) {
  const auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
      if (i >= iso_time.size() || iso_time[i] < '0' || iso_time[i] > '9') return false;
    return true;
  };
  // The order of the tests matters: digits(8, 2) succeeds only with at least ten characters, so
  // the separators at 4 and 7 are read only once they exist. For 2026-5-1, position 6 is a dash,
  // digits(5, 2) fails and the text comes back unchanged.
  if (!digits(0, 4) || !digits(5, 2) || !digits(8, 2) || iso_time[4] != '-' || iso_time[7] != '-')
    return std::string(iso_time);
  return std::string(iso_time.substr(0, 4)) + "年" + std::string(iso_time.substr(5, 2)) + "月" +
         std::string(iso_time.substr(8, 2)) + "日";
}

std::string headline(const Comparison& comparison, std::string_view previous_date) {
  const Figure& blocked = comparison.totals.not_ready;
  return "上次体检 " + std::string(previous_date) + "：暂不能使用 " + count_text(blocked.before) + " → 本次 " +
         count_text(blocked.after);
}

std::string render_progress_page(const Comparison& comparison, const PageTexts& texts) {
  HtmlWriter html;
  // The frame is still inside its header element after this call, so the subtitle and the dates
  // land there before header is closed and main is opened.
  report::open_report_page(html, texts.company, "整改进展", PAGE_RULES);
  html
      .text_element("p", {{"class", "subtitle"}}, headline(comparison, texts.previous_date))
      .open("div", {{"class", "hero-meta"}})
      .text_element("span", "上次体检：" + texts.previous_date)
      .text_element("span", "本次体检：" + texts.date)
      .text_element("span", "体检范围：" + texts.folder_name)
      .close("div");
  write_brand_line(html);
  html.close("header").open("main");
  // The section numbers 01 to 03 are literals inside these functions, so the calls must stay in
  // this order.
  section_grades(html, comparison);
  section_figures(html, comparison);
  section_documents(html, comparison);
  // This text tells the reader how compare_results pairs documents, by path and then by content; a
  // change to that pairing must be repeated here.
  html.fixed_element("p", {{"class", "footnote"}},
                     "本页由本地工具对比两次体检结果自动生成：路径相同的视为同一份资料，路径不同但内容完全相同的视为移动或改名。"
                     "每份资料的问题和处理建议，请查看本次的《Varnel报告》和《文档整改清单》。")
      .close("main")
      .close("div")
      .close("body")
      .close("html");
  return html.take();
}

fs::path export_progress_page(const Comparison& comparison, const PageTexts& texts, const fs::path& folder) {
  // follow_up builds this same path to remove an outdated page, so the name and its conversion
  // must match there.
  const fs::path path = folder / platform::path_from_text(std::string(PROGRESS_PAGE_FILE_NAME));
  // The page is complete before the write starts, so a failure while rendering leaves an earlier
  // page as it was.
  const std::string page = render_progress_page(comparison, texts);
  platform::write_text_file_replacing(path, page, "无法写入整改进展");
  return path;
}

}  // namespace varnel::compare
