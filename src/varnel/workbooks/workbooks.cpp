#include "varnel/workbooks/workbooks.hpp"

#include <array>
#include <stdexcept>
#include <tuple>

#include "varnel/format/company.hpp"
#include "varnel/format/numbers.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/workbooks/styling.hpp"
#include "varnel/workbooks/xlsx_writer.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SEPARATOR = "｜";

// Date-times before this year cannot be stored in the 1900 date system.
constexpr int FIRST_DATE_YEAR = 1900;

Style key_figure_style(bool bold) {
  return Style{.font_size = 11,
               .bold = bold,
               .font_color = BLUE,
               .fill = LIGHT_BLUE,
               .h_align = HAlign::CENTER,
               .v_align = VAlign::CENTER};
}

Style explanation_row_style(Color fill) {
  return Style{.font_size = 10,
               .font_color = TEXT,
               .fill = fill,
               .v_align = VAlign::CENTER,
               .wrap = true};
}

Style governance_band_style() {
  return Style{.font_size = 14,
               .bold = true,
               .font_color = WHITE,
               .fill = BLUE,
               .v_align = VAlign::CENTER};
}

Style governance_text_style() {
  return Style{.font_size = 10,
               .font_color = TEXT,
               .fill = LIGHT_BLUE,
               .v_align = VAlign::TOP,
               .wrap = true};
}

Style contact_style() {
  return Style{.font_size = 10,
               .bold = true,
               .font_color = BLUE,
               .v_align = VAlign::CENTER,
               .wrap = true};
}

void put(Sheet& ws, int row, int column, CellValue value, const Style& style) {
  ws.set_value(row, column, std::move(value));
  ws.set_style(row, column, style);
}

std::string text_of(std::string_view view) { return std::string(view); }

void build_overview(Sheet& ws, const ScanResult& result, const std::string& company_name) {
  ws.hide_grid_lines();
  const std::array<double, 5> widths{20, 22, 24, 30, 20};
  for (std::size_t i = 0; i < widths.size(); ++i) ws.set_column_width(static_cast<int>(i) + 1, widths[i]);

  add_title(ws, "文档整改清单", company_name + text_of(SEPARATOR) + text_of(BRAND), 5);

  std::int64_t problems = 0, high = 0, medium = 0, low = 0;
  for (const FileRecord& record : result.records) {
    if (record.issues.empty()) continue;
    ++problems;
    if (record.priority == HIGH) ++high;
    else if (record.priority == MEDIUM) ++medium;
    else if (record.priority == LOW) ++low;
  }

  put(ws, 4, 1, "需要整改的资料", key_figure_style(false));
  put(ws, 4, 2, static_cast<double>(problems), key_figure_style(true));
  put(ws, 4, 3, text_of(HIGH), key_figure_style(false));
  put(ws, 4, 4, static_cast<double>(high), key_figure_style(true));
  put(ws, 4, 5,
      "共盘点 " + with_separators(static_cast<std::int64_t>(result.total_files())) + " 份",
      key_figure_style(false));
  ws.set_row_height(4, 34);

  ws.set_value(6, 1, "处理顺序");
  ws.set_value(6, 2, "数量");
  ws.set_value(6, 3, "怎么理解");
  ws.merge({6, 3, 6, 5});
  style_header(ws, 6, 1, 5);

  struct Explanation {
    std::string_view priority;
    std::int64_t count;
    std::string_view meaning;
    Color fill;
  };
  const std::array<Explanation, 3> rows{{
      {HIGH, high, "不处理就无法正常使用，建议首先解决。", RED},
      {MEDIUM, medium, "可能影响知识库效果或产生错误口径。", ORANGE},
      {LOW, low, "不影响第一阶段建设，可以逐步完善。", GRAY},
  }};
  int row = 7;
  for (const Explanation& explanation : rows) {
    ws.set_value(row, 1, text_of(explanation.priority));
    ws.set_value(row, 2, static_cast<double>(explanation.count));
    ws.set_value(row, 3, text_of(explanation.meaning));
    ws.merge({row, 3, row, 5});
    for (int column = 1; column <= 5; ++column) ws.set_style(row, column, explanation_row_style(explanation.fill));
    ws.set_row_height(row, 28);
    ++row;
  }

  ws.merge({12, 1, 12, 5});
  put(ws, 12, 1, "下一步：知识治理", governance_band_style());
  ws.set_row_height(12, 30);
  ws.merge({13, 1, 15, 5});
  put(ws, 13, 1,
      "知识库建设，不是只把文件导入系统。在这之前，还要完成版本确认、资料清理、格式处理、使用范围划分和知识库规划。"
      "\n\n"
      "免费预约一次30分钟报告解读，帮您确认哪些问题最值得先处理，以及知识库项目应该从哪里开始。",
      governance_text_style());

  ws.merge({17, 1, 18, 5});
  put(ws, 17, 1,
      text_of(BRAND) + "\n" + text_of(POSITIONING) + "\n手机/微信：" + text_of(CONTACT) +
          "｜微信公众号：" + text_of(WECHAT_OFFICIAL) + "｜小红书：" + text_of(XIAOHONGSHU),
      contact_style());
  ws.set_row_height(17, 34);
  ws.set_row_height(18, 34);
}

void build_list(Sheet& ws, const ScanResult& result) {
  const std::array<std::string_view, 7> headers{"文件名称", "所在位置", "当前情况", "发现的问题",
                                                "建议怎么处理", "处理顺序", "建议知识库"};
  for (std::size_t i = 0; i < headers.size(); ++i)
    ws.set_value(1, static_cast<int>(i) + 1, text_of(headers[i]));
  int row = 2;
  for (const FileRecord& record : result.records) {
    if (record.issues.empty()) continue;
    ws.set_value(row, 1, safe_text(record.file_name));
    ws.set_value(row, 2, safe_text(record.relative_path));
    ws.set_value(row, 3, record.use_status);
    ws.set_value(row, 4, safe_text(record.issues));
    ws.set_value(row, 5, safe_text(record.recommendation));
    ws.set_value(row, 6, record.priority);
    ws.set_value(row, 7, record.suggested_knowledge_base);
    ++row;
  }
  const int last_row = row - 1;
  style_data_sheet(ws, {28, 46, 15, 42, 48, 14, 24}, 1);
  if (last_row >= 2) {
    apply_status_highlights(ws, 3, 2, last_row);
    apply_priority_highlights(ws, 6, 2, last_row);
  }
}

}  // namespace

DateTime local_date_time(std::string_view iso_text) {
  return wall_clock_time(iso_text);
}

Workbook create_rectification_workbook(const ScanResult& result, const std::string& company_name) {
  Workbook workbook;
  configure_workbook_defaults(workbook);
  Sheet& overview = workbook.sheets.front();
  overview.set_name(text_of(OVERVIEW_SHEET));
  build_overview(overview, result, company_name);
  workbook.sheets.emplace_back(text_of(LIST_SHEET));
  build_list(workbook.sheets.back(), result);
  workbook.active_sheet = 0;
  return workbook;
}

Workbook create_inventory_workbook(const ScanResult& result, const std::string& company_name) {
  Workbook workbook;
  configure_workbook_defaults(workbook);
  Sheet& ws = workbook.sheets.front();
  ws.set_name(text_of(INVENTORY_SHEET));
  add_title(ws, "完整文档台账",
            company_name + "｜共 " + with_separators(static_cast<std::int64_t>(result.total_files())) +
                " 份资料｜" + text_of(BRAND),
            8);
  const std::array<std::string_view, 8> headers{"文件名称", "所在位置",   "文件类型", "文件大小（MB）",
                                                "最后修改时间", "当前情况", "发现的问题", "建议知识库"};
  for (std::size_t i = 0; i < headers.size(); ++i)
    ws.set_value(4, static_cast<int>(i) + 1, text_of(headers[i]));

  int row = 5;
  for (const FileRecord& record : result.records) {
    ws.set_value(row, 1, safe_text(record.file_name));
    ws.set_value(row, 2, safe_text(record.relative_path));
    ws.set_value(row, 3, record.display_type);
    ws.set_value(row, 4, static_cast<double>(record.size_bytes) / 1048576.0);
    const DateTime modified = local_date_time(record.modified_at);
    // Excel cannot hold a date before 1900; the wall-clock text keeps the
    // value readable instead of a wrong or negative serial number.
    if (modified.year < FIRST_DATE_YEAR)
      ws.set_value(row, 5, record.modified_at.substr(0, 10) + " " + record.modified_at.substr(11, 8));
    else
      ws.set_value(row, 5, modified);
    ws.set_value(row, 6, record.use_status);
    ws.set_value(row, 7, safe_text(record.issues));
    ws.set_value(row, 8, record.suggested_knowledge_base);
    ++row;
  }
  const int last_row = row - 1;

  style_data_sheet(ws, {28, 48, 18, 16, 20, 15, 44, 24}, 4);
  if (last_row >= 5)
    for (const auto& [column, number_format, h_align] :
         {std::tuple{4, SIZE_FORMAT, HAlign::RIGHT}, std::tuple{5, DATE_TIME_FORMAT, HAlign::CENTER}})
      // Copies named for the lambda: capturing structured bindings needs clang 16.
      ws.restyle({5, column, last_row, column}, [&, format = number_format, align = h_align](const Style* current) {
        Style style = *current;
        style.number_format = format;
        style.h_align = align;
        style.v_align = VAlign::TOP;
        style.wrap = false;
        return style;
      });
  if (last_row >= 5) apply_status_highlights(ws, 6, 5, last_row);
  return workbook;
}

std::pair<fs::path, fs::path> export_workbooks(const ScanResult& result, const fs::path& output_folder,
                                              std::optional<std::string_view> company_name) {
  return save_workbooks(result, platform::create_output_folder(output_folder),
                        resolve_company_text(company_name, result.root));
}

std::pair<fs::path, fs::path> save_workbooks(const ScanResult& result, const fs::path& folder,
                                            const std::string& company) {
  const fs::path rectification = folder / platform::path_from_text(text_of(RECTIFICATION_FILE_NAME));
  save_workbook(create_rectification_workbook(result, company), rectification);
  const fs::path inventory = folder / platform::path_from_text(text_of(INVENTORY_FILE_NAME));
  save_workbook(create_inventory_workbook(result, company), inventory);

  check_workbook_readable(rectification);
  check_workbook_readable(inventory);
  return {rectification, inventory};
}

}  // namespace varnel::workbooks
