/*
 * Holds a sheet as rows of optional cells that grow on demand, with each distinct style kept once
 * in a table and cells pointing to it by id. Reads such as find() leave the sheet unchanged, while
 * cell() creates what is missing. Below the held rows a sheet may carry one block of streamed
 * rows, whose values come from a callback. cell() refuses those rows, so changes to them go
 * through streamed_in(), which hands out the block as a whole. expanded() turns the block into
 * ordinary cells.
 */
#include "varnel/workbooks/sheet_model.hpp"

#include <algorithm>
#include <stdexcept>

namespace varnel::workbooks {

// The reference points into the row's vector: a later call for a column further right in the same
// row may reallocate it and leave the reference dangling.
Cell& Sheet::cell(int row, int column) {
  if (row < 1 || column < 1)
    throw std::out_of_range("cell outside the sheet: row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  if (streamed_ && streamed_->holds_row(row))
    throw std::logic_error("row " + std::to_string(row) + " of sheet " + name_ + " is streamed");
  const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
  if (rows_.size() < r) rows_.resize(r);
  Row& cells = rows_[r - 1];
  if (cells.size() < c) {
    // Rows of a sheet are mostly as wide as the widest so far: one
    // allocation per row instead of one per added column.
    widest_ = std::max(widest_, c);
    if (cells.capacity() < c) cells.reserve(widest_);
    // The size stops at the column asked for, not at the reserved width, because
    // last_used_column() reads it as the row's extent.
    cells.resize(c);
  }
  std::optional<Cell>& slot = cells[c - 1];
  return slot ? *slot : slot.emplace();
}

const Cell* Sheet::find(int row, int column) const {
  // The lower bounds are tested before the casts, which would turn a negative number into a huge
  // index. Streamed rows also give nullptr, since cell() makes no slots for them.
  if (row < 1 || column < 1 || static_cast<std::size_t>(row) > rows_.size()) return nullptr;
  const Row& cells = rows_[static_cast<std::size_t>(row) - 1];
  if (static_cast<std::size_t>(column) > cells.size()) return nullptr;
  const std::optional<Cell>& slot = cells[static_cast<std::size_t>(column) - 1];
  return slot ? &*slot : nullptr;
}

std::optional<Style> Sheet::style(int row, int column) const {
  const Cell* found = find(row, column);
  const Style* style = found == nullptr ? nullptr : style_of(found->style);
  if (style == nullptr) return std::nullopt;
  return *style;
}

StyleId Sheet::intern(const Style& style) {
  // The offered id is the table size plus one, so the first style gets 1 and 0 stays free for
  // NO_STYLE. An equal style keeps the id it has.
  const auto [it, added] = style_ids_.try_emplace(style, static_cast<StyleId>(styles_.size() + 1));
  if (added) styles_.push_back(style);
  return it->second;
}

// The pointer goes into styles_, so an intern() that adds a style can invalidate it: copy the
// Style first. Ids count only within the sheet that gave them.
const Style* Sheet::style_of(StyleId id) const {
  if (id == NO_STYLE) return nullptr;
  if (id > styles_.size()) throw std::out_of_range("no style " + std::to_string(id) + " on sheet " + name_);
  return &styles_[id - 1];
}

std::size_t Sheet::cell_count() const {
  std::size_t count = 0;
  for (const Row& row : rows_)
    for (const auto& slot : row) count += slot.has_value();
  return count;
}

void Sheet::merge(const CellRange& range) {
  if (range.first_row < 1 || range.first_column < 1 || range.last_row < range.first_row ||
      range.last_column < range.first_column)
    throw std::invalid_argument("invalid merged range on sheet " + name_);
  merges_.push_back(range);
}

std::optional<double> Sheet::row_height(int row) const {
  const auto it = row_heights_.find(row);
  if (it == row_heights_.end()) return std::nullopt;
  return it->second;
}

std::optional<double> Sheet::column_width(int column) const {
  const auto it = column_widths_.find(column);
  if (it == column_widths_.end()) return std::nullopt;
  return it->second;
}

// Indexes the column's entries unchecked, so column must lie in 1 … columns(). A text must match a
// key in full to get that key's style.
StyleId StreamedRows::style(int column, const CellValue& value) const {
  const auto at = static_cast<std::size_t>(column - 1);
  if (const auto* text = std::get_if<std::string>(&value)) {
    const auto found = by_text[at].find(*text);
    if (found != by_text[at].end()) return found->second;
  }
  return styles[at];
}

void Sheet::stream_rows(int first_row, std::size_t count, int columns,
                        std::function<CellValue(std::size_t index, int column)> value) {
  if (streamed_) throw std::logic_error("sheet " + name_ + " already streams rows");
  // With five rows held, first_row must be at least 6. On an empty sheet the same test rejects 0
  // and below.
  if (first_row <= static_cast<int>(rows_.size()) || columns < 1)
    throw std::invalid_argument("streamed rows must follow the rows held on sheet " + name_);
  StreamedRows rows;
  rows.first_row = first_row;
  rows.count = count;
  rows.value = std::move(value);
  // Both vectors get one entry per column, as restyle() and style() use the same index for the
  // two.
  rows.styles.assign(static_cast<std::size_t>(columns), NO_STYLE);
  rows.by_text.resize(static_cast<std::size_t>(columns));
  streamed_ = std::move(rows);
}

StreamedRows* Sheet::streamed_in(const CellRange& range) {
  if (!streamed_ || streamed_->count == 0 || range.last_row < streamed_->first_row ||
      range.first_row > streamed_->last_row())
    return nullptr;
  // Styles are kept per column and the height per block, so a part of the rows cannot be changed
  // alone. With rows 6 to 15 streamed, a range over rows 1 to 5 gives nullptr, 6 to 20 gives the
  // block and 8 to 15 throws.
  if (range.first_row > streamed_->first_row || range.last_row < streamed_->last_row() ||
      range.first_column < 1 || range.last_column > streamed_->columns())
    throw std::logic_error("streamed rows of sheet " + name_ + " are changed whole, within their columns");
  return &*streamed_;
}

void Sheet::set_row_heights(int first, int last, double height) {
  if (first > last) return;
  // Comes before the loop, so that a range cutting through the block throws before any height is
  // stored.
  if (StreamedRows* rows = streamed_in({first, 1, last, 1})) rows->height = height;
  for (int row = first; row <= last; ++row)
    if (!streamed_ || !streamed_->holds_row(row)) row_heights_[row] = height;
}

Sheet Sheet::expanded() const {
  Sheet copy = *this;
  if (!streamed_) return copy;
  // The copy must drop its block first, or copy.cell() would throw for these rows; the loop reads
  // the original's block. Style ids carry over because the copy has the same table.
  copy.streamed_.reset();
  for (std::size_t index = 0; index < streamed_->count; ++index) {
    const int row = streamed_->first_row + static_cast<int>(index);
    for (int column = 1; column <= streamed_->columns(); ++column) {
      Cell& cell = copy.cell(row, column);
      cell.value = streamed_->value(index, column);
      cell.style = streamed_->style(column, cell.value);
    }
    if (streamed_->height) copy.row_heights_[row] = *streamed_->height;
  }
  return copy;
}

// Row heights alone do not make a row used; held cells, streamed rows and merged ranges do.
int Sheet::last_used_row() const {
  int last = static_cast<int>(rows_.size());
  if (streamed_ && streamed_->count > 0) last = std::max(last, streamed_->last_row());
  for (const auto& range : merges_) last = std::max(last, range.last_row);
  return last;
}

int Sheet::last_used_column() const {
  std::size_t last = 0;
  for (const Row& row : rows_) last = std::max(last, row.size());
  int column = static_cast<int>(last);
  if (streamed_ && streamed_->count > 0) column = std::max(column, streamed_->columns());
  for (const auto& range : merges_) column = std::max(column, range.last_column);
  return column;
}

std::string column_letter(int column) {
  if (column < 1) throw std::out_of_range("column numbers start at 1");
  std::string letters;
  while (column > 0) {
    // These digits have no zero, so 1 is taken off before each step: 52 gives 51 % 26 = 25, "Z",
    // then 51 / 26 = 1, "A", and so "AZ".
    const int digit = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

std::string cell_name(int row, int column) { return column_letter(column) + std::to_string(row); }

}  // namespace varnel::workbooks
