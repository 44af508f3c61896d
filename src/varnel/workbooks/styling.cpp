/*
 * Defines the fixed cell styles and lays them on a sheet's held and streamed cells by way of
 * interned style ids. style_data_sheet() measures the sheet, so the rows must be in place before
 * it runs. It keeps a cell's fill and number format but resets alignment and wrapping, so
 * apply_number_format() belongs after it. Highlights change the fill alone and may come before or
 * after the layout.
 */
#include "varnel/workbooks/styling.hpp"

#include "varnel/models/vocabulary.hpp"

namespace varnel::workbooks {

// Members not named keep Style's defaults, here general horizontal alignment and no wrapping.
// Those named must follow the order in which Style declares them, as C++20 demands.
Style title_band_style() {
  return Style{.font_size = 18,
               .bold = true,
               .font_color = WHITE,
               .fill = BLUE,
               .v_align = VAlign::CENTER};
}

Style subtitle_style() {
  return Style{.font_size = 10,
               .font_color = MUTED,
               .v_align = VAlign::CENTER};
}

Style header_style() {
  return Style{.font_size = 10,
               .bold = true,
               .font_color = WHITE,
               .fill = HEADER_BLUE,
               .h_align = HAlign::CENTER,
               .v_align = VAlign::CENTER,
               .wrap = true,
               .bottom_border = THIN_GRAY};
}

// style_data_sheet() copies this style member by member and leaves out fill and number format, so
// setting another member here has no effect until it is copied there too.
Style data_cell_style() {
  return Style{.font_size = 9,
               .font_color = TEXT,
               .v_align = VAlign::TOP,
               .wrap = true,
               .bottom_border = THIN_GRAY};
}

Style key_figure_style(bool bold) {
  return Style{.font_size = 11,
               .bold = bold,
               .font_color = BLUE,
               .fill = LIGHT_BLUE,
               .h_align = HAlign::CENTER,
               .v_align = VAlign::CENTER};
}

Style explanation_row_style(Color fill) {
  return Style{.font_size = 10,
               .font_color = TEXT,
               .fill = fill,
               .v_align = VAlign::CENTER,
               .wrap = true};
}

Style governance_band_style() {
  return Style{.font_size = 14,
               .bold = true,
               .font_color = WHITE,
               .fill = BLUE,
               .v_align = VAlign::CENTER};
}

Style governance_text_style() {
  return Style{.font_size = 10,
               .font_color = TEXT,
               .fill = LIGHT_BLUE,
               .v_align = VAlign::TOP,
               .wrap = true};
}

Style contact_style() {
  return Style{.font_size = 10,
               .bold = true,
               .font_color = BLUE,
               .v_align = VAlign::CENTER,
               .wrap = true};
}

// The map is built on the first call and lives until the program ends, so callers may keep the
// reference.
const HighlightMap& status_highlights() {
  static const HighlightMap map{
      {std::string(READY), GREEN}, {std::string(NEEDS_WORK), ORANGE}, {std::string(NOT_READY), RED}};
  return map;
}

const HighlightMap& priority_highlights() {
  static const HighlightMap map{
      {std::string(HIGH), RED}, {std::string(MEDIUM), ORANGE}, {std::string(LOW), GRAY}};
  return map;
}

std::string safe_text(std::optional<std::string_view> value) {
  if (!value) return {};
  const std::string_view text = *value;
  // The test for empty text must come first, as text[0] needs a character. "-5" becomes "'-5",
  // while "5-3" stays as it is.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
    return "'" + std::string(text);
  return std::string(text);
}

// Size 11 is also what a default Style has, so cells without a style and styles that set no size
// agree.
void configure_workbook_defaults(Workbook& workbook) {
  workbook.default_font = DefaultFont{std::string(WORKBOOK_FONT), 11};
}

void add_title(Sheet& ws, const std::string& title, const std::string& subtitle, int end_column) {
  // merge() throws for an end_column below 1, before anything is written. Text and style go to
  // column 1 alone, as a merged range shows its top-left cell.
  ws.merge({1, 1, 1, end_column});
  ws.set_value(1, 1, title);
  ws.set_style(1, 1, title_band_style());
  ws.set_row_height(1, 34);

  ws.merge({2, 1, 2, end_column});
  ws.set_value(2, 1, subtitle);
  ws.set_style(2, 1, subtitle_style());
  ws.set_row_height(2, 24);
}

void style_header(Sheet& ws, int row, int first_column, int last_column) {
  // Interned once for the row, then assigned by id. Cells that are missing are created, and a
  // style already there is replaced whole, its fill included.
  const StyleId header = ws.intern(header_style());
  for (int column = first_column; column <= last_column; ++column) ws.cell(row, column).style = header;
}

void style_data_sheet(Sheet& ws, const std::vector<double>& widths, int header_row) {
  // Without data rows the last row is the header itself, so the filter range stays valid. Merged
  // ranges count in both extents, so a title merged across eight columns makes the header at least
  // eight wide.
  const int last_row = std::max(ws.last_used_row(), header_row);
  const int last_column = std::max(ws.last_used_column(), 1);

  ws.hide_grid_lines();
  // With the header in row 4 the scrolling area starts at A5: rows 1 to 4 stay in view and no
  // column is frozen.
  ws.freeze_panes(header_row + 1, 1);
  ws.set_auto_filter({header_row, 1, last_row, last_column});
  style_header(ws, header_row, 1, last_column);
  ws.set_row_height(header_row, 30);
  for (std::size_t i = 0; i < widths.size(); ++i)
    ws.set_column_width(static_cast<int>(i) + 1, widths[i]);

  const Style data = data_cell_style();
  // restyle() creates the missing cells, so the bottom line also runs under blanks. A streamed
  // block below the header lies whole within this range, as restyle() requires, because both
  // extents include it.
  if (last_row > header_row)
    ws.restyle({header_row + 1, 1, last_row, last_column}, [&](const Style* current) {
      // The fill and number format stay: a highlight given before the
      // layout is not lost.
      Style style = current != nullptr ? *current : Style{};
      style.font_size = data.font_size;
      style.bold = data.bold;
      style.font_color = data.font_color;
      style.h_align = data.h_align;
      style.v_align = data.v_align;
      style.wrap = data.wrap;
      style.bottom_border = data.bottom_border;
      return style;
    });
  // Returns at once when there are no data rows, as first is then greater than last.
  ws.set_row_heights(header_row + 1, last_row, 36);
}

void apply_number_format(Sheet& ws, const CellRange& cells, std::string_view number_format,
                         HAlign h_align) {
  // Needs cells that already carry a style, as style_data_sheet() leaves them: current is nullptr
  // for an unstyled one. Fill, font and border are kept.
  ws.restyle(cells, [&](const Style* current) {
    Style style = *current;
    style.number_format = number_format;
    style.h_align = h_align;
    style.v_align = VAlign::TOP;
    style.wrap = false;
    return style;
  });
}

void apply_value_highlights(Sheet& ws, int column, int start_row, int end_row,
                            const HighlightMap& colors) {
  const auto with_fill = [&](StyleId id, Color color) {
    const Style* current = ws.style_of(id);
    // A copy, since intern() may grow the table that current points into.
    Style style = current != nullptr ? *current : Style{};
    style.fill = color;
    return ws.intern(style);
  };
  // The range must take in the whole block or none of it, otherwise this throws. The pointer stays
  // good through with_fill(), which touches the style table and not the block.
  if (StreamedRows* rows = ws.streamed_in({start_row, column, end_row, column})) {
    // A streamed cell whose text is a key takes the filled style instead.
    auto& by_text = rows->by_text[static_cast<std::size_t>(column - 1)];
    for (const auto& [text, color] : colors) {
      const auto known = by_text.find(text);
      // A key that has its own style already is the base for the new fill; otherwise the column's
      // style is. Other keys of the column are left alone.
      const StyleId current = known != by_text.end() ? known->second : rows->styles[static_cast<std::size_t>(column - 1)];
      by_text.insert_or_assign(text, with_fill(current, color));
    }
  }
  // A data column holds a few styles and a few colours: each pair is
  // looked up once.
  std::map<std::pair<StyleId, Color>, StyleId> filled;
  for (int row = start_row; row <= end_row; ++row) {
    // find() rather than cell(), so that gaps in the column are not filled with empty cells and
    // streamed rows do not throw.
    const Cell* found = ws.find(row, column);
    // Streamed rows are not held: their highlight was set above.
    if (found == nullptr || found->text() == nullptr) continue;
    const auto it = colors.find(*found->text());
    if (it == colors.end()) continue;
    Cell& cell = ws.cell(row, column);
    // NO_STYLE holds the place until the line below sets the real id. A thousand cells in one
    // style with three different colours call with_fill() three times.
    const auto [known, added] = filled.try_emplace({cell.style, it->second}, NO_STYLE);
    if (added) known->second = with_fill(cell.style, it->second);
    cell.style = known->second;
  }
}

// Cells whose text is not a key of the map keep the style they have, so a fill from an earlier
// highlight is not cleared.
void apply_status_highlights(Sheet& ws, int status_column, int start_row, int end_row) {
  apply_value_highlights(ws, status_column, start_row, end_row, status_highlights());
}

void apply_priority_highlights(Sheet& ws, int priority_column, int start_row, int end_row) {
  apply_value_highlights(ws, priority_column, start_row, end_row, priority_highlights());
}

}  // namespace varnel::workbooks
