#pragma once
// The one visual style of both workbooks: palette, cell styles, highlight
// maps and the functions that apply them to a sheet model. Nothing here
// writes a file.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/workbooks/sheet_model.hpp"

namespace varnel::workbooks {

inline constexpr Color BLUE = 0x1746A2;
inline constexpr Color LIGHT_BLUE = 0xEAF2FF;
inline constexpr Color HEADER_BLUE = 0x1D4E9E;
inline constexpr Color GREEN = 0xDCFCE7;
inline constexpr Color ORANGE = 0xFEF3C7;
inline constexpr Color RED = 0xFEE2E2;
inline constexpr Color GRAY = 0xF1F5F9;
inline constexpr Color TEXT = 0x1E293B;
inline constexpr Color MUTED = 0x64748B;
inline constexpr Color WHITE = 0xFFFFFF;

// A thin line in this colour, only ever the bottom edge of a cell.
inline constexpr Color THIN_GRAY = 0xDCE5F0;

// The maker's contact settings as the workbooks show them.
inline constexpr std::string_view BRAND = BRAND_NAME;
inline constexpr std::string_view POSITIONING = BRAND_POSITIONING;

Style title_band_style();
Style subtitle_style();
Style header_style();
Style data_cell_style();
// The rectification overview's key figures (bold for the numbers), its
// explanation rows, the governance band and text, and the contact lines.
Style key_figure_style(bool bold);
Style explanation_row_style(Color fill);
Style governance_band_style();
Style governance_text_style();
Style contact_style();

using HighlightMap = std::map<std::string, Color, std::less<>>;
const HighlightMap& status_highlights();
const HighlightMap& priority_highlights();

// The text to store for a value taken from a scanned document: an apostrophe
// before a text that a spreadsheet would take for a formula ("=", "+", "-",
// "@" as the very first character); "" for no value.
std::string safe_text(std::optional<std::string_view> value);

void configure_workbook_defaults(Workbook& workbook);

// Two-row title across columns A to `end_column`.
void add_title(Sheet& ws, const std::string& title, const std::string& subtitle, int end_column);

// Header style on cells (row, first_column … last_column) of one row.
void style_header(Sheet& ws, int row, int first_column, int last_column);

void style_data_sheet(Sheet& ws, const std::vector<double>& widths, int header_row);

// Data cells shown with `number_format`, aligned `h_align` and top, unwrapped.
void apply_number_format(Sheet& ws, const CellRange& cells, std::string_view number_format,
                         HAlign h_align);

void apply_value_highlights(Sheet& ws, int column, int start_row, int end_row,
                            const HighlightMap& colors);
void apply_status_highlights(Sheet& ws, int status_column, int start_row, int end_row);
void apply_priority_highlights(Sheet& ws, int priority_column, int start_row, int end_row);

}  // namespace varnel::workbooks
