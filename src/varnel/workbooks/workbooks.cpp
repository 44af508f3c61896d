/*
 * Turns one scan result into two Excel workbooks: an overview with the records that have issues,
 * and an inventory of the whole scan. Column tables pair each header with a function that makes a
 * cell from a record, and add_record_sheets spreads the chosen records over as many sheets as they
 * need. Record rows are not stored in the workbook: the sheets keep callbacks holding pointers
 * into the scan result, so it must stay alive and unchanged until the workbook is written. Saving
 * has two stages: both files are written in parallel with failures recorded, then they are put in
 * place in a fixed order and reopened.
 */
#include "varnel/workbooks/workbooks.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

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

// Rows and columns count from 1. For a merged range, pass its top-left cell, the one that carries
// the text.
void put(Sheet& ws, int row, int column, CellValue value, const Style& style) {
  ws.set_value(row, column, std::move(value));
  ws.set_style(row, column, style);
}

// Makes an owned string, because a string_view neither converts implicitly to the std::string a
// cell holds nor joins to strings with +.
std::string text_of(std::string_view view) { return std::string(view); }

// The layout uses fixed rows: key figures in 4, the priority table in 6 to 9, the governance text
// in 12 to 15 and the contact block in 17 and 18. A fourth priority would fill row 10, so adding
// more than that means moving the blocks below.
void build_overview(Sheet& ws, const ScanResult& result, const std::string& company_name) {
  ws.hide_grid_lines();
  const std::array<double, 5> widths{20, 22, 24, 30, 20};
  for (std::size_t i = 0; i < widths.size(); ++i) ws.set_column_width(static_cast<int>(i) + 1, widths[i]);

  add_title(ws, "文档整改清单", company_name + text_of(SEPARATOR) + text_of(BRAND), 5);

  // Counts with the same test as build_list, so the first figure equals the number of listed
  // records. A record with issues but none of the three priorities counts only in that figure, so
  // the three others may add up to less.
  std::int64_t problems = 0, high = 0, medium = 0, low = 0;
  for (const FileRecord& record : result.records) {
    if (record.issues.empty()) continue;
    ++problems;
    if (record.priority == HIGH) ++high;
    else if (record.priority == MEDIUM) ++medium;
    else if (record.priority == LOW) ++low;
  }

  put(ws, 4, 1, "需要整改的资料", key_figure_style(false));
  // Cells hold numbers as double, hence the cast; whole counts stay exact up to 2^53.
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
    // Styles the cells under the merge of columns 3 to 5 as well, since the merge itself is
    // written without a format.
    for (int column = 1; column <= 5; ++column) ws.set_style(row, column, explanation_row_style(explanation.fill));
    ws.set_row_height(row, 28);
    ++row;
  }

  ws.merge({12, 1, 12, 5});
  put(ws, 12, 1, "下一步：知识治理", governance_band_style());
  ws.set_row_height(12, 30);
  // Spans three rows to give the long text room; the value goes into row 13, column 1 alone.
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

// How a column's data cells look beyond the data style of the sheet.
enum class ColumnStyle { PLAIN, SIZE, DATE_TIME, STATUS, PRIORITY };

// One column of a record sheet: everything about it in one place.
struct Column {
  std::string_view header;
  double width;
  ColumnStyle style;
  // A plain function pointer, so the lambdas in the tables cannot capture. It is called for a row
  // when the sheet is written, not when it is built.
  CellValue (*value)(const FileRecord&);
};

// For "1899-12-31T23:59:58+08:00" the year is below the limit, so characters 0 to 9 and 11 to 18
// give the text "1899-12-31 23:59:58". The slices rely on the text having been parsed first. Such
// a cell holds text although its column has a date format.
CellValue modification_time(const FileRecord& record) {
  const DateTime modified = local_date_time(record.modified_at);
  // Excel cannot hold a date before 1900; the wall-clock text keeps the
  // value readable instead of a wrong or negative serial number.
  if (modified.year < FIRST_DATE_YEAR)
    return record.modified_at.substr(0, 10) + " " + record.modified_at.substr(11, 8);
  return modified;
}

// The position in the array is the column's position on the sheet. The row callbacks keep only a
// span of this table, so it needs static storage.
const std::array<Column, 7> LIST_COLUMNS{{
    {"文件名称", 28, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.file_name); }},
    {"所在位置", 46, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.relative_path); }},
    {"当前情况", 15, ColumnStyle::STATUS, [](const FileRecord& r) -> CellValue { return r.use_status; }},
    {"发现的问题", 42, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.issues); }},
    {"建议怎么处理", 48, ColumnStyle::PLAIN,
     [](const FileRecord& r) -> CellValue { return safe_text(r.recommendation); }},
    {"处理顺序", 14, ColumnStyle::PRIORITY, [](const FileRecord& r) -> CellValue { return r.priority; }},
    {"建议知识库", 24, ColumnStyle::PLAIN,
     [](const FileRecord& r) -> CellValue { return r.suggested_knowledge_base; }},
}};

// Sizes are divided by 1024 × 1024: 1572864 bytes become 1.5, shown as "1.50 MB". The title in
// create_inventory_workbook is given the column count 8 separately, so change both together.
const std::array<Column, 8> INVENTORY_COLUMNS{{
    {"文件名称", 28, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.file_name); }},
    {"所在位置", 48, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.relative_path); }},
    {"文件类型", 18, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return r.display_type; }},
    {"文件大小（MB）", 16, ColumnStyle::SIZE,
     [](const FileRecord& r) -> CellValue { return static_cast<double>(r.size_bytes) / 1048576.0; }},
    {"最后修改时间", 20, ColumnStyle::DATE_TIME, modification_time},
    {"当前情况", 15, ColumnStyle::STATUS, [](const FileRecord& r) -> CellValue { return r.use_status; }},
    {"发现的问题", 44, ColumnStyle::PLAIN, [](const FileRecord& r) -> CellValue { return safe_text(r.issues); }},
    {"建议知识库", 24, ColumnStyle::PLAIN,
     [](const FileRecord& r) -> CellValue { return r.suggested_knowledge_base; }},
}};

using RecordRows = std::shared_ptr<const std::vector<const FileRecord*>>;

// The records that `keep` accepts, in order.
RecordRows kept_records(const std::vector<FileRecord>& records, bool (*keep)(const FileRecord&)) {
  // Holds pointers, not copies: growing or destroying the source vector would leave them dangling.
  // The list is shared because the callbacks of all continuation sheets read it.
  auto kept = std::make_shared<std::vector<const FileRecord*>>();
  for (const FileRecord& record : records)
    if (keep(record)) kept->push_back(&record);
  return kept;
}

// The header row, `count` streamed rows of records from `first` on, then
// the layout: widths, data style, each column's own format and highlights.
void fill_record_sheet(Sheet& ws, std::span<const Column> columns, int header_row, const RecordRows& records,
                       std::size_t first, std::size_t count) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    ws.set_value(header_row, static_cast<int>(i) + 1, text_of(columns[i].header));
  // The callback outlives this call, so it captures the shared list by value to keep it alive.
  // `index` starts at 0 on each sheet and `column` at 1: with `first` 6, index 2 reads record 8.
  if (count > 0)
    ws.stream_rows(header_row + 1, count, static_cast<int>(columns.size()),
                   [records, first, columns](std::size_t index, int column) {
                     return columns[static_cast<std::size_t>(column) - 1].value(*(*records)[first + index]);
                   });
  // Both ends are inclusive. Header row 4 with 3 records gives rows 5 to 7; with none it gives 5
  // and 4, an empty range.
  const int first_row = header_row + 1, last_row = header_row + static_cast<int>(count);

  std::vector<double> widths;
  for (const Column& column : columns) widths.push_back(column.width);
  style_data_sheet(ws, widths, header_row);
  // Without records the sheet keeps its header, widths and data style, but there are no cells for
  // column formats or highlights to cover.
  if (last_row < first_row) return;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    const CellRange cells{first_row, column, last_row, column};
    switch (columns[i].style) {
      case ColumnStyle::PLAIN: break;
      case ColumnStyle::SIZE: apply_number_format(ws, cells, SIZE_FORMAT, HAlign::RIGHT); break;
      case ColumnStyle::DATE_TIME: apply_number_format(ws, cells, DATE_TIME_FORMAT, HAlign::CENTER); break;
      case ColumnStyle::STATUS: apply_status_highlights(ws, column, first_row, last_row); break;
      case ColumnStyle::PRIORITY: apply_priority_highlights(ws, column, first_row, last_row); break;
    }
  }
}

// Appends the sheets that list `records`: the first named `name`, and as
// many continuation sheets as the rows past `last_row` need, each with the
// same title rows (`title`), header and layout.
void add_record_sheets(Workbook& book, std::string_view name, std::span<const Column> columns, int header_row,
                       const RecordRows& records, int last_row, const std::function<void(Sheet&)>& title) {
  // With equal values the loop below would place 0 records per sheet and never advance; a negative
  // difference would become a huge unsigned number.
  if (last_row <= header_row) throw std::invalid_argument("a sheet must hold at least one data row");
  const auto per_sheet = static_cast<std::size_t>(last_row - header_row);
  std::size_t first = 0;
  int number = 1;
  // The body runs at least once, so an empty list still gets a sheet with title and header.
  do {
    Sheet ws(number == 1 ? std::string(name) : continuation_sheet_name(name, number));
    title(ws);
    // With header row 4, `last_row` 10 and 14 records, the sheets take 6, 6 and 2. `first` never
    // passes the size, so the subtraction cannot wrap.
    const std::size_t count = std::min(per_sheet, records->size() - first);
    fill_record_sheet(ws, columns, header_row, records, first, count);
    book.sheets.push_back(std::move(ws));
    first += count;
    ++number;
  } while (first < records->size());
}

// These sheets have no title rows, so the header sits in row 1 and the title callback does
// nothing.
void build_list(Workbook& book, const ScanResult& result, int last_row) {
  add_record_sheets(book, LIST_SHEET, LIST_COLUMNS, 1,
                    kept_records(result.records, [](const FileRecord& record) { return !record.issues.empty(); }),
                    last_row, [](Sheet&) {});
}

}  // namespace

DateTime local_date_time(std::string_view iso_text) {
  return wall_clock_time(iso_text);
}

std::string continuation_sheet_name(std::string_view name, int number) {
  const std::string suffix = " (" + std::to_string(number) + ")";
  // Cut the name by whole characters so that name and suffix fit.
  std::size_t end = 0, characters = 0;
  // The suffix is ASCII, so its bytes equal its characters: " (2)" leaves room for 27 characters
  // of the name, " (10)" for 26.
  const std::size_t room = SHEET_NAME_LIMIT - suffix.size();
  while (end < name.size() && characters < room) {
    // Steps over the lead byte; the loop that follows takes the UTF-8 continuation bytes
    // (10xxxxxx), so a character is never split.
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    ++characters;
  }
  return std::string(name.substr(0, end)) + suffix;
}

Workbook create_rectification_workbook(const ScanResult& result, const std::string& company_name, int last_row) {
  Workbook workbook;
  configure_workbook_defaults(workbook);
  // Finish with this reference before build_list appends sheets, as appending could invalidate it.
  Sheet& overview = workbook.sheets.front();
  overview.set_name(text_of(OVERVIEW_SHEET));
  build_overview(overview, result, company_name);
  build_list(workbook, result, last_row);
  workbook.active_sheet = 0;
  return workbook;
}

Workbook create_inventory_workbook(const ScanResult& result, const std::string& company_name, int last_row) {
  Workbook workbook;
  configure_workbook_defaults(workbook);
  // The stock sheet is replaced by the record sheets, the first under its place.
  workbook.sheets.clear();
  const std::string subtitle = company_name + "｜共 " +
                               with_separators(static_cast<std::int64_t>(result.total_files())) + " 份资料｜" +
                               text_of(BRAND);
  // Header row 4 leaves rows 1 to 3 to the title. Capturing by reference is enough here, as the
  // title callback runs only during this call, unlike the row callbacks.
  add_record_sheets(workbook, INVENTORY_SHEET, INVENTORY_COLUMNS, 4,
                    kept_records(result.records, [](const FileRecord&) { return true; }), last_row,
                    [&](Sheet& ws) { add_title(ws, "完整文档台账", subtitle, 8); });
  return workbook;
}

std::pair<fs::path, fs::path> export_workbooks(const ScanResult& result, const fs::path& output_folder,
                                              std::optional<std::string_view> company_name) {
  return save_workbooks(result, platform::create_output_folder(output_folder),
                        resolve_company_text(company_name, result.root));
}

WrittenWorkbooks write_workbooks(const ScanResult& result, const fs::path& folder, const std::string& company,
                                 int last_row) {
  // The paths are set before the thread starts, because it reads them through a reference. After
  // that each thread writes only its own result and failure members, so no lock is needed.
  WrittenWorkbooks written;
  written.rectification_path = folder / platform::path_from_text(text_of(RECTIFICATION_FILE_NAME));
  written.inventory_path = folder / platform::path_from_text(text_of(INVENTORY_FILE_NAME));
  // The two files share nothing but the (read-only) result, so each is
  // built and written on a thread of its own: the export then takes as long
  // as the larger one.
  std::thread rectification_writer([&] {
    // An exception leaving a thread's function would end the process, so it is stored for
    // put_workbooks_in_place to rethrow.
    try {
      written.rectification.emplace(write_workbook_beside(create_rectification_workbook(result, company, last_row),
                                                          written.rectification_path));
    } catch (...) {
      written.rectification_failure = std::current_exception();
    }
  });
  // Caught here so that the join is still reached: destroying a joinable thread terminates the
  // program.
  try {
    written.inventory.emplace(
        write_workbook_beside(create_inventory_workbook(result, company, last_row), written.inventory_path));
  } catch (...) {
    written.inventory_failure = std::current_exception();
  }
  // The thread refers to locals of this function, so it must end before they go; the join also
  // makes its writes visible here.
  rectification_writer.join();
  return written;
}

std::pair<fs::path, fs::path> put_workbooks_in_place(WrittenWorkbooks& written) {
  // As when they were written one after the other: the rectification
  // workbook first, and no inventory workbook when it failed.
  if (written.rectification_failure) std::rethrow_exception(written.rectification_failure);
  // The optional has a value here, since the writer thread set either it or the failure.
  written.rectification->put_in_place();
  // When only the inventory failed, the rectification workbook is already in place and stays
  // there.
  if (written.inventory_failure) std::rethrow_exception(written.inventory_failure);
  written.inventory->put_in_place();
  // Reads the files under their final names, so a failure here is thrown with both already in
  // place.
  check_workbook_readable(written.rectification_path);
  check_workbook_readable(written.inventory_path);
  return {written.rectification_path, written.inventory_path};
}

std::pair<fs::path, fs::path> save_workbooks(const ScanResult& result, const fs::path& folder,
                                            const std::string& company, int last_row) {
  // Build and write failures do not surface here; they are kept in `written` and thrown by the
  // next call.
  WrittenWorkbooks written = write_workbooks(result, folder, company, last_row);
  return put_workbooks_in_place(written);
}

}  // namespace varnel::workbooks
