// Spreadsheet reader. Worksheets are streamed row by row through a SAX
// parser, so a large sheet costs little more memory than its text. Besides
// the text it looks for layouts that are hard to use for question answering:
// titles or notes above the header row, merged cells in the top rows and
// formulas.
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "varnel/models/issue_texts.hpp"
#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/parsers/text_joiner.hpp"
#include "varnel/parsers/workbook_parts.hpp"
#include "varnel/parsers/xlsx_cells.hpp"

namespace varnel {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

// finish_row records only rows 1 to this number, the range that header_row_after_titles expects.
// The descriptions in xlsx_cells.hpp name the limit as 10 themselves, so a change here must be
// matched there.
constexpr std::int64_t TOP_ROWS = 10;
// Array ranges remembered at once; a hostile sheet cannot make cell lookups
// quadratic.
constexpr std::size_t MAX_ARRAY_RANGES = 4096;

// One sheet element of the workbook part. rel_id is a key into the workbook's relationships, not a
// path; worksheet_part resolves it.
struct SheetEntry {
  std::string name;
  std::string rel_id;
};

// Collects the sheets in document order, which later becomes the order of their texts in the
// result. Both read_workbook_parts and parse_xlsx_package fill one of these before they can
// resolve any worksheet.
class WorkbookHandler : public ooxml::XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  bool date1904 = false;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    // Only the first element is tested, so a part of another kind fails before anything is
    // collected from it.
    if (!seen_root_) {
      seen_root_ = true;
      if (ns != Ns::spreadsheet || local != "workbook") fail_damaged(VALUE_ERROR, "main part is not a workbook");
    }
    if (ns == Ns::spreadsheet && local == "workbookPr") {
      const char* d = a.get("date1904");
      // XML booleans may be written "1" or "true"; a missing attribute leaves the flag false.
      date1904 = d != nullptr && (std::string_view(d) == "1" || std::string_view(d) == "true");
    }
    if (ns == Ns::spreadsheet && local == "sheet") {
      const char* name = a.get("name");
      const char* id = a.get(Ns::office_rels, "id");
      // Without the id no worksheet part can be found, so this is damage, while a missing name is
      // tolerated as an empty one.
      if (id == nullptr) fail_damaged(KEY_ERROR, "sheet without relationship id");
      sheets.push_back({name != nullptr ? name : "", id});
    }
  }
  void end(Ns, std::string_view) override {}

 private:
  bool seen_root_ = false;
};

// Collects the text of string items (<si>, <is>): plain text and rich-text
// runs, without phonetic guides.
class StringItem {
 public:
  // Returns true when the element was consumed.
  bool start(Ns ns, std::string_view local) {
    if (ns != Ns::spreadsheet) return false;
    // phonetic_ is a depth, not a flag: inside a guide every further spreadsheet element raises
    // it. For rPh holding one t it goes 1, 2, 1, 0, so the inner t never sets in_text_.
    if (phonetic_ > 0 || local == "rPh") {
      ++phonetic_;
      return true;
    }
    if (local == "t") {
      in_text_ = true;
      return true;
    }
    return false;
  }
  void end(Ns ns, std::string_view local) {
    if (phonetic_ > 0) {
      --phonetic_;
      return;
    }
    if (ns == Ns::spreadsheet && local == "t") in_text_ = false;
  }
  void text(std::string_view t) {
    // Appends, because a parser may deliver text in pieces and a rich-text item has several runs:
    // runs "ab" and "cd" give "abcd".
    if (in_text_ && phonetic_ == 0) value += t;
  }
  void reset() {
    value.clear();
    in_text_ = false;
    phonetic_ = 0;
  }
  std::string value;

 private:
  bool in_text_ = false;
  int phonetic_ = 0;
};

// The shared strings of a workbook in one buffer: a large table costs about
// its text, not a string object per entry.
class SharedStrings {
 public:
  // The default means no cap; read_shared_strings uses it for the empty table of a workbook
  // without shared strings.
  explicit SharedStrings(std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max())
      : max_bytes_(max_bytes) {}
  // The text cap bites while the table grows: a table larger than any text
  // the workbook may yield is refused before it is complete.
  void add(std::string_view s) {
    check_room(s.size());
    text_ += s;
    ends_.push_back(text_.size());
  }
  void check_room(std::size_t more) const {
    // Widened to 64 bits before adding. A total equal to the cap still passes.
    if (std::uint64_t{text_.size()} + more > max_bytes_) fail_other(MEMORY_ERROR, "shared strings too large");
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    // ends_[i] is the offset just past entry i, so an entry begins where the one before it ends.
    // Adding "ab", "" and "cde" gives ends 2, 2, 5: entry 1 is empty and entry 2 is the three
    // bytes from offset 2. The caller must keep i below size(), and the view holds only until the
    // next add or clear.
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void clear() {
    // Swapping with an empty temporary gives the memory back; a plain clear() may keep the
    // capacity.
    std::string().swap(text_);
    std::vector<std::size_t>().swap(ends_);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::uint64_t max_bytes_;
};

class SharedStringsHandler : public ooxml::XmlHandler {
 public:
  explicit SharedStringsHandler(std::uint64_t max_bytes) : strings(max_bytes) {}
  SharedStrings strings;

  void start(Ns ns, std::string_view local, const Attributes&) override {
    if (ns == Ns::spreadsheet && local == "si") {
      in_item_ = true;
      item_.reset();
    } else if (in_item_) {
      item_.start(ns, local);
    }
  }
  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::spreadsheet && local == "si" && in_item_) {
      // An item without text still adds an empty entry: cells refer to entries by position, so
      // leaving one out would shift all later indexes.
      strings.add(item_.value);
      item_.reset();
      in_item_ = false;
    } else if (in_item_) {
      item_.end(ns, local);
    }
  }
  void text(std::string_view t) override {
    if (!in_item_) return;
    // Checks the unfinished item together with the table, so one huge item is refused while it is
    // still growing. The new piece counts even when item_ then drops it as phonetic.
    strings.check_room(item_.value.size() + t.size());
    item_.text(t);
  }

 private:
  bool in_item_ = false;
  StringItem item_;
};

// Serves both as the running total of the workbook and as the counts of one worksheet kept for
// reuse.
struct Tallies {
  std::int64_t formula_count = 0;
  std::int64_t preheader_sheet_count = 0;
};

// Both corners belong to the range. The text already carries its leading "=" and is what the cells
// other than the first one yield.
struct ArrayRange {
  xlsx::CellRef first;
  xlsx::CellRef last;
  std::string text;
};

// Turns the element stream of one worksheet into texts: a row or cell start sets the position, v,
// f and is choose where characters go, and the end of the cell picks its text and hands it to
// out_. Use a new handler for each parse, since position, shared formulas and array ranges belong
// to one sheet. The table, joiner and tallies are held by reference and must outlive it.
class WorksheetHandler : public ooxml::XmlHandler {
 public:
  WorksheetHandler(const SharedStrings& shared, TextJoiner& out, Tallies& tallies)
      : shared_(shared), out_(out), tallies_(tallies) {}

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (!seen_root_) {
      seen_root_ = true;
      if (ns != Ns::spreadsheet || local != "worksheet") fail_damaged(VALUE_ERROR, "part is not a worksheet");
    }
    if (ns != Ns::spreadsheet) return;
    // Tested before row and c, so that elements nested in a cell are read as its content and
    // cannot move the position.
    if (in_cell_) {
      if (in_inline_) {
        inline_.start(ns, local);
      } else if (local == "v") {
        capture_ = &value_;
      } else if (local == "f") {
        start_formula(a);
      } else if (local == "is") {
        in_inline_ = true;
        has_inline_ = true;
        inline_.reset();
      }
      return;
    }
    if (local == "row") {
      const char* r = a.get("r");
      std::int64_t number = 0;
      if (r != nullptr) {
        auto [p, ec] = std::from_chars(r, r + std::strlen(r), number);
        if (ec != std::errc()) number = 0;
      }
      // A row without a usable positive number follows the previous one: after row 3 it becomes
      // row 4.
      row_ = number > 0 ? number : row_ + 1;
      column_ = 0;
      row_cells_ = 0;
      if (!arrays_.empty()) {
        // With rows in ascending order, a range that ends above this row can match no further
        // cell. Dropping it keeps array_at short and frees a place under MAX_ARRAY_RANGES.
        std::erase_if(arrays_, [&](const ArrayRange& r) { return r.last.row < row_; });
      }
    } else if (local == "c") {
      in_cell_ = true;
      const char* r = a.get("r");
      std::optional<xlsx::CellRef> ref = r != nullptr ? xlsx::parse_cell_ref(r) : std::nullopt;
      // A cell without a readable reference stands right of the previous one: after C5, column 3,
      // it takes column 4.
      column_ = ref ? ref->column : column_ + 1;
      // The cell's own reference wins over the row's number.
      if (ref && ref->row != row_) row_ = ref->row;
      const char* t = a.get("t");
      // A cell without a type attribute is numeric by the file format's default.
      type_ = t != nullptr ? t : "n";
      value_.clear();
      formula_.clear();
      has_formula_ = false;
      has_value_ = false;
      has_inline_ = false;
      formula_kind_.clear();
      formula_ref_.clear();
      formula_si_.clear();
    }
  }

  void end(Ns ns, std::string_view local) override {
    if (ns != Ns::spreadsheet) return;
    if (in_cell_) {
      if (in_inline_) {
        if (local == "is") in_inline_ = false;
        else inline_.end(ns, local);
        return;
      }
      if (local == "v") {
        // Set even for an empty v element, which finish_cell tells apart from a cell with no v at
        // all.
        has_value_ = true;
        capture_ = nullptr;
      } else if (local == "f") {
        capture_ = nullptr;
      } else if (local == "c") {
        finish_cell();
        in_cell_ = false;
      }
      return;
    }
    if (local == "row") finish_row();
  }

  void text(std::string_view t) override {
    // One cell's value may not outgrow the text it could ever add.
    if (capture_ != nullptr) {
      // Tested before appending, so the buffer itself never passes the limit.
      if (std::uint64_t{capture_->size()} + t.size() > out_.max_bytes()) fail_other(MEMORY_ERROR, "cell too large");
      capture_->append(t);
    } else if (in_inline_) {
      if (std::uint64_t{inline_.value.size()} + t.size() > out_.max_bytes()) fail_other(MEMORY_ERROR, "cell too large");
      inline_.text(t);
    }
  }

  // The pre-header test over the top rows of this sheet.
  bool preheader() const { return xlsx::header_row_after_titles(top_rows_).has_value(); }

 private:
  void start_formula(const Attributes& a) {
    has_formula_ = true;
    capture_ = &formula_;
    const char* t = a.get("t");
    const char* ref = a.get("ref");
    const char* si = a.get("si");
    // The attributes are copied into members because formula_text needs them only when the cell
    // ends.
    formula_kind_ = t != nullptr ? t : "";
    formula_ref_ = ref != nullptr ? ref : "";
    formula_si_ = si != nullptr ? si : "";
    if (formula_kind_ == "dataTable") {
      const char* r1 = a.get("r1");
      const char* r2 = a.get("r2");
      // A data table is described by its input cells instead of formula text: r1 "B1" and r2 "B2"
      // give "TABLE(B1,B2)", and a missing input leaves its place empty. Set together with the
      // kind, so start of cell need not clear it.
      table_formula_ = std::string("TABLE(") + (r1 != nullptr ? r1 : "") + "," + (r2 != nullptr ? r2 : "") + ")";
    }
  }

  // Registers a multi-cell array range so that its other cells count too.
  void remember_range(const std::string& text) {
    auto colon = formula_ref_.find(':');
    // A reference without a colon is a single cell, which its own formula already covers. Once the
    // list is full, further ranges are not remembered and their other cells fall back to their
    // stored values.
    if (colon == std::string::npos || arrays_.size() >= MAX_ARRAY_RANGES) return;
    auto first = xlsx::parse_cell_ref(std::string_view(formula_ref_).substr(0, colon));
    auto last = xlsx::parse_cell_ref(std::string_view(formula_ref_).substr(colon + 1));
    if (!first || !last) return;
    arrays_.push_back({*first, *last, text});
  }

  std::string formula_text() {
    // Call once per formula cell, at its end: besides building the text, this registers shared
    // anchors and array ranges that later cells look up.
    if (formula_kind_ == "shared") {
      if (!formula_.empty()) {
        // A shared formula with its own text is an anchor. Its position is kept with the text
        // because followers are shifted by their distance from it; a later anchor with the same
        // index replaces it.
        shared_formulas_[formula_si_] = {xlsx::CellRef{row_, column_}, formula_};
        return "=" + formula_;
      }
      auto it = shared_formulas_.find(formula_si_);
      // A follower whose anchor has not been seen yields a bare "=", which still counts as a
      // formula and as a filled cell.
      if (it == shared_formulas_.end()) return "=";
      // With anchor B2 holding "A2*2", a follower in B4 is 2 rows down and 0 columns right, so it
      // yields "=A4*2".
      return "=" + xlsx::shift_formula(it->second.second, row_ - it->second.first.row,
                                       column_ - it->second.first.column);
    }
    if (formula_kind_ == "array") {
      std::string text = "=" + formula_;
      remember_range(text);
      return text;
    }
    if (formula_kind_ == "dataTable") {
      std::string text = "=" + table_formula_;
      remember_range(text);
      return text;
    }
    return "=" + formula_;
  }

  const ArrayRange* array_at() const {
    for (const auto& r : arrays_) {
      // Bounds are inclusive, and the first matching range wins. The top left cell is left out
      // because it carries the formula itself. The returned pointer holds only until arrays_
      // changes.
      if (row_ >= r.first.row && row_ <= r.last.row && column_ >= r.first.column && column_ <= r.last.column &&
          !(row_ == r.first.row && column_ == r.first.column))
        return &r;
    }
    return nullptr;
  }

  void finish_cell() {
    std::string_view text;
    // Declared next to text, outside the branches, so that the view still points at live
    // characters when out_.add runs.
    std::string owned;  // texts made here rather than stored
    // The order of the cases matters: a formula wins over the result stored beside it, then
    // membership in an array range, then inline text, and only then the stored value by type.
    if (has_formula_) {
      ++tallies_.formula_count;
      owned = formula_text();
      text = owned;
    } else if (const ArrayRange* range = arrays_.empty() ? nullptr : array_at()) {
      // Cells covered by an array formula count one by one: for A1:B3 with all six cells present,
      // the first counts above and the other five here.
      ++tallies_.formula_count;
      text = range->text;
    } else if (type_ == "inlineStr" && has_inline_) {
      text = inline_.value;
    } else if (!has_value_) {
      // A cell with neither formula nor content, for example one that only carries a style, adds
      // no text and does not count as filled.
      return;
    } else if (type_ == "s") {
      std::size_t index = 0;
      auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      // The whole value must be a plain index: "3x" fails on the leftover character, an empty
      // value fails to parse, and with 3 entries only 0 to 2 pass.
      if (ec != std::errc() || p != value_.data() + value_.size() || index >= shared_.size())
        fail_damaged(VALUE_ERROR, "shared string index out of range");
      text = shared_[index];
    } else if (type_ == "b") {
      // Any other stored value is kept as it stands, like a number cell
      // whose value is not a number: office software repairs such cells
      // and shows their text.
      if (value_ == "1") text = "TRUE";
      else if (value_ == "0") text = "FALSE";
      else text = value_;
    } else if (type_ == "n") {
      owned = xlsx::number_text(value_);
      text = owned;
    } else {
      text = value_;  // str, e (error codes), d (ISO dates)
    }
    // Empty texts must not raise row_cells_, since the header test relies on counts of non-empty
    // cells.
    if (text.empty()) return;
    ++row_cells_;
    out_.add(text);
  }

  void finish_row() {
    // Adds instead of assigning, so row elements that repeat a number are summed. A row element
    // without any text still gets an entry, with count 0.
    if (row_ >= 1 && row_ <= TOP_ROWS) top_rows_[row_] += row_cells_;
  }

  const SharedStrings& shared_;
  TextJoiner& out_;
  Tallies& tallies_;
  bool seen_root_ = false;

  std::int64_t row_ = 0;
  std::int64_t column_ = 0;
  std::int64_t row_cells_ = 0;
  std::map<std::int64_t, std::int64_t> top_rows_;

  bool in_cell_ = false;
  std::string type_;
  std::string value_;
  std::string formula_;
  // Where text() appends: value_ inside v, formula_ inside f, null elsewhere.
  std::string* capture_ = nullptr;
  bool has_value_ = false;
  bool has_formula_ = false;
  std::string formula_kind_, formula_ref_, formula_si_, table_formula_;
  bool in_inline_ = false;
  bool has_inline_ = false;
  StringItem inline_;

  // By shared index: the anchor cell and its formula without the leading "=".
  std::map<std::string, std::pair<xlsx::CellRef, std::string>> shared_formulas_;
  std::vector<ArrayRange> arrays_;
};

// Matches by member name alone, so "xl/worksheets/sheet1.xml" qualifies whether or not the
// workbook lists it, and a worksheet stored under another name is left out of the merge count.
bool is_scanned_member(std::string_view name) {
  constexpr std::string_view PREFIX = "xl/worksheets/sheet";
  return name.size() >= PREFIX.size() + 4 && name.starts_with(PREFIX) && name.ends_with(".xml");
}

struct MergeTotals {
  std::int64_t header_merges = 0;
  bool vertical = false;
};

// The table of the workbook's first shared-strings part (empty when it has none).
SharedStrings read_shared_strings(ooxml::Package& package, const ooxml::RelationshipIndex& rels) {
  for (const auto& r : rels.all()) {
    if (!r.external && ooxml::is_relationship_type(r.type, "sharedStrings") && package.has_part(r.target)) {
      SharedStringsHandler handler(package.limits().max_text_bytes);
      package.parse(r.target, handler);
      // The table is a member of the handler, so without the move it would be copied.
      return std::move(handler.strings);
    }
  }
  return SharedStrings();
}

// The worksheet part that a sheet of the workbook names; nothing for chart
// and dialog sheets. A worksheet the package lacks is damage.
const ooxml::Relationship* worksheet_part(const SheetEntry& sheet, const ooxml::RelationshipIndex& rels,
                                          ooxml::Package& package) {
  const ooxml::Relationship& rel = rels.by_id(sheet.rel_id);
  // Null tells the caller to skip the sheet, unlike the failure below. A returned pointer refers
  // into rels, which must outlive its use.
  if (!ooxml::is_relationship_type(rel.type, "worksheet")) return nullptr;
  if (rel.external || !package.has_part(rel.target)) fail_damaged(KEY_ERROR, "missing worksheet " + rel.target);
  return &rel;
}

}  // namespace

namespace xlsx {

WorkbookParts read_workbook_parts(ooxml::Package& package) {
  const std::string workbook = package.main_part();
  WorkbookHandler book;
  package.parse(workbook, book);
  const ooxml::RelationshipIndex rels(package.relationships(workbook));
  WorkbookParts parts;
  parts.date1904 = book.date1904;
  const SharedStrings shared = read_shared_strings(package, rels);
  // Keeps the table's order, so an index stored in a cell still finds its string.
  for (std::size_t i = 0; i < shared.size(); ++i) parts.shared_strings.emplace_back(shared[i]);
  for (const auto& r : rels.all()) {
    if (!r.external && ooxml::is_relationship_type(r.type, "styles") && package.has_part(r.target)) {
      // The first styles part that is present in the package wins.
      parts.styles = r.target;
      break;
    }
  }
  // Sheets that are not worksheets are skipped, so a position in parts.worksheets can differ from
  // the position in the workbook's list.
  for (const auto& sheet : book.sheets)
    if (const ooxml::Relationship* rel = worksheet_part(sheet, rels, package))
      parts.worksheets.push_back({sheet.name, rel->target});
  return parts;
}

}  // namespace xlsx

ParseResult parse_xlsx(const std::filesystem::path& path) { return parse_xlsx_within(path, {}); }

namespace {

// Works in a fixed order: the workbook and its relationships name the parts, the shared strings
// must be complete before any cell is read because cells resolve their index at once, and the
// warnings come last because they compare totals over all sheets.
ParseResult parse_xlsx_package(ooxml::Package& package) {
  const ooxml::Limits& limits = package.limits();
  const std::string workbook = package.main_part();
  WorkbookHandler book;
  package.parse(workbook, book);
  const ooxml::RelationshipIndex rels(package.relationships(workbook));

  SharedStrings shared = read_shared_strings(package, rels);

  TextJoiner text(limits.max_text_bytes);
  Tallies tallies;
  std::int64_t worksheets = 0;
  // Merge scans of members already streamed for their cells, by member name.
  std::map<std::string, xlsx::MergeScanner> scanned;
  // A worksheet part that the workbook lists more than once is read once and
  // its result reused, so a list that repeats one sheet many times costs one
  // parse; a part listed once is read straight into the text.
  struct ReadSheet {
    TextJoiner text;
    Tallies tallies;
  };
  // The keys are views into the targets held by rels, which lives to the end of this function.
  std::unordered_map<std::string_view, std::size_t> listings;  // by part name
  for (const auto& sheet : book.sheets) ++listings[rels.by_id(sheet.rel_id).target];
  std::unordered_map<std::string, ReadSheet> read_sheets;
  for (const auto& sheet : book.sheets) {
    const ooxml::Relationship* const part = worksheet_part(sheet, rels, package);
    // Skipped before the count and the name, so chart and dialog sheets leave no trace in the
    // result.
    if (part == nullptr) continue;
    const ooxml::Relationship& rel = *part;
    ++worksheets;
    // Added for every listing, also when the content below comes from an earlier read.
    text.add(sheet.name);
    auto read_into = [&](TextJoiner& out, Tallies& counts) {
      WorksheetHandler handler(shared, out, counts);
      // Dereferenced without a test because worksheet_part has already confirmed that the part
      // exists.
      std::string member = *package.archive().find(rel.target);
      xlsx::MergeScanner* merges = nullptr;
      // A member already scanned must not be fed again, or its merges would count twice. The
      // pointer stays valid because std::map does not move its elements on insertion.
      if (is_scanned_member(member) && !scanned.count(member)) merges = &scanned[member];
      package.parse(rel.target, handler, [&](std::string_view chunk) {
        // The scanner sees the same chunks as the parser, so the member need not be streamed a
        // second time for its merges.
        if (merges != nullptr) merges->feed(chunk);
      });
      // Asked only after the parse, when the top rows have all been recorded.
      if (handler.preheader()) ++counts.preheader_sheet_count;
    };
    if (listings[rel.target] == 1) {
      read_into(text, tallies);
      continue;
    }
    auto found = read_sheets.find(rel.target);
    if (found == read_sheets.end()) {
      ReadSheet read{TextJoiner(limits.max_text_bytes), {}};
      read_into(read.text, read.tallies);
      found = read_sheets.emplace(rel.target, std::move(read)).first;
    }
    text.add_joined(found->second.text);
    // Counts apply per listing: a part with 4 formulas listed 3 times adds 12.
    tallies.formula_count += found->second.tallies.formula_count;
    tallies.preheader_sheet_count += found->second.tallies.preheader_sheet_count;
  }
  // No cell is resolved after this point, so the table's memory is released before the remaining
  // members are streamed.
  shared.clear();

  // Merged ranges are counted over every worksheet member of the archive,
  // read as bytes, whether or not the workbook lists it.
  MergeTotals merges;
  for (const auto& name : package.archive().names()) {
    if (!is_scanned_member(name)) continue;
    auto it = scanned.find(name);
    // Reached by matching members that were not parsed as sheets above; their bytes go to the
    // scanner without XML parsing.
    if (it == scanned.end()) {
      it = scanned.emplace(name, xlsx::MergeScanner{}).first;
      package.archive().stream(name, [&](std::string_view chunk) { it->second.feed(chunk); });
    }
    merges.header_merges += it->second.header_merges();
    merges.vertical = merges.vertical || it->second.vertical();
  }

  ParseResult result = direct_result(text.take());
  // Counts listed worksheets, repeats included.
  result.document_scale = worksheets;
  result.scale_unit = std::string(UNIT_WORKSHEETS);
  // Each sheet with rows above its header is allowed one merge, as a title often spans its
  // columns. With 2 such sheets, 2 single-row merges give no warning and 3 do; a merge over
  // several rows warns in any case.
  if (merges.vertical || merges.header_merges > tallies.preheader_sheet_count)
    result.layout_warnings.emplace_back(WARNING_MERGED_HEADER);
  if (tallies.preheader_sheet_count > 0) result.layout_warnings.emplace_back(WARNING_PREHEADER);
  if (tallies.formula_count > 0)
    result.layout_warnings.push_back(formula_warning(tallies.formula_count));
  return result;
}

}  // namespace

ParseResult parse_xlsx_within(const std::filesystem::path& path, const ooxml::Limits& limits) {
  ooxml::Package package(path, limits);
  return parse_xlsx_package(package);
}

// For content already in memory. No limits are passed, so the package's own defaults apply.
ParseResult parse_xlsx_bytes(const std::filesystem::path& path, std::string bytes) {
  ooxml::Package package(path, std::move(bytes));
  return parse_xlsx_package(package);
}

}  // namespace varnel
