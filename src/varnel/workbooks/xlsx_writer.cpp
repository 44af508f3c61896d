#include "varnel/workbooks/xlsx_writer.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "varnel/ooxml/package.hpp"
#include "varnel/platform/calendar_time.hpp"
#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/platform/standard_error.hpp"
#include "varnel/workbooks/saved_file_edits.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

constexpr const char* UNNAMEABLE = "无法写入工作簿：路径过长或含有系统代码页以外的字符，且没有短文件名";

[[noreturn]] void fail_writer(lxw_error error, const std::string& what, const fs::path& path) {
  throw std::runtime_error("无法写入工作簿 " + platform::path_text(path) + "（" + what + "）：" +
                           lxw_strerror(error));
}

[[noreturn]] void fail_disk_full(const fs::path& path) {
  throw std::runtime_error("无法写入工作簿 " + platform::path_text(path) + "：" + std::string(DISK_FULL));
}

void check(lxw_error error, const std::string& what, const fs::path& path) {
  if (error != LXW_NO_ERROR) fail_writer(error, what, path);
}

// A file that removes itself unless released.
// Closing a workbook writes its package, the document's dates included,
// which the writer formats through the C library's gmtime. Where that keeps
// its result in one buffer for all threads, two workbooks closed at once
// would race on it, so there they are closed one at a time.
lxw_error close_workbook(lxw_workbook* book) {
  if (platform::gmtime_per_thread()) return workbook_close(book);
  static std::mutex closing;
  const std::lock_guard<std::mutex> lock(closing);
  return workbook_close(book);
}

class TempFile {
 public:
  explicit TempFile(const fs::path& target)
      : path_(platform::create_temporary_beside(target, "无法在输出文件夹中创建文件")) {}
  ~TempFile() {
    if (!path_.empty()) platform::remove_temporary(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const fs::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

class FormatCache {
 public:
  FormatCache(lxw_workbook* workbook, std::string font_name)
      : workbook_(workbook), font_name_(std::move(font_name)) {}

  lxw_format* get(const Style& style) {
    const auto it = formats_.find(style);
    if (it != formats_.end()) return it->second;
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw std::bad_alloc();
    format_set_font_name(format, font_name_.c_str());
    format_set_font_size(format, style.font_size);
    if (style.bold) format_set_bold(format);
    if (style.font_color) format_set_font_color(format, *style.font_color);
    if (style.fill) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, *style.fill);
    }
    switch (style.h_align) {
      case HAlign::GENERAL: break;
      case HAlign::LEFT: format_set_align(format, LXW_ALIGN_LEFT); break;
      case HAlign::CENTER: format_set_align(format, LXW_ALIGN_CENTER); break;
      case HAlign::RIGHT: format_set_align(format, LXW_ALIGN_RIGHT); break;
    }
    switch (style.v_align) {
      case VAlign::BOTTOM: break;
      case VAlign::TOP: format_set_align(format, LXW_ALIGN_VERTICAL_TOP); break;
      case VAlign::CENTER: format_set_align(format, LXW_ALIGN_VERTICAL_CENTER); break;
    }
    if (style.wrap) format_set_text_wrap(format);
    if (style.bottom_border) {
      format_set_bottom(format, LXW_BORDER_THIN);
      format_set_bottom_color(format, *style.bottom_border);
    }
    if (!style.number_format.empty()) format_set_num_format(format, style.number_format.c_str());
    formats_.emplace(style, format);
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::string font_name_;
  std::map<Style, lxw_format*> formats_;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether an escape "_xHHHH_" starts at text[at].
bool escape_at(std::string_view text, std::size_t at) {
  return at + 7 <= text.size() && text[at] == '_' && text[at + 1] == 'x' && is_hex_digit(text[at + 2]) &&
         is_hex_digit(text[at + 3]) && is_hex_digit(text[at + 4]) && is_hex_digit(text[at + 5]) &&
         text[at + 6] == '_';
}

// Writes the sheet's layout, then its rows in order: the writer streams
// each row to its scratch file once the next begins (constant memory), so
// everything that names a row range (merges, filter) comes first and a
// row's height goes with its cells. Returns the numbers to correct in the
// saved part, in the order of their cells.
std::vector<NumberFix> write_sheet(const Sheet& sheet, lxw_worksheet* ws, FormatCache& formats,
                                   const fs::path& path) {
  const auto where = [&](int row, int column) {
    return "工作表 " + sheet.name() + " 单元格 " + cell_name(row, column);
  };
  std::vector<NumberFix> fixes;
  // Formats by style id, made on first use so that the style sheet lists
  // them in the order of the cells.
  std::vector<lxw_format*> by_id(sheet.styles().size() + 1, nullptr);
  std::vector<bool> resolved(by_id.size(), false);
  const auto format_of = [&](StyleId id) {
    if (!resolved.at(id)) {
      const Style* style = sheet.style_of(id);
      by_id[id] = style == nullptr ? nullptr : formats.get(*style);
      resolved[id] = true;
    }
    return by_id[id];
  };
  // Merged with no value and no format, so that only the top-left cell,
  // written below, carries value and style (and the writer writes no cell).
  for (const auto& range : sheet.merges())
    check(worksheet_merge_range(ws, range.first_row - 1, range.first_column - 1, range.last_row - 1,
                                range.last_column - 1, "", nullptr),
          "工作表 " + sheet.name() + " 合并单元格", path);
  for (const auto& [column, width] : sheet.column_widths())
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1),
                               static_cast<lxw_col_t>(column - 1), writer_width(width), nullptr),
          "工作表 " + sheet.name() + " 列宽", path);
  if (sheet.frozen())
    worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.frozen()->first - 1),
                           static_cast<lxw_col_t>(sheet.frozen()->second - 1));
  if (const auto& filter = sheet.auto_filter())
    check(worksheet_autofilter(ws, filter->first_row - 1, filter->first_column - 1,
                               filter->last_row - 1, filter->last_column - 1),
          "工作表 " + sheet.name() + " 筛选", path);
  if (sheet.grid_lines_hidden()) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);

  const auto write_cell = [&](int row, int column, const CellValue& value, StyleId style) {
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    const lxw_col_t c = static_cast<lxw_col_t>(column - 1);
    lxw_format* format = format_of(style);
    lxw_error error = LXW_NO_ERROR;
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (text->empty()) {
        error = worksheet_write_blank(ws, r, c, format);
      } else if (text->find("_x") == std::string::npos) {
        error = worksheet_write_string(ws, r, c, text->c_str(), format);
      } else {
        error = worksheet_write_string(ws, r, c, escape_cell_text(*text).c_str(), format);
      }
    } else if (const auto* number = std::get_if<double>(&value)) {
      error = worksheet_write_number(ws, r, c, *number, format);
      if (auto exact = exact_text_if_inexact(*number)) fixes.push_back({cell_name(row, column), std::move(*exact)});
    } else if (const auto* when = std::get_if<DateTime>(&value)) {
      lxw_datetime stamp{when->year, when->month, when->day, when->hour, when->minute,
                         static_cast<double>(when->second)};
      error = worksheet_write_datetime(ws, r, c, &stamp, format);
    } else if (format != nullptr) {
      error = worksheet_write_blank(ws, r, c, format);
    }
    if (error != LXW_NO_ERROR) fail_writer(error, where(row, column), path);
  };
  const auto set_height = [&](int row, double height) {
    check(worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr),
          "工作表 " + sheet.name() + " 行高", path);
  };

  const std::optional<StreamedRows>& streamed = sheet.streamed();
  const auto& heights = sheet.row_heights();
  int last_row = static_cast<int>(sheet.rows().size());
  if (streamed) last_row = std::max(last_row, streamed->last_row());
  if (!heights.empty()) last_row = std::max(last_row, heights.rbegin()->first);
  auto height = heights.begin();
  for (int row = 1; row <= last_row; ++row) {
    for (; height != heights.end() && height->first < row; ++height) {}
    if (height != heights.end() && height->first == row) set_height(row, height->second);
    if (streamed && streamed->holds_row(row)) {
      if (streamed->height) set_height(row, *streamed->height);
      const auto index = static_cast<std::size_t>(row - streamed->first_row);
      for (int column = 1; column <= streamed->columns(); ++column) {
        const CellValue value = streamed->value(index, column);
        write_cell(row, column, value, streamed->style(column, value));
      }
      continue;
    }
    if (row > static_cast<int>(sheet.rows().size())) continue;
    const Sheet::Row& cells = sheet.rows()[static_cast<std::size_t>(row - 1)];
    for (std::size_t column_index = 0; column_index < cells.size(); ++column_index)
      if (cells[column_index])
        write_cell(row, static_cast<int>(column_index) + 1, cells[column_index]->value, cells[column_index]->style);
  }
  return fixes;
}

class SheetCounter : public ooxml::XmlHandler {
 public:
  void start(ooxml::Ns, std::string_view local, const ooxml::Attributes&) override {
    if (local == "sheet") ++sheets;
  }
  void end(ooxml::Ns, std::string_view) override {}
  int sheets = 0;
};

std::size_t row_count(const Workbook& workbook) {
  std::size_t rows = 0;
  for (const Sheet& sheet : workbook.sheets)
    rows += sheet.rows().size() + (sheet.streamed() ? sheet.streamed()->count : 0);
  return rows;
}

}  // namespace

std::string escape_cell_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The closing underscore of one escape may open the next
    // ("_x0041_x0042_"), so each position is checked in the original text.
    if (escape_at(text, i)) escaped += "_x005F";
    escaped += text[i];
  }
  return escaped;
}

void save_workbook(const Workbook& workbook, const fs::path& path, std::size_t constant_memory_rows) {
  write_workbook_beside(workbook, path, constant_memory_rows).put_in_place();
}

PendingWorkbook write_workbook_beside(const Workbook& workbook, const fs::path& path,
                                      std::size_t constant_memory_rows) {
  if (workbook.sheets.empty()) throw std::invalid_argument("工作簿至少需要一个工作表");
  TempFile temp(path);
  std::vector<std::vector<NumberFix>> fixes;
  // The writer opens its files with the C runtime's narrow calls; it names
  // its scratch files in the output folder with 15 more characters.
  const std::string temp_name = platform::narrow_file_name(temp.path(), UNNAMEABLE);
  std::string tmpdir = platform::narrow_file_name(temp.path().parent_path(), UNNAMEABLE, 15);
  lxw_workbook_options options{};
  options.constant_memory = row_count(workbook) > constant_memory_rows ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(temp_name.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("无法创建工作簿 " + platform::path_text(path));

  try {
    // Styled cells take the workbook's font, the stock one when it has none.
    FormatCache formats(book, workbook.default_font ? workbook.default_font->name
                                                    : std::string(WORKBOOK_FONT));
    std::vector<lxw_worksheet*> sheets;
    for (const Sheet& sheet : workbook.sheets) {
      lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name().c_str());
      if (ws == nullptr)
        throw std::runtime_error("无法写入工作簿 " + platform::path_text(path) + "：工作表名称无效 " +
                                 sheet.name());
      fixes.push_back(write_sheet(sheet, ws, formats, path));
      sheets.push_back(ws);
    }
    if (workbook.active_sheet < sheets.size()) worksheet_activate(sheets[workbook.active_sheet]);
  } catch (...) {
    // Closing frees the writer; its result no longer matters.
    close_workbook(book);
    throw;
  }
  lxw_error closed = LXW_NO_ERROR;
  std::error_code system_error;
  {
    // The writer logs its failures on standard error too; ours is the one line.
    const platform::StandardErrorSilenced quiet;
    errno = 0;
    closed = close_workbook(book);
    system_error = std::error_code(errno, std::generic_category());
  }
  if (closed != LXW_NO_ERROR) {
    if (platform::disk_full(system_error)) fail_disk_full(path);
    if (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE)
      throw fs::filesystem_error("无法写入工作簿：" + std::string(lxw_strerror(closed)), path,
                                 std::error_code(errno, std::generic_category()));
    fail_writer(closed, "保存", path);
  }
  check_parts_complete(temp.path(), path);
  std::vector<PartEdit> edits;
  if (workbook.default_font) edits.push_back(default_font_edit(*workbook.default_font));
  for (std::size_t i = 0; i < fixes.size(); ++i)
    // The writer names worksheet parts by their order in the workbook.
    if (!fixes[i].empty())
      edits.push_back(number_edit("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(fixes[i])));
  patch_package(temp.path(), edits, path);
  PendingWorkbook pending(temp.path(), path, "无法写入工作簿");
  temp.release();
  return pending;
}

void check_workbook_readable(const fs::path& path) {
  try {
    ooxml::Package package(path);
    const std::string main = package.main_part();
    SheetCounter counter;
    package.parse(main, counter);
    if (counter.sheets == 0) throw std::runtime_error("没有工作表");
  } catch (const fs::filesystem_error&) {
    throw;
  } catch (const std::exception& error) {
    throw std::runtime_error("已保存的工作簿无法打开 " + platform::path_text(path) + "：" +
                             error.what());
  }
}

}  // namespace varnel::workbooks
