#pragma once
// Cell-level helpers of the spreadsheet reader: references, the text form
// of stored numbers, the shift of a shared formula to another cell and the
// byte-level scan for merged ranges.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::xlsx {

struct CellRef {
  std::int64_t row = 0;     // from 1
  std::int64_t column = 0;  // from 1
};

// "AB12" → column 28, row 12; nullopt when malformed. Accepts "$" marks.
std::optional<CellRef> parse_cell_ref(std::string_view ref);

// The shortest text that reads back to the same value; integers without a
// decimal point. Text that is not a number is returned unchanged.
std::string number_text(std::string_view stored);

// The pre-header rule over a sheet's top rows (row number → its non-empty
// cells, rows 1 to 10, in row order): when a title, notes or blank rows
// stand above the real header, the header's row number; nullopt otherwise.
// The header is the first of the second to fourth non-empty rows with two
// or more cells; the first non-empty row must not be row 1, or hold one cell.
std::optional<std::int64_t> header_row_after_titles(const std::map<std::int64_t, std::int64_t>& top_rows);

// A shared formula as the cell `rows` below and `columns` right of its
// anchor shows it: relative references move, absolute ones ("$") stay,
// references moved off the sheet become #REF!.
std::string shift_formula(std::string_view formula, std::int64_t rows, std::int64_t columns);

// Finds `<mergeCell ref="A1:B2"` in raw worksheet bytes, across chunk
// boundaries: the element name exactly, ASCII white space, then a
// double-quoted two-cell range as the first attribute.
class MergeScanner {
 public:
  void feed(std::string_view chunk);
  // Merges whose first row is 10 or less.
  std::int64_t header_merges() const { return header_merges_; }
  // Whether one of those spans more than one row.
  bool vertical() const { return vertical_; }

 private:
  void restart();
  void found();

  enum class State { idle, name, space, attribute, quote, col1, row1, colon, col2, row2 };
  State state_ = State::idle;
  std::size_t matched_ = 0;  // bytes of the literal part matched so far
  std::string first_row_;
  std::string last_row_;
  std::int64_t header_merges_ = 0;
  bool vertical_ = false;
};

}  // namespace varnel::xlsx
