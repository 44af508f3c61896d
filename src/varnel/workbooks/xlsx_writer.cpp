#include "varnel/workbooks/xlsx_writer.hpp"

#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <functional>
#include <unordered_map>
#include <vector>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

#include "varnel/ooxml/package.hpp"
#include "varnel/platform/paths.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STYLES_PART = "xl/styles.xml";
constexpr std::string_view DEFAULT_FONT_TAG = "<font>";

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
  explicit TempFile(const fs::path& target) {
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      throw fs::filesystem_error("无法在输出文件夹中创建文件", target.parent_path(),
                                 std::error_code(errno, std::generic_category()));
    ::close(fd);
    path_ = pattern;
  }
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

  lxw_format* get(const std::optional<Style>& style) {
    if (!style) return nullptr;
    const auto it = formats_.find(*style);
    if (it != formats_.end()) return it->second;
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw std::bad_alloc();
    format_set_font_name(format, "Arial");
    format_set_font_size(format, style->font_size);
    if (style->bold) format_set_bold(format);
    if (style->font_color) format_set_font_color(format, *style->font_color);
    if (style->fill) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, *style->fill);
    }
    switch (style->h_align) {
      case HAlign::GENERAL: break;
      case HAlign::LEFT: format_set_align(format, LXW_ALIGN_LEFT); break;
      case HAlign::CENTER: format_set_align(format, LXW_ALIGN_CENTER); break;
      case HAlign::RIGHT: format_set_align(format, LXW_ALIGN_RIGHT); break;
    }
    switch (style->v_align) {
      case VAlign::BOTTOM: break;
      case VAlign::TOP: format_set_align(format, LXW_ALIGN_VERTICAL_TOP); break;
      case VAlign::CENTER: format_set_align(format, LXW_ALIGN_VERTICAL_CENTER); break;
    }
    if (style->wrap) format_set_text_wrap(format);
    if (style->bottom_border) {
      format_set_bottom(format, LXW_BORDER_THIN);
      format_set_bottom_color(format, *style->bottom_border);
    }
    if (!style->number_format.empty()) format_set_num_format(format, style->number_format.c_str());
    formats_.emplace(*style, format);
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::map<Style, lxw_format*> formats_;
};

void write_sheet(const Sheet& sheet, lxw_worksheet* ws, FormatCache& formats, const fs::path& path) {
  const auto where = [&](int row, int column) {
    return "工作表 " + sheet.name() + " 单元格 " + cell_name(row, column);
  };
  // Merged with no value and no format, so that only the top-left cell,
  // written below, carries value and style.
  for (const auto& range : sheet.merges())
    check(worksheet_merge_range(ws, range.first_row - 1, range.first_column - 1, range.last_row - 1,
                                range.last_column - 1, "", nullptr),
          "工作表 " + sheet.name() + " 合并单元格", path);

  for (const auto& [position, cell] : sheet.cells()) {
    const auto [row, column] = position;
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    const lxw_col_t c = static_cast<lxw_col_t>(column - 1);
    lxw_format* format = formats.get(cell.style);
    lxw_error error = LXW_NO_ERROR;
    if (const auto* text = std::get_if<std::string>(&cell.value)) {
      error = text->empty() ? worksheet_write_blank(ws, r, c, format)
                            : worksheet_write_string(ws, r, c, text->c_str(), format);
    } else if (const auto* number = std::get_if<double>(&cell.value)) {
      error = worksheet_write_number(ws, r, c, *number, format);
    } else if (const auto* when = std::get_if<DateTime>(&cell.value)) {
      lxw_datetime value{when->year, when->month, when->day, when->hour, when->minute,
                         static_cast<double>(when->second)};
      error = worksheet_write_datetime(ws, r, c, &value, format);
    } else if (format != nullptr) {
      error = worksheet_write_blank(ws, r, c, format);
    }
    if (error != LXW_NO_ERROR) fail_writer(error, where(row, column), path);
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

// Level 6, zlib's default, as the writer uses for the other parts.
constexpr int PART_COMPRESSION_LEVEL = 6;

std::string raw_deflate(const std::string& bytes) {
  z_stream stream{};
  // Negative window bits: raw deflate without a zlib header, as zip stores it.
  if (deflateInit2(&stream, PART_COMPRESSION_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib 初始化失败");
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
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
  zip_t* archive = zip_open(file.c_str(), 0, &error_code);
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

// The shortest text that reads back as exactly `value`.
std::string exact_number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// libxlsxwriter prints numbers with 16 significant digits, which does not
// read back as the same double for about half of all sizes in MB. Cells
// whose printed value differs get their exact text in the sheet part.
std::unordered_map<std::string, std::string> inexact_numbers(const Sheet& sheet) {
  std::unordered_map<std::string, std::string> fixes;
  for (const auto& [position, cell] : sheet.cells()) {
    const auto* number = std::get_if<double>(&cell.value);
    if (number == nullptr) continue;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.16G", *number);
    if (std::strtod(printed, nullptr) != *number)
      fixes.emplace(cell_name(position.first, position.second), exact_number(*number));
  }
  return fixes;
}

PartEdit number_edit(std::string part, std::unordered_map<std::string, std::string> fixes) {
  return {std::move(part), [fixes = std::move(fixes)](std::string& xml) {
            std::string out;
            out.reserve(xml.size() + fixes.size() * 4);
            std::size_t copied = 0, at = 0, done = 0;
            while (done < fixes.size() && (at = xml.find("<c r=\"", at)) != std::string::npos) {
              const std::size_t ref_start = at + 6;
              const std::size_t ref_end = xml.find('"', ref_start);
              if (ref_end == std::string::npos) break;
              at = ref_end;
              const auto fix = fixes.find(xml.substr(ref_start, ref_end - ref_start));
              if (fix == fixes.end()) continue;
              const std::size_t value_start = xml.find("<v>", ref_end);
              const std::size_t value_end = xml.find("</v>", value_start);
              if (value_end == std::string::npos) throw std::runtime_error("单元格没有数值 " + fix->first);
              out.append(xml, copied, value_start + 3 - copied);
              out += fix->second;
              copied = value_end;
              at = value_end;
              ++done;
            }
            if (done != fixes.size()) throw std::runtime_error("数值单元格缺失");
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

void save_workbook(const Workbook& workbook, const fs::path& path) {
  if (workbook.sheets.empty()) throw std::invalid_argument("工作簿至少需要一个工作表");
  TempFile temp(path);
  const std::string temp_name = temp.path().string();
  std::string tmpdir = path.parent_path().string();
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
      write_sheet(sheet, ws, formats, path);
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
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    auto fixes = inexact_numbers(workbook.sheets[i]);
    // The writer names worksheet parts by their order in the workbook.
    if (!fixes.empty())
      edits.push_back(number_edit("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(fixes)));
  }
  patch_package(temp.path(), edits, path);
  // mkstemp creates the file readable by its owner only; a saved workbook
  // gets the usual permissions.
  std::error_code ignored;
  fs::permissions(temp.path(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  ignored);
  fs::rename(temp.path(), path);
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
