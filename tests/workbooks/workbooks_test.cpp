/*
 * Checks the two workbooks built from a scan, first as sheets in memory and then as saved .xlsx
 * packages. The helpers make file records and wrap them in a scan result; the create functions
 * turn that into a workbook whose cells, styles, merges and filters are compared one by one. Later
 * tests save or export a workbook, then read the XML parts back out of the zip, so what is stored
 * is judged apart from what was built. The tests that write files do so in a temporary directory
 * of their own, and several list it afterwards, because a leftover temporary file counts as a
 * failure.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/test_support.hpp"
#include "varnel/format/company.hpp"
#include "varnel/ooxml/zip_archive.hpp"
#include "varnel/workbooks/styling.hpp"
#include "varnel/workbooks/workbooks.hpp"
#include "varnel/workbooks/xlsx_writer.hpp"

namespace varnel::workbooks {
namespace {

namespace fs = std::filesystem;

// Builds a record whose fixed fields are known to the assertions: 262144 bytes is 0.25 MB, and the
// time carries a +08:00 offset. Tests that need another size or name overwrite the field
// afterwards. With issues and priority left empty the record counts as having no problem and stays
// off the rectification list.
FileRecord record(std::string name, std::string use_status, std::string issues = "",
                  std::string priority = "") {
  FileRecord r;
  // Copied, not moved, because the next line still needs the name.
  r.file_name = name;
  r.relative_path = "资料/" + name;
  r.display_type = "Word 文档";
  r.size_bytes = 262144;
  r.modified_at = "2024-05-01T09:30:45+08:00";
  r.use_status = std::move(use_status);
  r.issues = std::move(issues);
  r.priority = std::move(priority);
  r.recommendation = issues.empty() ? "" : "整理后再用";
  r.suggested_knowledge_base = "制度流程库";
  return r;
}

// The last folder of the root, 销售资料, is also the name resolve_company_text falls back to, yet no
// expected title here contains it: the create functions print the company text just as they are
// given it.
ScanResult scan_of(std::vector<FileRecord> records) {
  ScanResult result;
  result.root = "/data/销售资料";
  result.records = std::move(records);
  return result;
}

// Returns a reference, so the result must not be kept longer than the sheet it came from. A
// missing cell or one without text gives the placeholder, which differs from "", so a test can
// tell an empty text cell from an absent one.
const std::string& text_at(const Sheet& ws, int row, int column) {
  const Cell* cell = ws.find(row, column);
  // Static, so that the returned reference stays valid after the call.
  static const std::string none = "<no text>";
  return cell != nullptr && cell->text() != nullptr ? *cell->text() : none;
}

// Fails the test without stopping it, since gtest's fatal assertions cannot be used in a function
// that returns a value. The -1 is no possible count or size; even where two failed reads are
// compared with each other and agree, the recorded failure still stands.
double number_at(const Sheet& ws, int row, int column) {
  const Cell* cell = ws.find(row, column);
  if (cell == nullptr || !std::holds_alternative<double>(cell->value)) {
    ADD_FAILURE() << "no number at " << cell_name(row, column);
    return -1;
  }
  return std::get<double>(cell->value);
}

TEST(RectificationWorkbook, EmptyScanShowsZerosAndAHeaderOnlyList) {
  const ScanResult scan = scan_of({});
  const Workbook book = create_rectification_workbook(scan, "");
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name(), "整改概览");
  EXPECT_EQ(book.sheets[1].name(), "整改清单");
  EXPECT_EQ(book.active_sheet, 0u);
  const Sheet& overview = book.sheets[0];
  // With an empty company the subtitle starts at the separator; the folder name is not put in its
  // place at this level.
  EXPECT_EQ(text_at(overview, 2, 1), "｜" + std::string(BRAND));
  for (auto [r, c] : {std::pair{4, 2}, {4, 4}, {7, 2}, {8, 2}, {9, 2}})
    EXPECT_EQ(number_at(overview, r, c), 0) << cell_name(r, c);
  EXPECT_EQ(text_at(overview, 4, 5), "共盘点 0 份");

  const Sheet& list = book.sheets[1];
  EXPECT_EQ(list.last_used_row(), 1);
  // Ranges are first row, first column, last row, last column, so with no records the filter
  // covers the header cells A1 to G1 and nothing below.
  EXPECT_EQ(list.auto_filter(), (CellRange{1, 1, 1, 7}));
  EXPECT_EQ(list.frozen(), (std::pair{2, 1}));
  EXPECT_EQ(text_at(list, 1, 7), "建议知识库");
}

TEST(RectificationWorkbook, ListsOnlyProblemRecordsWithHighlightsAndGuards) {
  // The first record is usable as it is but has an issue and a priority, so it must be listed; the
  // second has neither and must be left out. That leaves two list rows under the header, hence a
  // last used row of 3.
  const ScanResult scan = scan_of({record("=SUM(A1).pdf", "可直接使用", "附件或模板，需确认用途", "后续优化"),
                                   record("干净.docx", "可直接使用"),
                                   record("草稿.docx", "暂不能使用", "内容为空", "优先处理")});
  const Workbook book = create_rectification_workbook(scan, "测试公司");
  const Sheet list = book.sheets[1].expanded();
  ASSERT_EQ(list.last_used_row(), 3);
  // A name that begins with = gets a leading apostrophe so a spreadsheet takes it for text, not a
  // formula. The path on the next line contains the same characters but begins with 资料/, so it
  // stays as it is.
  EXPECT_EQ(text_at(list, 2, 1), "'=SUM(A1).pdf");
  EXPECT_EQ(text_at(list, 2, 2), "资料/=SUM(A1).pdf");
  EXPECT_EQ(text_at(list, 2, 3), "可直接使用");
  EXPECT_EQ(text_at(list, 2, 6), "后续优化");
  EXPECT_EQ(text_at(list, 2, 7), "制度流程库");
  EXPECT_EQ(list.style(2, 3)->fill, GREEN);
  EXPECT_EQ(list.style(2, 6)->fill, GRAY);
  EXPECT_EQ(text_at(list, 3, 1), "草稿.docx");
  EXPECT_EQ(list.style(3, 3)->fill, RED);
  EXPECT_EQ(list.style(3, 6)->fill, RED);
  // The colours belong to the status and priority cells, not to the whole row.
  EXPECT_EQ(list.style(3, 1)->fill, std::nullopt);
  EXPECT_EQ(list.auto_filter(), (CellRange{1, 1, 3, 7}));
  EXPECT_EQ(list.column_width(5), 48);

  const Sheet& overview = book.sheets[0];
  EXPECT_EQ(text_at(overview, 2, 1), "测试公司｜" + std::string(BRAND));
  // B4 counts the problem records, here 2, and D4 those to be handled first, here 1.
  EXPECT_EQ(number_at(overview, 4, 2), 2);
  EXPECT_EQ(number_at(overview, 4, 4), 1);
}

TEST(RectificationWorkbook, OverviewLayout) {
  std::vector<FileRecord> records;
  const char* priorities[] = {"优先处理", "建议处理", "后续优化"};
  // 1234 records make the total long enough to need a thousands separator. The even i, 617 of
  // them, are problem records, and i % 3 spreads them over the priorities: 206 优先处理, 205 建议处理 and
  // 206 后续优化.
  for (int i = 0; i < 1234; ++i)
    records.push_back(i % 2 == 0 ? record("f" + std::to_string(i), "整理后使用", "问题", priorities[i % 3])
                                 : record("f" + std::to_string(i), "可直接使用"));
  const ScanResult scan = scan_of(std::move(records));
  const Workbook book = create_rectification_workbook(scan, "公司");
  const Sheet& ws = book.sheets[0];
  EXPECT_EQ(text_at(ws, 4, 5), "共盘点 1,234 份");
  EXPECT_EQ(number_at(ws, 4, 2), 617);
  EXPECT_EQ(number_at(ws, 7, 2), number_at(ws, 4, 4));
  // The three priority rows must add up to the problem count, 206 + 205 + 206 = 617, so no record
  // is dropped or counted twice.
  EXPECT_EQ(number_at(ws, 7, 2) + number_at(ws, 8, 2) + number_at(ws, 9, 2), number_at(ws, 4, 2));

  EXPECT_TRUE(ws.grid_lines_hidden());
  EXPECT_EQ(ws.frozen(), std::nullopt);
  EXPECT_EQ(ws.auto_filter(), std::nullopt);
  const double widths[] = {20, 22, 24, 30, 20};
  // Columns count from 1 and the array from 0.
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(ws.column_width(c), widths[c - 1]);

  // Key figures: Arial 11 blue on light blue, centred, bold only in B4 and D4.
  for (int c = 1; c <= 5; ++c) {
    const Style s = *ws.style(4, c);
    EXPECT_EQ(s.font_size, 11);
    EXPECT_EQ(s.bold, c == 2 || c == 4) << c;
    EXPECT_EQ(s.font_color, BLUE);
    EXPECT_EQ(s.fill, LIGHT_BLUE);
    EXPECT_EQ(s.h_align, HAlign::CENTER);
    EXPECT_FALSE(s.wrap);
    EXPECT_EQ(s.bottom_border, std::nullopt);
  }
  EXPECT_EQ(ws.row_height(4), 34);

  // Header row 6, covered D6 and E6 included.
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(ws.style(6, c), header_style()) << c;
  EXPECT_EQ(text_at(ws, 6, 3), "怎么理解");
  // The header row keeps its automatic height, unlike the rows around it.
  EXPECT_EQ(ws.row_height(6), std::nullopt);

  const struct { int row; const char* priority; const char* meaning; Color fill; } rows[] = {
      {7, "优先处理", "不处理就无法正常使用，建议首先解决。", RED},
      {8, "建议处理", "可能影响知识库效果或产生错误口径。", ORANGE},
      {9, "后续优化", "不影响第一阶段建设，可以逐步完善。", GRAY},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text_at(ws, row.row, 1), row.priority);
    EXPECT_EQ(text_at(ws, row.row, 3), row.meaning);
    EXPECT_EQ(ws.row_height(row.row), 28);
    // Columns D and E lie under the merge of C to E, yet they must carry the row's fill and font
    // as well.
    for (int c = 1; c <= 5; ++c) {
      const Style s = *ws.style(row.row, c);
      EXPECT_EQ(s.fill, row.fill);
      EXPECT_EQ(s.font_size, 10);
      EXPECT_EQ(s.font_color, TEXT);
      EXPECT_EQ(s.v_align, VAlign::CENTER);
      EXPECT_TRUE(s.wrap);
      EXPECT_EQ(s.bottom_border, std::nullopt);
    }
  }

  EXPECT_EQ(text_at(ws, 12, 1), "下一步：知识治理");
  EXPECT_EQ(ws.row_height(12), 30);
  EXPECT_EQ(ws.style(12, 1)->font_size, 14);
  // The blank line between the two paragraphs is part of the text, so the search spans it; the
  // rest of the wording is left free.
  EXPECT_NE(text_at(ws, 13, 1).find("知识库规划。\n\n免费预约"), std::string::npos);
  EXPECT_EQ(ws.style(13, 1)->fill, LIGHT_BLUE);
  EXPECT_EQ(text_at(ws, 17, 1), std::string(BRAND) + "\n专注企业知识库规划、知识治理与RAG项目落地\n手机/微信：" +
                                    std::string(CONTACT) + "｜微信公众号：" + std::string(WECHAT_OFFICIAL) +
                                    "｜小红书：" + std::string(XIAOHONGSHU));
  EXPECT_EQ(ws.style(17, 1)->fill, std::nullopt);
  EXPECT_EQ(ws.row_height(17), 34);
  EXPECT_EQ(ws.row_height(18), 34);
  // Compared as a vector, so the order counts too: a merge added in the middle of the layout must
  // be added at the same place here. {13, 1, 15, 5} is A13:E15.
  const std::vector<CellRange> merges{{1, 1, 1, 5},  {2, 1, 2, 5},   {6, 3, 6, 5},  {7, 3, 7, 5},
                                      {8, 3, 8, 5},  {9, 3, 9, 5},   {12, 1, 12, 5}, {13, 1, 15, 5},
                                      {17, 1, 18, 5}};
  EXPECT_EQ(ws.merges(), merges);
  // Only the top-left cell of the title, governance and contact merges exists.
  for (auto [r, c] : {std::pair{1, 2}, {2, 5}, {12, 2}, {14, 1}, {15, 5}, {18, 1}})
    EXPECT_EQ(ws.find(r, c), nullptr) << cell_name(r, c);
}

TEST(InventoryWorkbook, EmptyScan) {
  const ScanResult scan = scan_of({});
  const Workbook book = create_inventory_workbook(scan, "公司");
  ASSERT_EQ(book.sheets.size(), 1u);
  const Sheet& ws = book.sheets[0];
  EXPECT_EQ(ws.name(), "完整文档台账");
  EXPECT_EQ(text_at(ws, 1, 1), "完整文档台账");
  EXPECT_EQ(text_at(ws, 2, 1), "公司｜共 0 份资料｜" + std::string(BRAND));
  // Row 3 is a gap between subtitle and header: it holds no cells and has no height of its own.
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(ws.find(3, c), nullptr);
  EXPECT_EQ(ws.row_height(3), std::nullopt);
  EXPECT_EQ(text_at(ws, 4, 4), "文件大小（MB）");
  EXPECT_EQ(ws.last_used_row(), 4);
  // The first cell that scrolls is A5, which keeps title, subtitle and header in view.
  EXPECT_EQ(ws.frozen(), (std::pair{5, 1}));
  EXPECT_EQ(ws.auto_filter(), (CellRange{4, 1, 4, 8}));
}

TEST(InventoryWorkbook, SizesDatesAndStatus) {
  std::vector<FileRecord> records{record("a", "可直接使用"), record("-b", "整理后使用", "问题", "建议处理"),
                                  record("c", "尚未判断")};
  // Zero, exactly 1 MB, and 5243 bytes, which is just over 0.005 MB. The last must be stored as
  // the full quotient; rounding it to the two decimals of the display format would give 0.01.
  records[0].size_bytes = 0;
  records[1].size_bytes = 1048576;
  records[2].size_bytes = 5243;
  const ScanResult scan = scan_of(records);
  const Workbook book = create_inventory_workbook(scan, "公司");
  const Sheet ws = book.sheets[0].expanded();
  EXPECT_EQ(number_at(ws, 5, 4), 0.0);
  EXPECT_EQ(number_at(ws, 6, 4), 1.0);
  EXPECT_DOUBLE_EQ(number_at(ws, 7, 4), 5243.0 / 1048576.0);
  EXPECT_EQ(text_at(ws, 6, 1), "'-b");
  // The empty string shows that the cell exists; an absent one would give the placeholder of
  // text_at.
  EXPECT_EQ(text_at(ws, 5, 7), "");  // no issues: an empty G cell
  for (int r = 5; r <= 7; ++r) {
    const Style size = *ws.style(r, 4);
    EXPECT_EQ(size.number_format, "0.00 \"MB\"");
    EXPECT_EQ(size.h_align, HAlign::RIGHT);
    EXPECT_EQ(size.v_align, VAlign::TOP);
    EXPECT_FALSE(size.wrap);
    EXPECT_EQ(size.bottom_border, THIN_GRAY);
    // The clock time is taken as written, 09:30:45, with the +08:00 dropped and nothing shifted to
    // UTC.
    EXPECT_EQ(std::get<DateTime>(ws.find(r, 5)->value), (DateTime{2024, 5, 1, 9, 30, 45}));
    const Style when = *ws.style(r, 5);
    EXPECT_EQ(when.number_format, "yyyy-mm-dd hh:mm");
    EXPECT_EQ(when.h_align, HAlign::CENTER);
    EXPECT_EQ(when.font_size, 9);
    EXPECT_EQ(ws.row_height(r), 36);
  }
  EXPECT_EQ(ws.style(5, 6)->fill, GREEN);
  EXPECT_EQ(ws.style(6, 6)->fill, ORANGE);
  // 尚未判断 is not one of the statuses with a colour, so the cell stays unfilled instead of borrowing
  // one.
  EXPECT_EQ(ws.style(7, 6)->fill, std::nullopt);
  EXPECT_EQ(ws.auto_filter(), (CellRange{4, 1, 7, 8}));
}

// Past the last row, the records continue on sheets that repeat the first
// sheet's title, header and layout; the overview counts them all.
TEST(ContinuationSheets, RowsPastTheLastRowContinueWithTheSameLayout) {
  // Records 3 and 7 are usable, the other nine are problems. The pattern repeats every 4 records,
  // the same as the number of rows on an inventory sheet below, so any row of a later sheet has a
  // counterpart on the first.
  std::vector<FileRecord> records;
  for (int i = 0; i < 11; ++i)
    records.push_back(i % 4 == 3 ? record("f" + std::to_string(i), "可直接使用")
                                 : record("f" + std::to_string(i), "暂不能使用", "问题", "优先处理"));
  const ScanResult scan = scan_of(records);

  // Inventory: header in row 4, so rows 5 to 8 hold 4 records a sheet: 4 + 4 + 3.
  const Workbook inventory = create_inventory_workbook(scan, "公司", 8);
  ASSERT_EQ(inventory.sheets.size(), 3u);
  EXPECT_EQ(inventory.active_sheet, 0u);
  const Sheet first = inventory.sheets[0].expanded();
  int shown = 0;
  for (std::size_t s = 0; s < inventory.sheets.size(); ++s) {
    const Sheet ws = inventory.sheets[s].expanded();
    const int rows = s < 2 ? 4 : 3;
    // The first sheet keeps the plain name and numbering starts at (2) on the second.
    EXPECT_EQ(ws.name(), s == 0 ? "完整文档台账" : "完整文档台账 (" + std::to_string(s + 1) + ")");
    EXPECT_EQ(text_at(ws, 1, 1), "完整文档台账");
    EXPECT_EQ(text_at(ws, 2, 1), "公司｜共 11 份资料｜" + std::string(BRAND));
    EXPECT_EQ(ws.merges(), first.merges());
    EXPECT_EQ(ws.column_widths(), first.column_widths());
    EXPECT_EQ(ws.frozen(), (std::pair{5, 1}));
    EXPECT_TRUE(ws.grid_lines_hidden());
    // Each sheet filters its own rows only: on the last one, with 3 records, the range ends at row
    // 7.
    EXPECT_EQ(ws.auto_filter(), (CellRange{4, 1, 4 + rows, 8}));
    EXPECT_EQ(ws.last_used_row(), 4 + rows);
    for (int c = 1; c <= 8; ++c) {
      EXPECT_EQ(text_at(ws, 4, c), text_at(first, 4, c));
      EXPECT_EQ(ws.style(4, c), first.style(4, c));
    }
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(ws.row_height(r), first.row_height(r)) << r;
    // shown is not reset between sheets, so the names must run on without a gap or repeat: f4
    // opens the second sheet, f8 the third.
    for (int r = 5; r < 5 + rows; ++r, ++shown) {
      EXPECT_EQ(text_at(ws, r, 1), "f" + std::to_string(shown)) << ws.name() << r;
      EXPECT_EQ(ws.row_height(r), 36);
      for (int c = 1; c <= 8; ++c) {
        // Record i of a later sheet looks as it would on the first.
        const int same_kind = 5 + shown % 4;
        // Record 9, for example, stands in row 6 of the third sheet and is compared with row 5 + 9
        // % 4 = 6 of the first.
        EXPECT_EQ(ws.style(r, c), first.style(same_kind, c)) << ws.name() << cell_name(r, c);
      }
    }
  }
  // Catches rows that were lost without any single comparison failing.
  EXPECT_EQ(shown, 11);

  // Rectification: 9 problem records, header in row 1, 4 a sheet: 4 + 4 + 1.
  const Workbook rectification = create_rectification_workbook(scan, "公司", 5);
  // The overview plus three list sheets. A limit of 5 rows less the header leaves 4 records a
  // sheet.
  ASSERT_EQ(rectification.sheets.size(), 4u);
  EXPECT_EQ(rectification.active_sheet, 0u);
  int listed = 0;
  for (std::size_t s = 1; s < rectification.sheets.size(); ++s) {
    const Sheet ws = rectification.sheets[s].expanded();
    // The overview takes index 0, so the second list sheet has index 2 and its index is already
    // the number in its name.
    EXPECT_EQ(ws.name(), s == 1 ? "整改清单" : "整改清单 (" + std::to_string(s) + ")");
    EXPECT_EQ(text_at(ws, 1, 6), "处理顺序");
    EXPECT_EQ(ws.frozen(), (std::pair{2, 1}));
    EXPECT_EQ(ws.column_width(5), 48);
    for (int r = 2; r <= ws.last_used_row(); ++r, ++listed) {
      EXPECT_EQ(ws.style(r, 3)->fill, RED);
      EXPECT_EQ(ws.style(r, 6)->fill, RED);
    }
  }
  EXPECT_EQ(listed, 9);
  // The overview must agree with the rows found by walking the list sheets, not just with the
  // input.
  EXPECT_EQ(number_at(rectification.sheets[0], 4, 2), listed);
  EXPECT_EQ(text_at(rectification.sheets[0], 4, 5), "共盘点 11 份");

  // Exactly a sheet's worth of rows needs no continuation; none at all still gets its header sheet.
  EXPECT_EQ(create_inventory_workbook(scan, "公司", 4 + 11).sheets.size(), 1u);
  const ScanResult none = scan_of({});
  // Five rows is the smallest limit that works: four up to the header and one for a record.
  EXPECT_EQ(create_inventory_workbook(none, "公司", 5).sheets.size(), 1u);
  // A limit of 4 leaves no row for records below the header, so no number of sheets would do, and
  // the call refuses it.
  EXPECT_THROW(create_inventory_workbook(scan, "公司", 4), std::invalid_argument);
}

// The number always survives and the base name gives way. For sheet 3 the suffix " (3)" takes 4
// characters, leaving 27 of the 40; for sheet 10 it takes 5, leaving 26.
TEST(ContinuationSheets, NamesKeepWithinThirtyOneCharacters) {
  EXPECT_EQ(continuation_sheet_name("整改清单", 2), "整改清单 (2)");
  EXPECT_EQ(continuation_sheet_name("完整文档台账", 12), "完整文档台账 (12)");
  const std::string long_name(40, 'x');
  EXPECT_EQ(continuation_sheet_name(long_name, 3), std::string(27, 'x') + " (3)");
  // Cut by whole characters, not bytes: 27 of these take 81 bytes.
  std::string chinese;
  for (int i = 0; i < 30; ++i) chinese += "台";
  std::string expected;
  for (int i = 0; i < 26; ++i) expected += "台";
  EXPECT_EQ(continuation_sheet_name(chinese, 10), expected + " (10)");
}

TEST(LocalDateTime, DropsTheOffsetAndRefusesOtherShapes) {
  // Offsets on either side of UTC leave the fields alone. The refused shapes are an empty text, a
  // date without a time, a blank in place of the T, month 13 and hour 24.
  EXPECT_EQ(local_date_time("2024-05-01T09:30:45+08:00"), (DateTime{2024, 5, 1, 9, 30, 45}));
  EXPECT_EQ(local_date_time("1999-12-31T23:59:59-05:30"), (DateTime{1999, 12, 31, 23, 59, 59}));
  for (const char* bad : {"", "2024-05-01", "2024-05-01 09:30:45", "2024-13-01T00:00:00", "2024-05-01T24:00:00"})
    EXPECT_THROW(local_date_time(bad), std::invalid_argument) << bad;
}

TEST(CompanyText, NameThenFolderThenDefaultThenStripped) {
  // The choice is made before blanks are stripped: no company or an empty one falls back to the
  // folder, but two blanks count as given and then strip to nothing. Stripping also removes the
  // ideographic space U+3000. A trailing slash does not hide the folder name, and the root
  // directory, which has none, gives 企业.
  const struct {
    std::optional<std::string> company;
    const char* root;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/data/销售资料", "销售资料"},
      {"", "/data/销售资料", "销售资料"},
      {"  ", "/data/销售资料", ""},  // blanks alone: subtitles begin with "｜"
      {" 甲公司\u3000", "/data/x", "甲公司"},
      {std::nullopt, "/data/销售资料/", "销售资料"},
      {std::nullopt, "/", "企业"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_company_text(c.company, c.root), c.expected) << c.root;

  const ScanResult result = scan_of({});
  EXPECT_EQ(text_at(create_inventory_workbook(result, "").sheets[0], 2, 1),
            "｜共 0 份资料｜" + std::string(BRAND));
}

std::string styles_xml(const fs::path& file) {
  ooxml::ZipArchive zip(file);
  return zip.read("xl/styles.xml");
}

TEST(ExportWorkbooks, WritesBothFilesReplacingOldOnesAndLeavesNoTemporaryFile) {
  varnel::testing::TempDir dir;
  // Neither level exists yet, so the export has to create both.
  const fs::path out = dir.path() / "新建" / "输出";
  ScanResult result = scan_of({record("a", "可直接使用", "问题", "优先处理")});
  // 16 significant digits would store 0.004770278930664062, another number.
  result.records[0].size_bytes = 5002;
  const auto [rect, inv] = export_workbooks(result, out, "公司");
  const std::string sheet = ooxml::ZipArchive(inv).read("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"D5\" s=\""), std::string::npos);
  EXPECT_NE(sheet.find("<v>0.0047702789306640625</v>"), std::string::npos);
  EXPECT_TRUE(rect.is_absolute());
  // canonical() needs an existing path, so it can be called only after the export has made the
  // folder. It also resolves links in the temporary path, as the returned path must.
  EXPECT_EQ(rect, fs::canonical(out) / "文档整改清单.xlsx");
  EXPECT_EQ(inv, fs::canonical(out) / "完整文档台账.xlsx");
  const std::string styles = styles_xml(rect);
  EXPECT_NE(styles.find("<fonts count=\""), std::string::npos);
  EXPECT_NE(styles.find("<font><sz val=\"11\"/><name val=\"Arial\"/></font>"), std::string::npos);
  EXPECT_EQ(styles.find("Calibri"), std::string::npos);

  fs::resize_file(inv, 10);  // a second run replaces a damaged file
  export_workbooks(result, out, "公司");
  EXPECT_NO_THROW(check_workbook_readable(inv));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort. It goes by bytes, which puts 完 (E5) before 文
  // (E6).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"完整文档台账.xlsx", "文档整改清单.xlsx"}));
}

// The parts rewritten after the writer closes the package are stored
// deflated, with sizes and CRC that a strict reader accepts, and every
// inexact size of a larger sheet gets its exact text.
TEST(ExportWorkbooks, RewrittenPartsAreDeflatedAndReadBackExactly) {
  varnel::testing::TempDir dir;
  std::vector<FileRecord> records;
  for (int i = 0; i < 300; ++i) {
    records.push_back(record("f" + std::to_string(i), "可直接使用"));
    // The sizes run from 5002 to 2372783 bytes. Divided by 1048576 many of them need more digits
    // than a shorter number text would keep.
    records.back().size_bytes = 5002 + static_cast<std::uint64_t>(i) * 7919;
  }
  const auto [rect, inv] = export_workbooks(scan_of(records), dir.path(), "公司");

  int error = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's headers with each other on opening, so a
  // rewritten part with stale sizes is refused here.
  zip_t* archive = zip_open(inv.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, part, 0, &stat), 0) << part;
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << part;
    // Less than half its plain size, so a part merely marked as deflated would not pass.
    EXPECT_LT(stat.comp_size * 2, stat.size) << part;
  }
  zip_close(archive);

  // Reading checks every member's CRC and declared size.
  const std::string sheet = ooxml::ZipArchive(inv).read("xl/worksheets/sheet1.xml");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const double mb = static_cast<double>(records[i].size_bytes) / 1048576.0;
    // The closing quote is part of the search text; without it D5 would also match D50. Records
    // start in row 5, so record i is in row i + 5.
    const std::string cell = "<c r=\"D" + std::to_string(i + 5) + "\"";
    const std::size_t at = sheet.find(cell);
    ASSERT_NE(at, std::string::npos) << cell;
    // The search starts at this cell's own tag, so the first <v> after it is its value; the 3
    // steps over the tag itself.
    const std::size_t value = sheet.find("<v>", at) + 3;
    const std::string text = sheet.substr(value, sheet.find("</v>", value) - value);
    double stored = 0;
    std::from_chars(text.data(), text.data() + text.size(), stored);
    // Exact equality on purpose. Dividing by 2 to the 20th loses nothing in a double, so the
    // stored text must parse back to the very same number.
    EXPECT_EQ(stored, mb) << cell << " " << text;
  }
}

TEST(ExportWorkbooks, WriteFailuresReachTheCallerAndLeaveNoPartialFile) {
  varnel::testing::TempDir dir;
  const ScanResult result = scan_of({record("a", "可直接使用")});

  // A directory where the rectification workbook should go.
  const fs::path blocked = dir.mkdir("blocked");
  // A directory with something in it cannot be replaced by a file, so putting the workbook under
  // that name has to fail.
  fs::create_directories(blocked / "文档整改清单.xlsx" / "inside");
  try {
    export_workbooks(result, blocked, "公司");
    ADD_FAILURE() << "no failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("文档整改清单.xlsx"), std::string::npos) << error.what();
  }
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(blocked)) {
    ++entries;
    (void)entry;
  }
  // The one entry is the blocking directory itself.
  EXPECT_EQ(entries, 1u);  // no temporary file, no inventory

  if (::geteuid() != 0) {  // root writes anywhere
    const fs::path locked = dir.mkdir("locked");
    // Listing and entering stay allowed but creating files does not, so the failure comes from
    // writing and not from finding the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(export_workbooks(result, locked, "公司"), fs::filesystem_error);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(locked));
  }
}

using varnel::testing::FileSizeLimit;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A disk that fills while a workbook is written leaves the workbook saved
// before under its name, whichever way the writer keeps its rows.
TEST(ExportWorkbooks, AFullDiskLeavesTheFormerWorkbooksAndNoPartialFile) {
  varnel::testing::TempDir dir;
  std::vector<FileRecord> records;
  // Enough rows to push both workbooks past the 64 KiB limit set below; if they fitted, nothing
  // would throw and the test would fail.
  for (int i = 0; i < 3000; ++i)
    records.push_back(record("文件" + std::to_string(i) + ".docx", "整理后使用", "问题" + std::to_string(i), "建议处理"));
  const ScanResult small = scan_of({record("a", "可直接使用")});
  const ScanResult large = scan_of(records);
  const auto [rect, inv] = export_workbooks(small, dir.path(), "公司");
  const std::string rect_bytes = bytes_of(rect), inv_bytes = bytes_of(inv);
  // Well above the small workbooks, well below the large ones.
  ASSERT_LT(std::max(rect_bytes.size(), inv_bytes.size()) * 3, 64u * 1024);

  // A threshold of 0 makes save_workbook stream its rows; the other value is its usual threshold.
  // export_workbooks takes no such argument here and runs the same way in both passes.
  for (const std::size_t constant_memory_rows : {CONSTANT_MEMORY_ROWS, std::size_t{0}}) {
    {
      // Lives only in the inner block, so the limit covers the two writes and not the checks after
      // them.
      const FileSizeLimit limit(64 * 1024);
      EXPECT_ANY_THROW(save_workbook(create_inventory_workbook(large, "公司"), inv, constant_memory_rows))
          << constant_memory_rows;
      EXPECT_ANY_THROW(export_workbooks(large, dir.path(), "公司"));
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
    EXPECT_TRUE(bytes_of(rect) == rect_bytes) << constant_memory_rows;
    EXPECT_TRUE(bytes_of(inv) == inv_bytes) << constant_memory_rows;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"完整文档台账.xlsx", "文档整改清单.xlsx"}));
  }
}

// A small file system of its own (only where the tests may mount one): a
// real full disk gives one Chinese line naming the file, the writer's own
// log stays off standard error, and the report written before stays.
TEST(ExportWorkbooks, AFullDiskSaysSoInOneLine) {
  varnel::testing::TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=48k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Unmounted however the test ends, so no small disk outlives it.
  struct Unmount {
    // Refers to disk, which is declared earlier and so destroyed later. For the same reason the
    // file system is detached before dir removes the folder it was mounted in.
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  std::vector<FileRecord> records;
  for (int i = 0; i < 3000; ++i)
    records.push_back(record("文件" + std::to_string(i) + ".docx", "整理后使用", "问题" + std::to_string(i), "建议处理"));
  // The unnamed stream is closed at the end of the statement, so the report is on the disk before
  // the workbook begins to fill it.
  std::ofstream(disk / "Varnel报告.html") << "the report";
  const ScanResult large = scan_of(records);
  for (const std::size_t constant_memory_rows : {CONSTANT_MEMORY_ROWS, std::size_t{0}}) {
    ::testing::internal::CaptureStderr();
    // Stays empty if nothing is thrown, and the comparison with the expected message then fails.
    std::string message;
    try {
      save_workbook(create_inventory_workbook(large, "公司"), disk / "完整文档台账.xlsx", constant_memory_rows);
    } catch (const std::exception& error) {
      message = error.what();
    }
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "无法写入工作簿 " + (disk / "完整文档台账.xlsx").string() + "：磁盘空间不足") << constant_memory_rows;
    EXPECT_EQ(logged, "") << constant_memory_rows;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Varnel报告.html"});
  }
}

// The raw text of every <si> of the shared-string table, in order.
std::vector<std::string> shared_string_items(const fs::path& file) {
  const std::string xml = ooxml::ZipArchive(file).read("xl/sharedStrings.xml");
  std::vector<std::string> items;
  // An item's position in the result is the index that sheet cells use to refer to it. The text
  // between the tags keeps its inner markup, such as <t>, which as_inline needs when it puts the
  // item into a cell.
  for (std::size_t at = xml.find("<si>"); at != std::string::npos; at = xml.find("<si>", at)) {
    at += 4;
    items.push_back(xml.substr(at, xml.find("</si>", at) - at));
  }
  return items;
}

// A sheet part as the constant-memory mode stores it: each shared-string
// reference as the inline text, and no row spans (an optional hint).
std::string as_inline(std::string xml, const std::vector<std::string>& strings) {
  const std::string shared = " t=\"s\"><v>";
  std::string out;
  for (std::size_t at = 0;;) {
    // Each pass handles whichever of the two comes first, copying the text before it unchanged;
    // once neither is left the remainder is copied and the result returned.
    const std::size_t ref = xml.find(shared, at);
    const std::size_t spans = xml.find(" spans=\"", at);
    if (ref == std::string::npos && spans == std::string::npos) {
      out.append(xml, at, std::string::npos);
      return out;
    }
    // npos is the largest value, so this also holds when only a spans attribute is left. The 8
    // below is the length of the attribute up to its opening quote, and the search from there
    // finds the closing one.
    if (spans < ref) {
      out.append(xml, at, spans - at);
      at = xml.find('"', spans + 8) + 1;
      continue;
    }
    out.append(xml, at, ref - at);
    const std::size_t value = ref + shared.size(), end = xml.find("</v>", value);
    // With item 5 being <t>abc</t>, a cell ending in t="s"><v>5</v></c> becomes
    // t="inlineStr"><is><t>abc</t></is></c>. An index outside the table throws from at().
    out += " t=\"inlineStr\"><is>" + strings.at(std::stoul(xml.substr(value, end - value))) + "</is>";
    at = end + 4;
  }
}

// Row by row into a scratch file or all cells held until the end: the
// same cells, styles, merges, heights and layout, on continuation sheets too.
TEST(SaveWorkbook, ConstantMemoryModeStoresTheSameSheets) {
  varnel::testing::TempDir dir;
  std::vector<FileRecord> records;
  for (int i = 0; i < 40; ++i) {
    // Texts that are easily stored differently by two code paths: outer blanks, a formula sign,
    // and characters XML must escape. The record changed below adds a literal escape and a control
    // character.
    records.push_back(i % 3 == 0 ? record(" 前后空格 " + std::to_string(i), "可直接使用")
                                 : record("=f&<" + std::to_string(i) + ">", "暂不能使用", "问题", "优先处理"));
    records.back().size_bytes = 5002 + static_cast<std::uint64_t>(i) * 7919;
  }
  records[1].file_name = "_x0041_控制\x01字符";
  const ScanResult scan = scan_of(records);
  for (const auto& book : {create_rectification_workbook(scan, "公司", 20), create_inventory_workbook(scan, "公司", 20)}) {
    const fs::path held = dir.path() / "held.xlsx", streamed = dir.path() / "streamed.xlsx";
    save_workbook(book, held);
    save_workbook(book, streamed, 0);
    ooxml::ZipArchive a(held), b(streamed);
    EXPECT_EQ(a.read("xl/workbook.xml"), b.read("xl/workbook.xml"));
    EXPECT_EQ(a.read("xl/styles.xml"), b.read("xl/styles.xml"));
    const std::vector<std::string> strings = shared_string_items(held);
    // A limit of 20 rows makes both books long enough: 26 problem records at 19 a sheet need two
    // sheets plus the overview, and 40 inventory records at 16 a sheet need three.
    ASSERT_GE(book.sheets.size(), 3u);
    for (std::size_t s = 1; s <= book.sheets.size(); ++s) {
      const std::string part = "xl/worksheets/sheet" + std::to_string(s) + ".xml";
      const std::string streamed_xml = b.read(part);
      EXPECT_EQ(as_inline(a.read(part), strings), streamed_xml) << part;
      EXPECT_EQ(streamed_xml.find(" t=\"s\""), std::string::npos) << part;
    }
    // Only the rectification workbook opens with the overview, whose fixed cells are checked next.
    if (book.sheets[0].name() != OVERVIEW_SHEET) continue;
    // The merges and the heights of rows without cells, in row order.
    const std::string overview = b.read("xl/worksheets/sheet1.xml");
    EXPECT_NE(overview.find("<mergeCell ref=\"A13:E15\"/>"), std::string::npos);
    // Row 18 lies under the contact merge and holds no cell, so its height survives only if an
    // empty row element is written for it.
    EXPECT_NE(overview.find("<row r=\"18\" ht=\"34\" customHeight=\"1\"/>"), std::string::npos);
  }
}

// What a spreadsheet reader shows for a stored text: every "_xHHHH_",
// left to right, becomes the character HHHH (ASCII is enough here).
std::string reader_shows(const std::string& stored) {
  std::string shown;
  for (std::size_t i = 0; i < stored.size();) {
    // An escape is 7 characters long: _x, four hex digits and a closing underscore. The length
    // test comes first, so the later ones cannot read past the end.
    const bool escape = i + 7 <= stored.size() && stored.compare(i, 2, "_x") == 0 && stored[i + 6] == '_' &&
                        std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                    stored.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (escape) {
      shown += static_cast<char>(std::stoi(stored.substr(i + 2, 4), nullptr, 16));
      // Goes on behind the escape without looking at the character just produced. So _x005F_x0041_
      // gives an underscore followed by plain x0041_, which shows as _x0041_ and not as A.
      i += 7;
    } else {
      shown += stored[i++];
    }
  }
  return shown;
}

TEST(EscapeCellText, LiteralEscapesReadBackAsTyped) {
  // An underscore that opens something a reader would decode is itself stored as _x005F_; other
  // text is unchanged. The loop checks the exact stored form and also that reading it gives back
  // what was typed, so an error shared by both columns of the table would still show.
  const struct {
    std::string typed, stored;
  } cases[] = {
      {"_x0041_", "_x005F_x0041_"},
      {"_x005F_", "_x005F_x005F_"},
      {"_x0001_", "_x005F_x0001_"},  // would read back as a control character
      {"报告_x00e9_.docx", "报告_x005F_x00e9_.docx"},  // lower-case hex digits count
      {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},  // one escape's last underscore opens the next
      {"__x0041__", "__x005F_x0041__"},
      // Not escapes: left as they are.
      {"_X0041_", "_X0041_"},
      {"_x004_", "_x004_"},
      {"_x00G1_", "_x00G1_"},
      {"_x0041", "_x0041"},
      {"a_b_x", "a_b_x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_cell_text(c.typed), c.stored) << c.typed;
    EXPECT_EQ(reader_shows(escape_cell_text(c.typed)), c.typed) << c.typed;
  }
}

// Shared strings in the order the sheet first uses them.
std::vector<std::string> shared_strings(const fs::path& file) {
  const std::string xml = ooxml::ZipArchive(file).read("xl/sharedStrings.xml");
  std::vector<std::string> strings;
  // Matches only a <t> without attributes, so it suits texts with no outer blanks, which may be
  // stored with a space attribute. shared_string_items keeps the markup instead.
  for (std::size_t at = xml.find("<t>"); at != std::string::npos; at = xml.find("<t>", at)) {
    at += 3;
    strings.push_back(xml.substr(at, xml.find("</t>", at) - at));
  }
  return strings;
}

TEST(SaveWorkbook, CellTextsReadBackAsTyped) {
  varnel::testing::TempDir dir;
  const std::vector<std::string> typed{"_x0041_", "控制\x01字符", "_x0041_x0042_", "普通文字"};
  Workbook book;
  for (std::size_t i = 0; i < typed.size(); ++i) book.sheets[0].set_value(static_cast<int>(i) + 1, 1, typed[i]);
  const fs::path file = dir.path() / "texts.xlsx";
  save_workbook(book, file);
  const std::vector<std::string> stored = shared_strings(file);
  // The typed texts differ from one another, so each has an entry of its own in the table and the
  // order of entries is the order of rows. Were two alike, they would share one and the count
  // would be short.
  ASSERT_EQ(stored.size(), typed.size());
  EXPECT_EQ(stored[0], "_x005F_x0041_");
  EXPECT_EQ(stored[1], "控制_x0001_字符");  // the writer's own escape of a control character
  for (std::size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(reader_shows(stored[i]), typed[i]) << typed[i];
}

// Both libraries that touch the file (the writer, then libzip for the parts
// rewritten after it) get the folder's name as the system holds it, even
// when it is not UTF-8.
TEST(SaveWorkbook, WritesIntoAFolderWhoseNameIsNotUtf8) {
  varnel::testing::TempDir dir;
  // The bytes FF and FE occur nowhere in UTF-8, and E9 at the end starts a sequence that is never
  // completed, so a conversion of the path on the way would change it or fail.
  const fs::path folder = dir.mkdir("\xff\xfe 旧名 \xe9");
  Workbook book;
  book.default_font = DefaultFont{"Arial", 11};
  book.sheets[0].set_value(1, 1, "内容");
  const fs::path file = folder / "台账.xlsx";
  save_workbook(book, file);
  EXPECT_NE(styles_xml(file).find("<font><sz val=\"11\"/><name val=\"Arial\"/></font>"), std::string::npos);
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  // The whole path is compared, folder bytes included, and a second entry would mean that a
  // temporary file was left behind.
  EXPECT_EQ(entries, std::vector<fs::path>{file});
}

TEST(CheckWorkbookReadable, FailsOnFilesThatAreNotWorkbooks) {
  varnel::testing::TempDir dir;
  EXPECT_THROW(check_workbook_readable(dir.write("text.xlsx", "not a zip")), std::runtime_error);
  // For a missing file the kind of exception is left open; for a file that is no zip it must be a
  // runtime_error.
  EXPECT_THROW(check_workbook_readable(dir.path() / "missing.xlsx"), std::exception);
}

}  // namespace
}  // namespace varnel::workbooks
