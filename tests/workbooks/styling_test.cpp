/*
 * Checks the in-memory sheet model and the styling steps that work on it, without saving a
 * workbook. Values and early styles go in first, because style_data_sheet works on the used area
 * of the sheet as it finds it. It replaces the look of the data cells but keeps their fill and
 * number format, and the highlight functions then change nothing but the fill. Rows and columns
 * count from 1, and a range reads first row, first column, last row, last column.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "varnel/workbooks/styling.hpp"

namespace varnel::workbooks {
namespace {

TEST(SafeText, GuardsOnlyTheFourFormulaCharactersAtTheVeryStart) {
  // An apostrophe goes in front of =, +, - and @, with which a spreadsheet formula can begin. A
  // text that already starts with an apostrophe gets no second one, and a missing value becomes an
  // empty string.
  const struct {
    std::optional<std::string> value;
    std::string expected;
  } cases[] = {
      {"=SUM(A1).pdf", "'=SUM(A1).pdf"},
      {"+86 通讯录", "'+86 通讯录"},
      {"-草稿", "'-草稿"},
      {"@备忘", "'@备忘"},
      {" =SUM(A1)", " =SUM(A1)"},           // a blank first: unchanged
      {"＝SUM(A1)", "＝SUM(A1)"},            // full-width equals: unchanged
      {"报告=最终版.docx", "报告=最终版.docx"},  // only the first character counts
      {"'已引用", "'已引用"},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(safe_text(c.value), c.expected) << c.value.value_or("<none>");
}

TEST(SheetModel, LastUsedCellCountsStylesAndMerges) {
  Sheet ws("s");
  EXPECT_EQ(ws.last_used_row(), 0);
  EXPECT_EQ(ws.last_used_column(), 0);
  ws.set_value(2, 3, std::string("x"));
  ws.set_style(5, 1, Style{});  // a style alone makes a cell used
  ws.merge({1, 1, 1, 8});
  // Row 5 comes from the styled cell and column 8 from the merge; the only value, at row 2 and
  // column 3, lies inside both limits.
  EXPECT_EQ(ws.last_used_row(), 5);
  EXPECT_EQ(ws.last_used_column(), 8);
  EXPECT_EQ(column_letter(1), "A");
  EXPECT_EQ(column_letter(8), "H");
  // Letters have no zero digit: 26 is Z, and 27 = 1 × 26 + 1 gives AA.
  EXPECT_EQ(column_letter(27), "AA");
  EXPECT_THROW(ws.cell(0, 1), std::out_of_range);
}

TEST(AddTitle, OnlyTheTopLeftCellsCarryValueAndStyle) {
  Sheet ws("s");
  add_title(ws, "标题", "副标题", 5);
  ASSERT_EQ(ws.merges().size(), 2u);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(ws.merges()[0], (CellRange{1, 1, 1, 5}));
  EXPECT_EQ(ws.merges()[1], (CellRange{2, 1, 2, 5}));
  EXPECT_EQ(*ws.find(1, 1)->text(), "标题");
  EXPECT_EQ(ws.style(1, 1), title_band_style());
  EXPECT_EQ(ws.style(2, 1), subtitle_style());
  EXPECT_EQ(ws.row_height(1), 34);
  EXPECT_EQ(ws.row_height(2), 24);
  EXPECT_EQ(ws.cell_count(), 2u);  // B1…E2 stay absent
  EXPECT_EQ(title_band_style().font_size, 18);
  EXPECT_TRUE(title_band_style().bold);
  EXPECT_EQ(title_band_style().fill, BLUE);
  EXPECT_EQ(subtitle_style().font_color, MUTED);
  EXPECT_FALSE(subtitle_style().bold);
}

TEST(StyleDataSheet, HeaderOnlySheetHasFilterOnTheHeaderRowAndNoDataRows) {
  Sheet ws("s");
  for (int c = 1; c <= 7; ++c) ws.set_value(1, c, std::string("h"));
  style_data_sheet(ws, {28, 46}, 1);
  EXPECT_TRUE(ws.grid_lines_hidden());
  // The pair is the first cell that scrolls, so a header in row 1 gives {2, 1} and no frozen
  // column.
  EXPECT_EQ(ws.frozen(), (std::pair{2, 1}));
  EXPECT_EQ(ws.auto_filter(), (CellRange{1, 1, 1, 7}));
  EXPECT_EQ(ws.row_height(1), 30);
  EXPECT_EQ(ws.column_width(1), 28);
  EXPECT_EQ(ws.column_width(2), 46);
  // Two widths were given for seven columns; a column without one stays unset and gets no default.
  EXPECT_EQ(ws.column_width(3), std::nullopt);
  EXPECT_EQ(ws.last_used_row(), 1);
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(ws.style(1, c), header_style());
}

TEST(StyleDataSheet, EveryDataCellGetsTheRuleAndEveryRowIs36High) {
  Sheet ws("s");
  for (int c = 1; c <= 4; ++c) ws.set_value(1, c, std::string("h"));
  ws.set_value(2, 1, std::string("一\n二\n三\n四\n五\n六\n七\n八"));  // long multi-line text
  ws.set_value(3, 4, std::string("only D"));                       // A3…C3 empty
  style_data_sheet(ws, {}, 1);
  EXPECT_EQ(ws.auto_filter(), (CellRange{1, 1, 3, 4}));
  for (int r = 2; r <= 3; ++r) {
    // The height is fixed: eight lines of text in A2 don't make the row taller.
    EXPECT_EQ(ws.row_height(r), 36) << r;
    for (int c = 1; c <= 4; ++c) {
      const Cell* cell = ws.find(r, c);
      // Row 3 held only D3, so the styling itself has to create A3 to C3; otherwise the rule under
      // the row would have gaps.
      ASSERT_NE(cell, nullptr) << r << "," << c;
      EXPECT_EQ(ws.style(r, c), data_cell_style()) << r << "," << c;
    }
  }
  EXPECT_EQ(data_cell_style().bottom_border, THIN_GRAY);
  EXPECT_EQ(data_cell_style().v_align, VAlign::TOP);
  EXPECT_TRUE(data_cell_style().wrap);
}

TEST(StyleDataSheet, KeepsFillAndNumberFormatGivenBeforeAndStylesEachCellOnItsOwn) {
  Sheet ws("s");
  for (int c = 1; c <= 3; ++c) ws.set_value(1, c, std::string("h"));
  // Size and bold are set here so that the test can see them dropped, while fill and number format
  // survive.
  Style earlier{.font_size = 20, .bold = true, .fill = RED, .number_format = "0.00"};
  ws.set_style(2, 1, earlier);
  ws.set_style(3, 2, earlier);
  ws.set_style(3, 3, Style{.fill = GREEN});
  style_data_sheet(ws, {}, 1);

  Style kept = data_cell_style();
  kept.fill = RED;
  kept.number_format = "0.00";
  EXPECT_EQ(ws.style(2, 1), kept);
  EXPECT_EQ(ws.style(3, 2), kept);
  kept = data_cell_style();
  kept.fill = GREEN;
  EXPECT_EQ(ws.style(3, 3), kept);
  // The three of the six data cells that had no earlier style; a fill leaking over from a
  // neighbour would show here.
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 1}}) EXPECT_EQ(ws.style(r, c), data_cell_style()) << r << "," << c;
  // A later change to one cell leaves the others sharing its style alone.
  ws.set_style(2, 2, header_style());
  EXPECT_EQ(ws.style(2, 3), data_cell_style());
}

TEST(Highlights, FillOnlyExactKeysAndKeepTheDataStyle) {
  Sheet ws("s");
  ws.set_value(1, 1, std::string("当前情况"));
  ws.set_value(1, 2, std::string("处理顺序"));
  const struct {
    std::string status, priority;
    std::optional<Color> status_fill, priority_fill;
  } rows[] = {
      {"可直接使用", "优先处理", GREEN, RED},
      {"整理后使用", "建议处理", ORANGE, ORANGE},
      {"暂不能使用", "后续优化", RED, GRAY},
      {"尚未判断", "", std::nullopt, std::nullopt},
      {"", "优先处理 ", std::nullopt, std::nullopt},  // keys match exactly
  };
  int r = 2;
  for (const auto& row : rows) {
    ws.set_value(r, 1, row.status);
    ws.set_value(r, 2, row.priority);
    ++r;
  }
  // Asking for the cell creates it, which brings row 7 into the used area to be styled. The last
  // check dereferences that style, so it must exist.
  ws.cell(r, 1);  // an empty row: no value is never filled
  style_data_sheet(ws, {}, 1);
  apply_status_highlights(ws, 1, 2, r);
  apply_priority_highlights(ws, 2, 2, r);
  r = 2;
  for (const auto& row : rows) {
    const Style status = *ws.style(r, 1);
    EXPECT_EQ(status.fill, row.status_fill) << row.status;
    EXPECT_EQ(ws.style(r, 2)->fill, row.priority_fill) << row.priority;
    // With the fill taken away the style must equal the plain data style, which proves that the
    // highlight touched nothing else.
    Style unfilled = status;
    unfilled.fill.reset();
    EXPECT_EQ(unfilled, data_cell_style()) << row.status;
    ++r;
  }
  EXPECT_EQ(ws.style(r, 1)->fill, std::nullopt);
}

TEST(ConfigureWorkbookDefaults, ArialElevenAndNothingElse) {
  Workbook workbook;
  // A new workbook names no default font, so the one checked below must come from the call.
  EXPECT_EQ(workbook.default_font, std::nullopt);
  configure_workbook_defaults(workbook);
  EXPECT_EQ(workbook.default_font, (DefaultFont{"Arial", 11}));
}

}  // namespace
}  // namespace varnel::workbooks
