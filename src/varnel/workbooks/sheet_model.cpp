#include "varnel/workbooks/sheet_model.hpp"

#include <algorithm>
#include <stdexcept>

namespace varnel::workbooks {

Cell& Sheet::cell(int row, int column) {
  if (row < 1 || column < 1)
    throw std::out_of_range("cell outside the sheet: row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  return cells_[{row, column}];
}

const Cell* Sheet::find(int row, int column) const {
  const auto it = cells_.find({row, column});
  return it == cells_.end() ? nullptr : &it->second;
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

int Sheet::last_used_row() const {
  int last = cells_.empty() ? 0 : cells_.rbegin()->first.first;
  for (const auto& range : merges_) last = std::max(last, range.last_row);
  return last;
}

int Sheet::last_used_column() const {
  int last = 0;
  for (const auto& [position, cell] : cells_) last = std::max(last, position.second);
  for (const auto& range : merges_) last = std::max(last, range.last_column);
  return last;
}

std::string column_letter(int column) {
  if (column < 1) throw std::out_of_range("column numbers start at 1");
  std::string letters;
  while (column > 0) {
    const int digit = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

std::string cell_name(int row, int column) { return column_letter(column) + std::to_string(row); }

}  // namespace varnel::workbooks
