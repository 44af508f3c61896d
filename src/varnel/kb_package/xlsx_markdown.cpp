// Excel as Markdown: each worksheet a "## <name>" section holding its cells
// as a pipe table from the header row down; the header row is found by the
// spreadsheet reader's pre-header rule, and the title rows above it become a
// paragraph. Trailing empty rows and columns are dropped. Cells are written
// as a person sees them: shared and inline text, formulas by their stored
// result, dates as dates, numbers to 15 significant digits.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "varnel/kb_package/markdown.hpp"
#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/workbook_parts.hpp"
#include "varnel/parsers/xlsx_cells.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::kb_package {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

// The limit counts the sheet's own row numbers, so blank rows above the first filled cell use it
// up too.
constexpr std::int64_t TOP_ROWS = 10;

enum class Display { number, date, percent };

// Built-in number formats that show dates or times.
bool builtin_date(int id) {
  // Only ids the workbook leaves undefined get this far, since the caller looks among the file's
  // own formats first.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom format code shows a date when it holds y, m, d, h or s outside
// quotes, brackets and escapes.
Display custom_display(std::string_view code) {
  // The scan works character by character: [Red]0.0% comes out as a percentage because the d of
  // Red lies inside brackets, while [h]:mm is still a date through its m.
  bool quoted = false;
  bool bracket = false;
  bool percent = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (bracket) {
      bracket = c != ']';
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '[') bracket = true;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == ';') break;
    else if (std::strchr("yYmMdDhHsS", c) != nullptr) return Display::date;
    else if (c == '%') percent = true;
  }
  // Percent is decided only after the loop, because a date letter found later in the code outranks
  // it.
  return percent ? Display::percent : Display::number;
}

// Turns the styles part into one display kind per cell format. A cell's s attribute is an index
// into cellXfs, so xf_display must keep that order. Custom formats are looked up as each xf
// arrives, which relies on numFmt elements coming before cellXfs. The xf elements of other lists
// are passed over by means of in_xfs_.
class StylesHandler : public ooxml::XmlHandler {
 public:
  std::vector<Display> xf_display;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns != Ns::spreadsheet) return;
    if (local == "numFmt") {
      const char* id = a.get("numFmtId");
      const char* code = a.get("formatCode");
      if (id != nullptr && code != nullptr) custom_[std::atoi(id)] = custom_display(code);
    } else if (local == "cellXfs") {
      in_xfs_ = true;
    } else if (local == "xf" && in_xfs_) {
      const char* id = a.get("numFmtId");
      const int n = id != nullptr ? std::atoi(id) : 0;
      Display d = Display::number;
      // A format the file defines itself wins over the built-in meaning of the same id.
      if (auto it = custom_.find(n); it != custom_.end()) d = it->second;
      else if (builtin_date(n)) d = Display::date;
      else if (n == 9 || n == 10) d = Display::percent;
      // Plain numbers are pushed too; skipping one would shift every later index and give cells
      // the wrong format.
      xf_display.push_back(d);
    }
  }
  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::spreadsheet && local == "cellXfs") in_xfs_ = false;
  }

 private:
  std::map<int, Display> custom_;
  bool in_xfs_ = false;
};

// Up to 15 significant digits, as office software shows a general number.
std::string number_display(double v) {
  // Negative zero also compares equal to 0, so it never shows as "-0".
  if (v == 0) return "0";
  char buffer[32];
  // Fifteen digits hide binary rounding: a stored 0.30000000000000004 shows as 0.3.
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  std::string s = buffer;
  if (s.find('e') == std::string::npos && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Days since 1899-12-30 (or 1904-01-01) as a calendar date and time.
std::string date_display(double serial, bool date1904) {
  // Serials that cannot be shown as a date stay plain numbers, so -1.5 gives "-1.5". The test must
  // come before the cast below, which is undefined for NaN, infinity and huge values.
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return number_display(serial);
  std::int64_t days = static_cast<std::int64_t>(std::floor(serial));
  std::int64_t seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
  // Rounding can reach a full day: 1.999999 leaves 86399.91 seconds, which round to 86400, so the
  // result is day 2 at 00:00:00 and not an hour of 24.
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  char buffer[96];
  // Day 0 of the 1900 system is a time without a date: 0.75 gives 18:00:00. In the 1904 system day
  // 0 is a real date and goes on below.
  if (days == 0 && !date1904) {
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
  }
  // The 1900 system counts a 29 February 1900 that never was.
  // Days from 1970-01-01: serial 25569 is that day in the 1900 system;
  // below 60 the phantom leap day has not been counted yet.
  std::int64_t z = date1904 ? days + 1462 - 25569 : days - 25569 + (days < 60 ? 1 : 0);
  // Civil date from days since the epoch (H. Hinnant's algorithm).
  z += 719468;
  // Years here start on 1 March, which puts the leap day last. Serial 45292 arrives as z = 739191:
  // era 5, day 8706 of the era, year 23 of it, so y = 2023; day 306 of that year gives mp 10 and d
  // 1, hence month 1, and the step for January makes it 2024-01-01.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  // Midnight is taken as a date with no time of day.
  if (seconds == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d));
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  }
  return buffer;
}

using Rows = std::map<std::int64_t, std::map<std::int64_t, std::string>>;

// Collects the visible cells of one worksheet into a sparse map by row and column, both counted
// from 1. Row and column carry over between elements because a file may leave out the references;
// text is gathered between the start and end of v or t, and the cell is stored when it closes.
class SheetHandler : public ooxml::XmlHandler {
 public:
  SheetHandler(const xlsx::WorkbookParts& book, const std::vector<Display>& xf) : book_(book), xf_(xf) {}
  Rows rows;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns != Ns::spreadsheet) return;
    if (local == "row") {
      const char* r = a.get("r");
      const std::int64_t n = r != nullptr ? std::atoll(r) : 0;
      // A row without a number follows the one before it.
      row_ = n > 0 ? n : row_ + 1;
      column_ = 0;
    } else if (local == "c") {
      in_cell_ = true;
      const char* r = a.get("r");
      const auto ref = r != nullptr ? xlsx::parse_cell_ref(r) : std::nullopt;
      // A cell without a reference sits right of the previous one: after C5 comes column 4.
      column_ = ref ? ref->column : column_ + 1;
      if (ref) row_ = ref->row;
      const char* t = a.get("t");
      type_ = t != nullptr ? t : "n";
      const char* s = a.get("s");
      style_ = s != nullptr ? std::atoi(s) : 0;
      // Text is appended piece by piece, so leftovers of the previous cell must go first.
      value_.clear();
      inline_.clear();
    } else if (in_cell_ && local == "v") {
      capture_ = &value_;
    } else if (in_cell_ && local == "rPh") {
      // Phonetic runs hold t elements of their own; counting the open ones keeps reading aids out
      // of the cell's text.
      ++phonetic_;
    } else if (in_cell_ && local == "t" && phonetic_ == 0) {
      capture_ = &inline_;
    }
  }

  void end(Ns ns, std::string_view local) override {
    if (ns != Ns::spreadsheet) return;
    if (local == "v" || local == "t") capture_ = nullptr;
    else if (local == "rPh") --phonetic_;
    else if (local == "c" && in_cell_) {
      in_cell_ = false;
      std::string shown = display();
      // Blank cells are never stored, so each row in the map has at least one cell, which
      // write_sheet relies on. The text itself is kept unstripped.
      if (!text::strip(shown).empty()) rows[row_][column_] = std::move(shown);
    }
  }

  void text(std::string_view t) override {
    if (capture_ != nullptr) capture_->append(t);
  }

 private:
  std::string display() const {
    if (type_ == "inlineStr") return inline_;
    if (type_ == "s") {
      std::size_t i = 0;
      auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), i);
      // An empty, unreadable or too large index is treated as damage to the file, rather than
      // shown as a blank.
      if (ec != std::errc() || i >= book_.shared_strings.size()) fail_damaged(VALUE_ERROR, "shared string index out of range");
      return book_.shared_strings[i];
    }
    if (type_ == "b") return value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
    // Other types, such as formula text and error values, are shown as stored.
    if (type_ != "n" || value_.empty()) return value_;
    double v = 0;
    auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), v);
    if (ec != std::errc()) return value_;
    // A style index outside the list, as when the workbook has no styles part, falls back to a
    // plain number.
    const Display d = style_ >= 0 && static_cast<std::size_t>(style_) < xf_.size() ? xf_[style_] : Display::number;
    if (d == Display::date) return date_display(v, book_.date1904);
    // The stored value is a fraction: 0.125 shows as 12.5%.
    if (d == Display::percent) return number_display(v * 100) + "%";
    return number_display(v);
  }

  // Both references must outlive the handler; xlsx_markdown holds the book and the styles for the
  // whole run.
  const xlsx::WorkbookParts& book_;
  const std::vector<Display>& xf_;
  std::int64_t row_ = 0;
  std::int64_t column_ = 0;
  bool in_cell_ = false;
  std::string type_;
  int style_ = 0;
  std::string value_;
  std::string inline_;
  std::string* capture_ = nullptr;
  int phonetic_ = 0;
};

// Writes one sheet as heading, title paragraph and table. A sheet without visible cells keeps its
// heading, so it still appears in the text.
void write_sheet(MarkdownWriter& out, const std::string& name, const Rows& rows) {
  out.block("## " + name);
  if (rows.empty()) return;
  std::int64_t last_column = 0;
  // The width comes from all rows, titles included, so every table line has the same number of
  // columns.
  for (const auto& [r, cells] : rows) last_column = std::max(last_column, cells.rbegin()->first);
  std::map<std::int64_t, std::int64_t> top;
  for (const auto& [r, cells] : rows)
    if (r <= TOP_ROWS) top[r] = static_cast<std::int64_t>(cells.size());
  // Without a header found among the top rows, the first filled row serves as one, and no titles
  // remain.
  const std::int64_t header = xlsx::header_row_after_titles(top).value_or(rows.begin()->first);
  std::string titles;
  for (const auto& [r, cells] : rows) {
    if (r >= header) break;
    std::string line;
    for (const auto& [c, v] : cells) {
      if (!line.empty()) line += ' ';
      line += text::strip(v);
    }
    if (!titles.empty()) titles += '\n';
    titles += line;
  }
  out.block(titles);
  std::vector<std::vector<std::string>> table;
  // Starting one before the header makes the gap loop add nothing ahead of it; later, filled rows
  // 3 and 6 get two empty lines between them.
  std::int64_t previous = header - 1;
  for (auto it = rows.lower_bound(header); it != rows.end(); ++it) {
    // Empty rows inside the table stay, as a person sees them.
    for (std::int64_t gap = previous + 1; gap < it->first; ++gap)
      table.emplace_back(static_cast<std::size_t>(last_column));
    std::vector<std::string> line(static_cast<std::size_t>(last_column));
    // Columns count from 1 and the vector from 0; last_column keeps the index in range.
    for (const auto& [c, v] : it->second) line[static_cast<std::size_t>(c - 1)] = v;
    table.push_back(std::move(line));
    previous = it->first;
  }
  out.block(pipe_table(table));
}

}  // namespace

// The styles are parsed before any sheet, because each cell needs its format when it closes.
std::string xlsx_markdown(const std::filesystem::path& path) {
  ooxml::Package package(path);
  const xlsx::WorkbookParts book = xlsx::read_workbook_parts(package);
  StylesHandler styles;
  if (!book.styles.empty()) package.parse(book.styles, styles);
  MarkdownWriter out;
  for (const auto& sheet : book.worksheets) {
    // A fresh handler for each sheet keeps rows and positions from running into the next one.
    SheetHandler handler(book, styles.xf_display);
    package.parse(sheet.part, handler);
    write_sheet(out, sheet.name, handler.rows);
  }
  return out.take();
}

}  // namespace varnel::kb_package
