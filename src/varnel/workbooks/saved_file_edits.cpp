#include "varnel/workbooks/saved_file_edits.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/standard_error.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STYLES_PART = "xl/styles.xml";
constexpr std::string_view DEFAULT_FONT_TAG = "<font>";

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

// Deflates a part piece by piece (raw deflate, as zip stores it), with the
// CRC and size of what it was given.
class Deflater {
 public:
  Deflater() {
    // Negative window bits: raw deflate without a zlib header.
    if (deflateInit2(&stream_, PART_COMPRESSION_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib 初始化失败");
    crc_ = crc32(0, nullptr, 0);
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(std::string_view bytes, bool last) {
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    size_ += bytes.size();
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      // Sheet XML deflates to about a seventh.
      if (out_.size() - stream_.total_out < 65536) out_.resize(out_.size() + out_.size() / 2 + 262144);
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data() + stream_.total_out);
      stream_.avail_out = static_cast<uInt>(out_.size() - stream_.total_out);
      status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("zlib 压缩失败");
    } while (stream_.avail_out == 0 || (last && status != Z_STREAM_END) || stream_.avail_in > 0);
  }

  // The deflated bytes once the last piece is added.
  DeflatedPart* finish() {
    auto part = std::make_unique<DeflatedPart>();
    out_.resize(stream_.total_out);
    part->data = std::move(out_);
    part->size = size_;
    part->crc = static_cast<zip_uint32_t>(crc_);
    zip_error_init(&part->error);
    return part.release();
  }

 private:
  z_stream stream_{};
  uLong crc_ = 0;
  zip_uint64_t size_ = 0;
  std::string out_;
};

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
zip_source_t* deflated_source(zip_t* archive, Deflater& deflated) {
  DeflatedPart* part = deflated.finish();
  zip_source_t* source = zip_source_function(archive, deflated_callback, part);
  if (source == nullptr) {
    zip_error_fini(&part->error);
    delete part;
  }
  return source;
}

// A sheet part of a large workbook is several hundred megabytes of XML: it
// is read, edited and deflated in pieces of about this size, each ending
// after a row so that no cell is cut.
constexpr std::size_t READ_SIZE = 1 << 20;
constexpr std::string_view ROW_END = "</row>";

}  // namespace

// libxlsxwriter stores a column width w as it would show after Excel's pixel
// rounding (28 becomes 28.71…); this width makes it store exactly w.
double writer_width(double width) { return (width * 7 - 5) / 7 + 1e-9; }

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

namespace {

// The name of the root element of XML that begins with `head`.
std::string root_name(std::string_view head) {
  std::size_t at = 0;
  while ((at = head.find('<', at)) != std::string_view::npos && at + 1 < head.size() &&
         (head[at + 1] == '?' || head[at + 1] == '!'))
    ++at;
  if (at == std::string_view::npos) return {};
  const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
  return std::string(head.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
}

}  // namespace

void check_parts_complete(const fs::path& file, const fs::path& target) {
  const auto fail = [&](const std::string& what) {
    throw std::runtime_error("无法写入工作簿 " + platform::path_text(target) + "：" + what);
  };
  int error_code = 0;
  zip_t* archive = zip_open(platform::utf8_file_name(file).c_str(), ZIP_RDONLY, &error_code);
  if (archive == nullptr) fail("无法打开已写入的文件");
  const std::unique_ptr<zip_t, int (*)(zip_t*)> closing(archive, zip_close);
  std::vector<char> buffer(READ_SIZE);
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < entries; ++index) {
    const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (member == nullptr) fail(name + "：" + zip_strerror(archive));
    std::string head, tail;
    zip_int64_t got = 0;
    while ((got = zip_fread(member, buffer.data(), buffer.size())) > 0) {
      const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
      if (head.size() < 4096) head.append(piece.substr(0, 4096 - head.size()));
      tail.append(piece);
      if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    }
    zip_fclose(member);
    if (got < 0) fail(name + "：" + zip_strerror(archive));
    while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back()))) tail.pop_back();
    const std::string root = root_name(head);
    const std::string open_end = "<" + root, close = "</" + root + ">";
    // A root without content ends as its start tag does: "<Types … />".
    const bool empty_root = tail.ends_with("/>") && head.find('<', head.find(open_end) + 1) == std::string::npos;
    if (root.empty() || !(tail.ends_with(close) || empty_root)) fail(name + " 写入不完整（磁盘空间不足？）");
  }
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
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (member == nullptr) fail_discard(zip_strerror(archive));
    zip_source_t* source = nullptr;
    try {
      Deflater deflater;
      std::string pending, edited;
      const auto edit_piece = [&](std::size_t length, bool last) {
        edited.clear();
        part_edit.edit(std::string_view(pending).substr(0, length), edited);
        deflater.add(edited, last);
        pending.erase(0, length);
      };
      std::vector<char> buffer(READ_SIZE);
      zip_uint64_t left = stat.size;
      while (left > 0) {
        const zip_int64_t got = zip_fread(member, buffer.data(), buffer.size());
        if (got <= 0) throw std::runtime_error(zip_file_strerror(member));
        left -= std::min<zip_uint64_t>(left, static_cast<zip_uint64_t>(got));
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        const std::size_t row_end = pending.rfind(ROW_END);
        if (row_end != std::string::npos && left > 0) edit_piece(row_end + ROW_END.size(), false);
      }
      edit_piece(pending.size(), true);
      zip_fclose(member);
      member = nullptr;
      source = deflated_source(archive, deflater);
    } catch (const std::exception& error) {
      if (member != nullptr) zip_fclose(member);
      fail_discard(part_edit.part + "：" + error.what());
    }
    if (source == nullptr) fail_discard(zip_strerror(archive));
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      zip_source_free(source);
      fail_discard(zip_strerror(archive));
    }
  }
  if (zip_close(archive) != 0) {
    const zip_error_t* error = zip_get_error(archive);
    if (zip_error_system_type(error) == ZIP_ET_SYS &&
        platform::disk_full(std::error_code(zip_error_code_system(error), std::generic_category())))
      fail_discard(std::string(DISK_FULL));
    fail_discard(zip_strerror(archive));
  }
}

// The first <font> of the style sheet is the Normal style's font; the
// writer's API always adds a family and a theme colour to it.
PartEdit default_font_edit(const DefaultFont& font) {
  // The style sheet holds no row: it comes as one piece.
  return {std::string(STYLES_PART), [font](std::string_view piece, std::string& out) {
            std::string xml(piece);
            const std::size_t fonts = xml.find("<fonts");
            const std::size_t start = fonts == std::string::npos ? fonts : xml.find(DEFAULT_FONT_TAG, fonts);
            const std::size_t end = start == std::string::npos ? start : xml.find("</font>", start);
            if (end == std::string::npos) throw std::runtime_error("样式表中没有字体");
            char size[32];
            std::snprintf(size, sizeof size, "%g", font.size);
            xml.replace(start, end + 7 - start,
                        std::string("<font><sz val=\"") + size + "\"/><name val=\"" + font.name +
                            "\"/></font>");
            out += xml;
          }};
}

// Puts each fix's text in place of the value the writer stored. The writer
// stores cells in row and column order, as the fixes are listed, so one
// pass finds them all.
PartEdit number_edit(std::string part, std::vector<NumberFix> fixes) {
  // The fixes not yet found: a cell lies within one piece, so a fix whose
  // tag a piece lacks is looked for in the next.
  return {std::move(part), [fixes = std::move(fixes), next = std::size_t{0}, tag = std::string()](
                               std::string_view xml, std::string& out) mutable {
            out.reserve(xml.size() + 64);
            std::size_t copied = 0;
            for (; next < fixes.size(); ++next) {
              const NumberFix& fix = fixes[next];
              // The closing quote keeps D5 from matching D50.
              tag.assign("<c r=\"").append(fix.cell).append("\"");
              // string_view::find stops at every "<" of the XML; skipping by
              // the tag's last characters is several times faster.
              const auto found = std::search(xml.begin() + static_cast<std::ptrdiff_t>(copied), xml.end(),
                                             std::boyer_moore_horspool_searcher(tag.begin(), tag.end()));
              if (found == xml.end()) break;
              const auto at = static_cast<std::size_t>(found - xml.begin());
              const std::size_t value_start = xml.find("<v>", at);
              const std::size_t value_end =
                  value_start == std::string::npos ? value_start : xml.find("</v>", value_start);
              if (value_end == std::string::npos) throw std::runtime_error("单元格没有数值 " + fix.cell);
              out.append(xml, copied, value_start + 3 - copied);
              out += fix.text;
              copied = value_end;
            }
            out.append(xml, copied, std::string::npos);
            // The end of the part with a fix still missing.
            if (next < fixes.size() && xml.find("</worksheet>") != std::string_view::npos)
              throw std::runtime_error("单元格没有数值 " + fixes[next].cell);
          }};
}

}  // namespace varnel::workbooks
