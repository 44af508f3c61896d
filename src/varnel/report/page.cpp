/*
 * Builds the health report as one HTML string and writes it to disk. render_report supplies
 * today's date, render_report_on resolves the company text, and page_text assembles the page;
 * export_report prepares the folder and hands over to write_report, which also renders through
 * page_text. One HtmlWriter passes through open_report_page and the five section functions in page
 * order. Some tags opened by one function are closed by another, so the sequence of calls has to
 * be kept.
 */
#include "varnel/report/page.hpp"

#include <array>
#include <cstdio>
#include <ctime>

#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/format/company.hpp"
#include "varnel/format/numbers.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/report/contact_section.hpp"
#include "varnel/report/figures.hpp"
#include "varnel/report/html.hpp"
#include "varnel/report/problems.hpp"
#include "varnel/report/style_sheet.hpp"

namespace varnel::report {
namespace {

namespace fs = std::filesystem;


// Written unescaped by section_04 as the items of a numbered list, so their order is the advised
// order of work and the texts must hold no markup characters.
constexpr std::array<std::string_view, 6> ACTIONS{
    "打开《文档整改清单》，先筛选“优先处理”，给每份资料指定负责人和完成时间；",
    "优先解决无法读取、扫描件、空白内容和乱码问题，处理后抽查正文、表格、数字和日期；",
    "把重复或多版本资料放在一起确认正式版，历史版单独归档，不与正式版同时入库；",
    "把附件和模板集中到统一下载位置，并在相关知识说明中补充下载地址或获取路径；",
    "对含敏感信息的资料确认使用对象：可以脱敏的先脱敏，不能脱敏的放入限制访问的知识库；",
    "完成一轮整改后重新运行本工具，确认“暂不能使用”和“整理后使用”的数量是否下降。",
};


// section_head leaves the section element open, so this and each of the following section
// functions ends by closing it. The conclusion and the cards are inserted unescaped and therefore
// have to be finished HTML.
void section_01(HtmlWriter& html, const ScanResult& result) {
  section_head(html, "01", "体检结论与关键指标");
  html.fixed(conclusion_html(result))
      .fixed_element("div", {{"class", "metrics"}}, metric_cards(result))
      .fixed_element("p", {{"class", "note"}},
                     "说明：可直接解析、需特殊处理、暂无法解析三项之和等于总文档数；疑似重复文档是交叉指标，不参与相加。")
      .close("section");
}

// length_distribution_note returns plain text and goes through text_element, while the two charts
// are finished fragments that have already escaped their labels.
void section_02(HtmlWriter& html, const ScanResult& result) {
  section_head(html, "02", "现有资料是什么");
  html.open("div", {{"class", "two-col"}})
      .open("article", {{"class", "panel"}})
      .fixed_element("h3", "格式分布")
      .fixed(donut_chart(grouped_types(result), static_cast<std::int64_t>(result.total_files())))
      .close("article")
      .open("article", {{"class", "panel"}})
      .fixed_element("h3", "文档长度分布")
      .fixed(bar_chart(length_distribution(result)))
      .text_element("p", {{"class", "note"}}, length_distribution_note(result))
      .close("article")
      .close("div")
      .close("section");
}

void section_03(HtmlWriter& html, const ScanResult& result) {
  section_head(html, "03", "现有资料能不能用");
  html.open("article", {{"class", "panel"}})
      .fixed(status_chart(result))
      .fixed_element("p", {{"class", "note"}},
                     "“可以直接解析”只代表电脑能够读取；是否适合进入知识库，还要考虑重复版本、敏感信息和内容质量等问题。")
      .fixed_element("h3", {{"style", "margin-top:26px"}}, "三种结果是怎么判断的")
      .fixed(use_status_standards(result))
      .close("article")
      .close("section");
}

void section_04(HtmlWriter& html, const ScanResult& result) {
  // The same list feeds the chart and the table, so bars and rows keep one order.
  const auto problems = top_problems(result);
  CountedItems bars;
  for (const auto& problem : problems) bars.emplace_back(problem.label, problem.count);

  section_head(html, "04", "最需要处理的问题");
  html.open("article", {{"class", "panel"}})
      .fixed(bar_chart(bars, {.color = "#f59e0b", .label_width = 150}))
      .open("table")
      .open("thead")
      .open("tr")
      .fixed_element("th", "主要问题")
      .fixed_element("th", "涉及文档举例")
      .fixed_element("th", "建议处理方式")
      .close("tr")
      .close("thead")
      .open("tbody");
  for (const auto& problem : problems) {
    html.open("tr")
        .open("td")
        .text_element("strong", problem.label)
        .fixed_element("div", {{"class", "problem-count"}}, with_separators(problem.count) + "份")
        .close("td")
        .fixed_element("td", problem_examples(result, problem.label))
        .text_element("td", {{"class", "recommendation"}}, problem.recommendation)
        .close("tr");
  }
  // Without problems the table body would have no rows, so one cell across the three columns says
  // that nothing was found.
  if (problems.empty())
    html.open("tr").fixed_element("td", {{"colspan", "3"}}, "未发现集中问题").close("tr");
  html.close("tbody")
      .close("table")
      .fixed_element("p", {{"class", "note"}},
                     "同一份资料可能同时存在多个问题，以上数量不与资料总数直接相加。敏感信息只显示风险类别和命中数量，不在报告中展示具体号码或原文。")
      .close("article")
      .open("div", {{"class", "actions"}})
      .fixed_element("strong", "建议按这个顺序开始整改：")
      .open("ol");
  for (std::string_view action : ACTIONS) html.fixed_element("li", action);
  html.close("ol").close("div").close("section");
}

void section_05(HtmlWriter& html, const ScanResult& result) {
  section_head(html, "05", "建议规划的知识库");
  html.fixed_element("div", {{"class", "kb-grid"}}, knowledge_base_cards(result))
      .fixed_element("p", {{"class", "note"}},
                     "以上建议根据文件夹、文件名称和内容中的常见词语自动整理。正式建设时，还需要结合实际用途和使用范围进行确认。")
      .close("section");
}

}  // namespace

void section_head(HtmlWriter& html, std::string_view number, std::string_view title) {
  html.open("section")
      .open("div", {{"class", "section-head"}})
      .open("h2")
      .fixed_element("span", {{"class", "section-no"}}, number)
      .fixed(title)
      .close("h2")
      .close("div");
}

std::string scanned_folder_name(const ScanResult& result) {
  // filename() is empty for a path that ends in a separator: "/data/docs/" would give "", and
  // gives "docs" once the separator is removed.
  return platform::path_text(platform::without_trailing_separator(result.root).filename());
}

std::string date_text(const CalendarTime& local_date) {
  // Three ints take at most 33 characters and the three Chinese characters 9 bytes in UTF-8, so 64
  // bytes hold any date uncut with its terminator.
  std::array<char, 64> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), "%d年%02d月%02d日", local_date.year,
                                   local_date.month, local_date.day);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string today_text() { return date_text(local_calendar_time(std::time(nullptr))); }

std::string render_report(const ScanResult& result, std::optional<std::string_view> company_name) {
  return render_report_on(result, company_name, today_text());
}

// Returns with html, body, the report div and the header still open; the caller closes them, as
// page_text does. The company is escaped as data, but title and extra_rules are written unchanged
// and must come from the program. extra_rules follows the style sheet so that its rules win at
// equal specificity.
void open_report_page(HtmlWriter& html, std::string_view company, std::string_view title,
                      std::string_view extra_rules) {
  html.fixed("<!doctype html>")
      .open("html", {{"lang", "zh-CN"}})
      .open("head")
      .void_element("meta", {{"charset", "utf-8"}})
      .void_element("meta", {{"name", "viewport"}, {"content", "width=device-width,initial-scale=1"}})
      .open("title")
      .text(company)
      .fixed(title)
      .close("title")
      .open("style")
      .fixed(STYLE_SHEET)
      .fixed(extra_rules)
      .close("style")
      .close("head")
      .open("body")
      .open("div", {{"class", "report"}})
      .open("header", {{"class", "hero"}})
      .text_element("div", {{"class", "eyebrow"}}, company)
      .fixed_element("h1", title);
}

std::string render_report_on(const ScanResult& result, std::optional<std::string_view> company_name,
                             std::string_view date) {
  return page_text(result, resolve_company_text(company_name, result.root), date);
}

std::string page_text(const ScanResult& result, std::string_view company, std::string_view date) {
  HtmlWriter html;
  open_report_page(html, company, "Varnel报告");
  // The folder name comes from the disk and is escaped. The date is not, so callers have to pass
  // plain text such as date_text makes.
  html
      .fixed_element("p", {{"class", "subtitle"}},
                     "本次共盘点 " + with_separators(static_cast<std::int64_t>(result.total_files())) + " 份资料")
      .open("div", {{"class", "hero-meta"}})
      .open("span")
      .fixed("体检日期：")
      .fixed(date)
      .close("span")
      .open("span")
      .fixed("体检范围：")
      .text(scanned_folder_name(result))
      .close("span")
      .close("div");
  write_brand_line(html);
  html.close("header").open("main");
  section_01(html, result);
  section_02(html, result);
  section_03(html, result);
  section_04(html, result);
  section_05(html, result);
  // The dialog stands after the report div, directly in the body, and the script follows it, so
  // the dialog's elements are already parsed when the script runs.
  html.fixed(cta_section())
      .fixed_element("p", {{"class", "footnote"}},
                     "本报告由本地工具自动生成，结果用于知识库建设前的初步盘点，不替代企业内部的业务、法律与安全判断。")
      .close("main")
      .close("div")
      .fixed(contact_dialog())
      .fixed(dialog_script())
      .close("body")
      .close("html");
  return html.take();
}

fs::path export_report(const ScanResult& result, const fs::path& output_folder,
                       std::optional<std::string_view> company_name) {
  // If the resolved company text is a temporary, it lives until write_report returns, so the view
  // passed on stays valid throughout.
  return write_report(result, platform::create_output_folder(output_folder),
                      resolve_company_text(company_name, result.root));
}

fs::path write_report(const ScanResult& result, const fs::path& folder, std::string_view company) {
  const fs::path report_path = folder / platform::path_from_text(std::string(REPORT_FILE_NAME));
  // The page is rendered completely before the file is touched, so an exception while building it,
  // such as the one kind_color throws, leaves an earlier report as it was.
  const std::string page = page_text(result, company, today_text());
  platform::write_text_file_replacing(report_path, page, "无法写入报告");
  return report_path;
}

}  // namespace varnel::report
