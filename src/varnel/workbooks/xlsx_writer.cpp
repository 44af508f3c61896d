#include "varnel/workbooks/xlsx_writer.hpp"

#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <vector>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "varnel/ooxml/package.hpp"
#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STYLES_PART = "xl/styles.xml";
constexpr std::string_view DEFAULT_FONT_TAG = "<font>";
constexpr const char* UNNAMEABLE = "无法写入工作簿：路径过长或含有系统代码页以外的字符，且没有短文件名";

[[noreturn]] void fail_writer(lxw_error error, const std::string& what, const fs::path& path) {
  throw std::runtime_error("无法写入工作簿 " + platform::path_text(path) + "（" + what + "）：" +
                           lxw_strerror(error));
}

void check(lxw_error error, const std::string& what, const fs::path& path) {
  if (error != LXW_NO_ERROR) fail_writer(error, what, path);
}

// libxlsxwriter stores a column width w as it would show after Excel's pixel
// rounding (28 becomes 28.71…); this width makes it store exactly w.
double writer_width(double width) { return (width * 7 - 5) / 7 + 1e-9; }

// A file that removes itself unless released.
class TempFile {
 public:
  explicit TempFile(const fs::path& target)
      : path_(platform::create_temporary_beside(target, "无法在输出文件夹中创建文件")) {}
  ~TempFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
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
  explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}

  lxw_format* get(const Style& style) {
    const auto it = formats_.find(style);
    if (it != formats_.end()) return it->second;
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw std::bad_alloc();
    format_set_font_name(format, "Arial");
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
  std::map<Style, lxw_format*> formats_;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether an escape "_xHHHH_" starts at text[at].
bool escape_at(std::string_view text, std::size_t at) {
  return at + 7 <= text.size() && text[at] == '_' && text[at + 1] == 'x' && is_hex_digit(text[at + 2]) &&
         is_hex_digit(text[at + 3]) && is_hex_digit(text[at + 4]) && is_hex_digit(text[at + 5]) &&
         text[at + 6] == '_';
}

// A number whose text the writer would store inexactly, with its exact text.
struct NumberFix {
  std::string cell;  // "D5"
  std::string text;
};

// libxlsxwriter prints numbers with 16 significant digits, which does not
// read back as the same double for about half of all sizes in MB.
std::optional<std::string> exact_text_if_inexact(double value) {
  // The same 16 significant digits as the writer's "%.16G", several times
  // faster than printf.
  char printed[64];
  const auto end = std::to_chars(printed, printed + sizeof printed, value, std::chars_format::scientific, 15).ptr;
  double read_back = 0;
  std::from_chars(printed, end, read_back);
  if (read_back == value) return std::nullopt;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Writes the sheet's cells and layout; returns the numbers to correct in
// the saved part, in the order of their cells.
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
  // written below, carries value and style.
  for (const auto& range : sheet.merges())
    check(worksheet_merge_range(ws, range.first_row - 1, range.first_column - 1, range.last_row - 1,
                                range.last_column - 1, "", nullptr),
          "工作表 " + sheet.name() + " 合并单元格", path);

  for (std::size_t row_index = 0; row_index < sheet.rows().size(); ++row_index) {
    const Sheet::Row& cells = sheet.rows()[row_index];
    const int row = static_cast<int>(row_index) + 1;
    const lxw_row_t r = static_cast<lxw_row_t>(row_index);
    for (std::size_t column_index = 0; column_index < cells.size(); ++column_index) {
      if (!cells[column_index]) continue;
      const Cell& cell = *cells[column_index];
      const int column = static_cast<int>(column_index) + 1;
      const lxw_col_t c = static_cast<lxw_col_t>(column_index);
      lxw_format* format = format_of(cell.style);
      lxw_error error = LXW_NO_ERROR;
      if (const auto* text = std::get_if<std::string>(&cell.value)) {
        if (text->empty()) {
          error = worksheet_write_blank(ws, r, c, format);
        } else if (text->find("_x") == std::string::npos) {
          error = worksheet_write_string(ws, r, c, text->c_str(), format);
        } else {
          error = worksheet_write_string(ws, r, c, escape_cell_text(*text).c_str(), format);
        }
      } else if (const auto* number = std::get_if<double>(&cell.value)) {
        error = worksheet_write_number(ws, r, c, *number, format);
        if (auto exact = exact_text_if_inexact(*number))
          fixes.push_back({cell_name(row, column), std::move(*exact)});
      } else if (const auto* when = std::get_if<DateTime>(&cell.value)) {
        lxw_datetime value{when->year, when->month, when->day, when->hour, when->minute,
                           static_cast<double>(when->second)};
        error = worksheet_write_datetime(ws, r, c, &value, format);
      } else if (format != nullptr) {
        error = worksheet_write_blank(ws, r, c, format);
      }
      if (error != LXW_NO_ERROR) fail_writer(error, where(row, column), path);
    }
  }

  for (const auto& [row, height] : sheet.row_heights())
    check(worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr),
          "工作表 " + sheet.name() + " 行高", path);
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
  return fixes;
}

// One part of the saved package to change after the writer has closed it.
struct PartEdit {
  std::string part;
  std::function<void(std::string&)> edit;
};

// A part's bytes already deflated, with their CRC and sizes. libzip 1.7
// ignores the level asked of zip_set_file_compression and deflates at its
// maximum, which made rewriting a large sheet cost seconds; a source that
// reports deflated data is copied into the package as it is.
struct DeflatedPart {
  std::string data;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint64_t offset = 0;
  zip_error_t error;
};

// One below zlib's default that the writer uses for the other parts: a
// large sheet is deflated twice (by the writer, then here), and level 5
// takes about 40 % less time than 6 for a part about 4 % larger.
constexpr int PART_COMPRESSION_LEVEL = 5;

std::string raw_deflate(const std::string& bytes) {
  z_stream stream{};
  // Negative window bits: raw deflate without a zlib header, as zip stores it.
  if (deflateInit2(&stream, PART_COMPRESSION_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib 初始化失败");
  // Sheet XML deflates to about a seventh; a buffer of deflateBound would
  // hold (and clear) the whole input size again for nothing.
  std::string out(bytes.size() / 4 + 65536, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.total_out == out.size()) out.resize(out.size() * 2);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = deflate(&stream, Z_FINISH);
  }
  const std::size_t written = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib 压缩失败");
  out.resize(written);
  return out;
}

zip_int64_t deflated_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      part->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t left = part->data.size() - part->offset;
      const zip_uint64_t n = length < left ? length : left;
      std::memcpy(data, part->data.data() + part->offset, n);
      part->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = part->size;
      stat->comp_size = part->data.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->crc = part->crc;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&part->error);
      delete part;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Owned by libzip once returned; nullptr (with the archive's error set) on failure.
zip_source_t* deflated_source(zip_t* archive, const std::string& bytes) {
  auto part = std::make_unique<DeflatedPart>();
  part->data = raw_deflate(bytes);
  part->size = bytes.size();
  part->crc = static_cast<zip_uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  zip_error_init(&part->error);
  zip_source_t* source = zip_source_function(archive, deflated_callback, part.get());
  if (source != nullptr) part.release();
  else zip_error_fini(&part->error);
  return source;
}

// Applies `edits` to the parts of the zip package `file` in one rewrite.
void patch_package(const fs::path& file, const std::vector<PartEdit>& edits, const fs::path& target) {
  if (edits.empty()) return;
  const auto fail = [&](const std::string& what) {
    throw std::runtime_error("无法写入工作簿 " + platform::path_text(target) + "：" + what);
  };
  int error_code = 0;
  zip_t* archive = zip_open(platform::utf8_file_name(file).c_str(), 0, &error_code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    fail(message);
  }
  const auto fail_discard = [&](const std::string& what) {
    zip_discard(archive);
    fail(what);
  };
  for (const PartEdit& part_edit : edits) {
    const zip_int64_t index = zip_name_locate(archive, part_edit.part.c_str(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
      fail_discard("缺少 " + part_edit.part);
    std::string xml(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    const bool read_ok = member != nullptr && zip_fread(member, xml.data(), xml.size()) ==
                                                  static_cast<zip_int64_t>(xml.size());
    if (member != nullptr) zip_fclose(member);
    if (!read_ok) fail_discard(zip_strerror(archive));
    try {
      part_edit.edit(xml);
    } catch (const std::exception& error) {
      fail_discard(part_edit.part + "：" + error.what());
    }
    zip_source_t* source = nullptr;
    try {
      source = deflated_source(archive, xml);
    } catch (const std::exception& error) {
      fail_discard(part_edit.part + "：" + error.what());
    }
    if (source == nullptr) fail_discard(zip_strerror(archive));
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      zip_source_free(source);
      fail_discard(zip_strerror(archive));
    }
  }
  if (zip_close(archive) != 0) fail_discard(zip_strerror(archive));
}

// The first <font> of the style sheet is the Normal style's font; the
// writer's API always adds a family and a theme colour to it.
PartEdit default_font_edit(const DefaultFont& font) {
  return {std::string(STYLES_PART), [font](std::string& xml) {
            const std::size_t fonts = xml.find("<fonts");
            const std::size_t start = fonts == std::string::npos ? fonts : xml.find(DEFAULT_FONT_TAG, fonts);
            const std::size_t end = start == std::string::npos ? start : xml.find("</font>", start);
            if (end == std::string::npos) throw std::runtime_error("样式表中没有字体");
            char size[32];
            std::snprintf(size, sizeof size, "%g", font.size);
            xml.replace(start, end + 7 - start,
                        std::string("<font><sz val=\"") + size + "\"/><name val=\"" + font.name +
                            "\"/></font>");
          }};
}

// Puts each fix's text in place of the value the writer stored. The writer
// stores cells in row and column order, as the fixes are listed, so one
// pass finds them all.
PartEdit number_edit(std::string part, std::vector<NumberFix> fixes) {
  return {std::move(part), [fixes = std::move(fixes)](std::string& xml) {
            std::string out;
            out.reserve(xml.size() + fixes.size() * 4);
            std::size_t copied = 0;
            std::string tag;
            for (const NumberFix& fix : fixes) {
              // The closing quote keeps D5 from matching D50.
              tag.assign("<c r=\"").append(fix.cell).append("\"");
              // string::find stops at every "<" of the XML; skipping by the
              // tag's last characters is several times faster.
              const auto found = std::search(xml.begin() + static_cast<std::ptrdiff_t>(copied), xml.end(),
                                             std::boyer_moore_horspool_searcher(tag.begin(), tag.end()));
              const std::size_t at =
                  found == xml.end() ? std::string::npos : static_cast<std::size_t>(found - xml.begin());
              const std::size_t value_start = at == std::string::npos ? at : xml.find("<v>", at);
              const std::size_t value_end =
                  value_start == std::string::npos ? value_start : xml.find("</v>", value_start);
              if (value_end == std::string::npos) throw std::runtime_error("单元格没有数值 " + fix.cell);
              out.append(xml, copied, value_start + 3 - copied);
              out += fix.text;
              copied = value_end;
            }
            out.append(xml, copied, std::string::npos);
            xml = std::move(out);
          }};
}

class SheetCounter : public ooxml::XmlHandler {
 public:
  void start(ooxml::Ns, std::string_view local, const ooxml::Attributes&) override {
    if (local == "sheet") ++sheets;
  }
  void end(ooxml::Ns, std::string_view) override {}
  int sheets = 0;
};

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

void save_workbook(const Workbook& workbook, const fs::path& path) {
  if (workbook.sheets.empty()) throw std::invalid_argument("工作簿至少需要一个工作表");
  TempFile temp(path);
  std::vector<std::vector<NumberFix>> fixes;
  // The writer opens its files with the C runtime's narrow calls; it names
  // its scratch files in the output folder with 15 more characters.
  const std::string temp_name = platform::narrow_file_name(temp.path(), UNNAMEABLE);
  std::string tmpdir = platform::narrow_file_name(temp.path().parent_path(), UNNAMEABLE, 15);
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(temp_name.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("无法创建工作簿 " + platform::path_text(path));

  try {
    FormatCache formats(book);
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
    workbook_close(book);
    throw;
  }
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    if (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE)
      throw fs::filesystem_error("无法写入工作簿：" + std::string(lxw_strerror(closed)), path,
                                 std::error_code(errno, std::generic_category()));
    fail_writer(closed, "保存", path);
  }
  std::vector<PartEdit> edits;
  if (workbook.default_font) edits.push_back(default_font_edit(*workbook.default_font));
  for (std::size_t i = 0; i < fixes.size(); ++i)
    // The writer names worksheet parts by their order in the workbook.
    if (!fixes[i].empty())
      edits.push_back(number_edit("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(fixes[i])));
  patch_package(temp.path(), edits, path);
  platform::replace_file(temp.path(), path, "无法写入工作簿");
  temp.release();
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
