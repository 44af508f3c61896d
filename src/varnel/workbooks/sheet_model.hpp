#pragma once
// An in-memory workbook: cells with value and style, merges, row heights,
// column widths, frozen pane and filter. libxlsxwriter fixes a cell's format
// when the cell is written and writes rows in order, so the styling steps
// act on this model and the writer turns it into a file in one pass.
// Rows and columns are numbered from 1 (column A is 1).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "varnel/models/iso_time.hpp"

namespace varnel::workbooks {

// Opaque RGB, 0xRRGGBB.
using Color = std::uint32_t;

enum class HAlign : std::uint8_t { GENERAL, LEFT, CENTER, RIGHT };
enum class VAlign : std::uint8_t { BOTTOM, TOP, CENTER };

struct Style {
  double font_size = 11;
  bool bold = false;
  std::optional<Color> font_color;
  std::optional<Color> fill;  // solid fill
  HAlign h_align = HAlign::GENERAL;
  VAlign v_align = VAlign::BOTTOM;
  bool wrap = false;
  std::optional<Color> bottom_border;  // thin bottom edge in this colour
  std::string number_format;           // "" is General

  auto operator<=>(const Style&) const = default;
  bool operator==(const Style&) const = default;
};

// A local wall-clock date-time, stored as a spreadsheet date-time value.
using DateTime = CalendarTime;

// No value, text, number or date-time.
using CellValue = std::variant<std::monostate, std::string, double, DateTime>;

// A sheet's styles are interned: a cell holds the number of its style in
// the sheet's table, so a hundred thousand rows in one data style hold one
// Style, and the writer looks each style up once, not once per cell.
using StyleId = std::uint32_t;
inline constexpr StyleId NO_STYLE = 0;  // the workbook's default

struct Cell {
  CellValue value;
  StyleId style = NO_STYLE;

  bool has_value() const { return !std::holds_alternative<std::monostate>(value); }
  // The value's text, or nullptr when the cell holds no text.
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

struct CellRange {
  int first_row, first_column, last_row, last_column;
  bool operator==(const CellRange&) const = default;
};

// Data rows made as the sheet is written instead of held: a sheet of a
// million records would otherwise hold every cell twice, here and in the
// writer. Rows first_row … last_row(), columns 1 … styles.size(); every
// cell of a column has the column's style, unless its text is a key of the
// column's by_text, whose style then replaces it (a value highlight).
struct StreamedRows {
  int first_row = 1;
  std::size_t count = 0;
  // The value of column `column` (from 1) in streamed row `index` (from 0).
  std::function<CellValue(std::size_t index, int column)> value;
  std::vector<StyleId> styles;
  std::vector<std::map<std::string, StyleId, std::less<>>> by_text;
  std::optional<double> height;  // of every streamed row

  int last_row() const { return first_row + static_cast<int>(count) - 1; }
  int columns() const { return static_cast<int>(styles.size()); }
  bool holds_row(int row) const { return row >= first_row && row <= last_row(); }
  StyleId style(int column, const CellValue& value) const;
};

class Sheet {
 public:
  // Slot c - 1 of a row holds the cell of column c, if the sheet holds it.
  using Row = std::vector<std::optional<Cell>>;

  explicit Sheet(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // The cell at (row, column), created empty when absent.
  Cell& cell(int row, int column);
  // The cell if the sheet holds it.
  const Cell* find(int row, int column) const;
  void set_value(int row, int column, CellValue value) { cell(row, column).value = std::move(value); }

  // The style of the cell at (row, column); nullopt when the cell is absent
  // or has no style of its own.
  std::optional<Style> style(int row, int column) const;
  void set_style(int row, int column, const Style& style) { cell(row, column).style = intern(style); }

  // The id of `style` in this sheet's table, added when new.
  StyleId intern(const Style& style);
  // The style of an id from this sheet's table; nullptr for NO_STYLE.
  const Style* style_of(StyleId id) const;
  // Every style of the table; id i + 1 is styles()[i].
  const std::vector<Style>& styles() const { return styles_; }

  // Gives every cell of `range` (creating the missing ones) the style
  // change(current), where current is nullptr for a cell without a style.
  // change runs once per distinct style of the range, not once per cell.
  // Streamed rows in the range change their columns' styles; the range
  // must then hold them whole, within their columns.
  template <typename Change>
  void restyle(const CellRange& range, Change&& change) {
    // Ids of the styles present before the change; new ones are only assigned.
    std::vector<StyleId> changed(styles_.size() + 1, UNCHANGED);
    const auto changed_id = [&](StyleId from) {
      StyleId& to = changed[from];
      if (to == UNCHANGED) to = intern(change(style_of(from)));
      return to;
    };
    for (int row = range.first_row; row <= range.last_row; ++row) {
      if (streamed_ && streamed_->holds_row(row)) continue;
      for (int column = range.first_column; column <= range.last_column; ++column) {
        Cell& target = cell(row, column);
        target.style = changed_id(target.style);
      }
    }
    if (StreamedRows* rows = streamed_in(range)) {
      for (int column = range.first_column; column <= range.last_column; ++column) {
        const auto at = static_cast<std::size_t>(column - 1);
        rows->styles[at] = changed_id(rows->styles[at]);
        for (auto& [text, id] : rows->by_text[at]) id = changed_id(id);
      }
    }
  }

  // Rows made as the sheet is written: `count` rows of `columns` cells from
  // `first_row` on, below every row the sheet holds; unstyled until styled.
  void stream_rows(int first_row, std::size_t count, int columns,
                   std::function<CellValue(std::size_t index, int column)> value);
  const std::optional<StreamedRows>& streamed() const { return streamed_; }
  // The streamed rows when `range` holds some of them; they must then be
  // whole and the range within their columns (std::logic_error otherwise).
  StreamedRows* streamed_in(const CellRange& range);
  // A copy holding the streamed rows as ordinary cells and heights.
  Sheet expanded() const;

  // Rows 1 … rows().size(), each as long as its last held cell.
  const std::vector<Row>& rows() const { return rows_; }
  // How many cells the sheet holds.
  std::size_t cell_count() const;

  void merge(const CellRange& range);
  const std::vector<CellRange>& merges() const { return merges_; }

  void set_row_height(int row, double height) { row_heights_[row] = height; }
  // Rows first … last, streamed ones included (those then whole).
  void set_row_heights(int first, int last, double height);
  std::optional<double> row_height(int row) const;
  const std::map<int, double>& row_heights() const { return row_heights_; }

  void set_column_width(int column, double width) { column_widths_[column] = width; }
  std::optional<double> column_width(int column) const;
  const std::map<int, double>& column_widths() const { return column_widths_; }

  // Top-left cell of the scrolling area: rows above it and columns left of it stay in view.
  void freeze_panes(int row, int column) { frozen_ = std::pair{row, column}; }
  const std::optional<std::pair<int, int>>& frozen() const { return frozen_; }

  void set_auto_filter(const CellRange& range) { auto_filter_ = range; }
  const std::optional<CellRange>& auto_filter() const { return auto_filter_; }

  void hide_grid_lines() { grid_lines_hidden_ = true; }
  bool grid_lines_hidden() const { return grid_lines_hidden_; }

  // Largest row and column among the cells held or streamed and the merged
  // ranges; 0 when empty.
  int last_used_row() const;
  int last_used_column() const;

 private:
  static constexpr StyleId UNCHANGED = ~StyleId{0};

  std::string name_;
  std::vector<Row> rows_;
  std::size_t widest_ = 0;
  std::vector<Style> styles_;
  std::map<Style, StyleId> style_ids_;
  std::vector<CellRange> merges_;
  std::map<int, double> row_heights_;
  std::map<int, double> column_widths_;
  std::optional<std::pair<int, int>> frozen_;
  std::optional<CellRange> auto_filter_;
  bool grid_lines_hidden_ = false;
  std::optional<StreamedRows> streamed_;
};

// The font of both workbooks.
inline constexpr std::string_view WORKBOOK_FONT = "Arial";

// The font of cells that carry no style of their own.
struct DefaultFont {
  std::string name;
  double size;
  bool operator==(const DefaultFont&) const = default;
};

// A workbook whose sheets stream rows reads them from the records it was
// built from when it is saved: those must outlive it.
struct Workbook {
  std::vector<Sheet> sheets;
  std::size_t active_sheet = 0;
  std::optional<DefaultFont> default_font;  // absent: the writer's stock font

  // A new workbook holds one stock sheet, as a spreadsheet application's does.
  Workbook() { sheets.emplace_back("Sheet1"); }
};

// "A" for 1, "H" for 8, "AA" for 27.
std::string column_letter(int column);
// "A1", "H4".
std::string cell_name(int row, int column);

}  // namespace varnel::workbooks
