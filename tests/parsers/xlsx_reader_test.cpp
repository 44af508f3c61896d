/*
 * Checks how a workbook becomes text, a worksheet count and layout warnings, and tests the cell
 * helpers behind it directly. sheet builds worksheet markup from a grid, and read_sheets and
 * read_xlsx pack it into a package for parse_xlsx. Tests of odd workbooks edit the package members
 * before writing them. Warnings about merged cells, rows before the header and formulas are worked
 * out over the whole workbook. The final tests cover number text, the shifting of shared formulas
 * and the merge scanner, which must give the same answer however its input is cut up.
 */
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/parsers/xlsx_cells.hpp"

namespace varnel {
namespace {

using testing::TempDir;
using Grid = std::vector<std::vector<std::string>>;  // rows of cells; "" = no cell

const std::string MERGE_WARNING = "前10行存在多处或跨行合并单元格，可能是多行表头";
const std::string PREHEADER_WARNING = "正式表头前存在合并标题、说明或空行";
const std::string NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Works for single letters, so the index must stay below 26.
std::string column_letter(std::size_t i) { return std::string(1, static_cast<char>('A' + i)); }

// A worksheet from a grid starting at row 1 (empty rows are left out, as
// office software writes them), with optional merged ranges.
std::string sheet(const Grid& grid, const std::vector<std::string>& merges = {}) {
  std::string xml = "<worksheet xmlns=\"" + NS + "\"><sheetData>";
  for (std::size_t r = 0; r < grid.size(); ++r) {
    std::string cells;
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      // A skipped cell still uses up its column, so {"基本信息", "", "联系方式"} in row 2 becomes A2 and
      // C2. The gap is part of what the header test looks at.
      if (grid[r][c].empty()) continue;
      // Inline strings keep each cell's text in the sheet itself, so no shared string table has to
      // match it.
      cells += "<c r=\"" + column_letter(c) + std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>" +
               testing::xml_escape(grid[r][c]) + "</t></is></c>";
    }
    // Row numbers come from the position in the grid. With an empty second entry the sheet holds
    // rows 1 and 3, and the reader must see the gap from the numbers.
    if (!cells.empty()) xml += "<row r=\"" + std::to_string(r + 1) + "\">" + cells + "</row>";
  }
  xml += "</sheetData>";
  if (!merges.empty()) {
    xml += "<mergeCells count=\"" + std::to_string(merges.size()) + "\">";
    // The ranges are written as given and need not cover filled cells, which lets a test place a
    // merge in row 10 or 11 of a two-row sheet.
    for (const auto& m : merges) xml += "<mergeCell ref=\"" + m + "\"/>";
    xml += "</mergeCells>";
  }
  return xml + "</worksheet>";
}

// Calls parse_xlsx directly, so failures arrive as exceptions. Tests that want the issue text go
// through parse_document.
ParseResult read_xlsx(const TempDir& dir, const testing::ZipMembers& members) {
  auto path = dir.path() / "book.xlsx";
  testing::write_zip(path, members);
  return parse_xlsx(path);
}

ParseResult read_sheets(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& sheets,
                        const std::vector<std::string>& shared = {}) {
  return read_xlsx(dir, testing::xlsx_members(sheets, shared));
}


// A header and a data row that each fill columns A to E, in contrast to the titles and notes,
// which fill one cell.
const std::vector<std::string> HEADER = {"姓名", "部门", "电话", "邮箱", "备注"};
const std::vector<std::string> DATA = {"张三", "销售", "123", "a@b.c", "无"};

// The sheet's title is part of the text and of the length, so even an empty sheet gives "Sheet1"
// and 6 characters.
TEST(XlsxReader, AnEmptySheetCountsItsTitle) {
  TempDir dir;
  ParseResult r = read_sheets(dir, {{"Sheet1", "<worksheet xmlns=\"" + NS + "\"><sheetData/></worksheet>"}});
  EXPECT_EQ(r.status, DIRECT);
  EXPECT_EQ(r.document_scale, 1);
  EXPECT_EQ(r.scale_unit, "个工作表");
  EXPECT_EQ(r.content_length, 6);
  EXPECT_EQ(r.text, "Sheet1");
  EXPECT_EQ(r.issue, "");
  EXPECT_TRUE(r.layout_warnings.empty());
}

TEST(XlsxReader, PreHeaderTest) {
  struct Case {
    const char* label;
    Grid grid;
    bool preheader;
  };
  // Here the header is the fifth non-empty row, one further down than the reader looks. The last
  // case below puts it fourth, and that still warns.
  Grid notes = {{"标题"}, {"说明一"}, {"说明二"}, {"说明三"}, HEADER, DATA};
  // Eleven empty rows put the header in row 12, beyond the top ten rows that matter.
  Grid below_ten(11);
  below_ten.push_back(HEADER);
  below_ten.push_back(DATA);
  Grid two_blank_rows = {{}, {}, HEADER, DATA, DATA};
  // A warning needs rows before the header that do not look like a header themselves. A first row
  // with two filled cells does not trigger it, nor does a list in which no wider row ever follows.
  const std::vector<Case> cases = {
      {"title in A1, empty row 2, header in row 3", {{"员工通讯录"}, {}, HEADER, DATA}, true},
      {"rows 1 and 2 empty, header in row 3", two_blank_rows, true},
      {"header in row 1", {HEADER, DATA, DATA}, false},
      {"one-column list", {{"甲"}, {"乙"}, {"丙"}, {"丁"}}, false},
      {"title and three note rows above the header", notes, false},
      {"title and date in row 1", {{"员工通讯录", "2024-01-01"}, HEADER, DATA}, false},
      {"first non-empty row below row 10", below_ten, false},
      {"title, then header as the fourth non-empty row", {{"标题"}, {"注1"}, {"注2"}, HEADER}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ParseResult r = read_sheets(dir, {{"表", sheet(c.grid)}});
    // The whole list is compared, so a case also fails when some unrelated warning appears.
    std::vector<std::string> expected;
    if (c.preheader) expected.push_back(PREHEADER_WARNING);
    EXPECT_EQ(r.layout_warnings, expected) << c.label;
  }
}

TEST(XlsxReader, MergedCellsInTheTopRows) {
  const Grid titled = {{"员工通讯录"}, {}, HEADER, DATA};
  const Grid plain = {{}, {"基本信息", "", "联系方式"}, HEADER, DATA};
  struct Case {
    const char* label;
    Grid grid;
    std::vector<std::string> merges;
    std::vector<std::string> warnings;
  };
  // A merge counts when it begins in rows 1 to 10. One merge per pre-header sheet is accepted as
  // its title, so A1:F1 on the titled sheet passes, while the single A10:C10 on a sheet with a
  // plain header warns. A merge across rows, such as A1:F2, warns by itself. A reference without a
  // colon is not a merge. The merge warning comes before the pre-header warning.
  const std::vector<Case> cases = {
      {"title merged across one row", titled, {"A1:F1"}, {PREHEADER_WARNING}},
      {"title merged across two rows", titled, {"A1:F2"}, {MERGE_WARNING, PREHEADER_WARNING}},
      {"two merged group headings in row 2", {HEADER, DATA}, {"A2:B2", "C2:E2"}, {MERGE_WARNING}},
      {"merge beginning in row 11", {HEADER, DATA}, {"A11:C11"}, {}},
      {"merge in row 10", {HEADER, DATA}, {"A10:C10"}, {MERGE_WARNING}},
      {"single-cell merge reference", {HEADER, DATA}, {"A1"}, {}},
      {"group headings on a pre-header sheet", plain, {"A2:B2", "C2:E2"}, {MERGE_WARNING, PREHEADER_WARNING}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ParseResult r = read_sheets(dir, {{"表", sheet(c.grid, c.merges)}});
    EXPECT_EQ(r.layout_warnings, c.warnings) << c.label;
  }
}

TEST(XlsxReader, MergesAreCountedOverTheWholeWorkbook) {
  TempDir dir;
  const Grid titled = {{"员工通讯录"}, {}, HEADER, DATA};
  // Two pre-header sheets, each with one title merge: no merge warning.
  ParseResult ok = read_sheets(dir, {{"一", sheet(titled, {"A1:E1"})}, {"二", sheet(titled, {"A1:E1"})}});
  EXPECT_EQ(ok.layout_warnings, std::vector<std::string>{PREHEADER_WARNING});
  // Three top merges for two pre-header sheets: warned.
  ParseResult more =
      read_sheets(dir, {{"一", sheet(titled, {"A1:E1", "A2:B2"})}, {"二", sheet(titled, {"A1:E1"})}});
  // Merges and pre-header sheets are each summed over the book before they are compared: 2 against
  // 2 passes above, 2 + 1 against 2 does not.
  EXPECT_EQ(more.layout_warnings, (std::vector<std::string>{MERGE_WARNING, PREHEADER_WARNING}));
}

TEST(XlsxReader, MergeScanReadsOnlyThePlainFormInWorksheetMembers) {
  TempDir dir;
  // One filled cell gives no pre-header warning, so there is no allowance for a title, and a
  // single counted merge is enough to warn.
  const std::string body = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>";
  auto with_merges = [&](const std::string& merges) {
    // The x prefix is bound to the same namespace as the default one, so to an XML parser the
    // prefixed element is the same element. That it is still ignored shows that the scan matches
    // the raw text.
    return "<worksheet xmlns=\"" + NS + "\" xmlns:x=\"" + NS + "\">" + body + "<mergeCells>" + merges +
           "</mergeCells></worksheet>";
  };
  struct Case {
    const char* label;
    std::string merges;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"plain", "<mergeCell ref=\"A1:B1\"/>", true},
      {"new lines before ref", "<mergeCell\n\t ref=\"A1:B1\"/>", true},
      {"prefixed element name", "<x:mergeCell ref=\"A1:B1\"/>", false},
      {"single quotes", "<mergeCell ref='A1:B1'/>", false},
      {"another attribute first", "<mergeCell xml:lang=\"en\" ref=\"A1:B1\"/>", false},
      {"lower-case reference", "<mergeCell ref=\"a1:b1\"/>", false},
  };
  for (const auto& c : cases) {
    ParseResult r = read_sheets(dir, {{"表", with_merges(c.merges)}});
    EXPECT_EQ(!r.layout_warnings.empty(), c.warned) << c.label;
  }

  // Members are chosen by name: a worksheet stored under another name is not
  // scanned, while a sheet-named member the workbook does not list is.
  auto members = testing::xlsx_members({{"表", sheet({HEADER, DATA})}});
  // The added member is not listed in the workbook, and its merge spans two rows, so the warning
  // can come from nowhere but the scan by member name.
  members.emplace_back("xl/worksheets/sheet9.xml", with_merges("<mergeCell ref=\"A1:A2\"/>"));
  EXPECT_EQ(read_xlsx(dir, members).layout_warnings, std::vector<std::string>{MERGE_WARNING});
  // Members are held by reference, so the rename changes the list that is written next.
  for (auto& [name, content] : members) {
    if (name == "xl/worksheets/sheet9.xml") name = "xl/worksheets/Sheet9.xml";  // case matters
  }
  EXPECT_TRUE(read_xlsx(dir, members).layout_warnings.empty());
}

TEST(XlsxReader, FormulasAreCountedAndReadAsTheirText) {
  TempDir dir;
  // 12 formula cells: 5 plain, a shared formula over 4 cells and an array
  // formula over 3 cells (only its first cell stores the formula).
  std::string xml = "<worksheet xmlns=\"" + NS + "\"><sheetData>";
  xml += "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1*2</f><v>2</v></c>"
         "<c r=\"C1\" t=\"str\"><f>CONCATENATE(\"a\",\"b\")</f><v>ab</v></c></row>";
  xml += "<row r=\"2\"><c r=\"A2\"><f>SUM(A1:B1)</f></c><c r=\"B2\"><f>LOG10(A1)</f></c>"
         "<c r=\"C2\"><f>$A$1+Sheet2!B3</f></c></row>";
  // Only A3 carries the shared formula's text; A4 to A6 refer to it by the index 0. The array
  // formula stands in B3 alone and covers B4 and B5 through its range.
  xml += "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" ref=\"A3:A6\" si=\"0\">B3+$C$1+C$2</f><v>0</v></c>"
         "<c r=\"B3\"><f t=\"array\" ref=\"B3:B5\">A1:A3*2</f><v>2</v></c></row>";
  xml += "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"B4\"><v>4</v></c></row>";
  xml += "<row r=\"5\"><c r=\"A5\"><f t=\"shared\" si=\"0\"/></c><c r=\"B5\"><v>6</v></c></row>";
  xml += "<row r=\"6\"><c r=\"A6\"><f t=\"shared\" si=\"0\"/></c><c r=\"B6\"><v>9</v></c></row>";
  xml += "</sheetData></worksheet>";
  ParseResult r = read_sheets(dir, {{"公式", xml}});
  ASSERT_FALSE(r.layout_warnings.empty());
  // 5 plain + 4 shared + 3 array cells make 12. Looking at the last entry fixes the place of this
  // warning after any layout warnings.
  EXPECT_EQ(r.layout_warnings.back(), "包含12个计算公式");
  // Formula cells give their formula and not the stored result, so B4 reads as the array formula
  // although it holds a 4. Moving down a row turns B3 into B4, while $C$1 and C$2 stay. B6 lies
  // outside the array's range and keeps its 9.
  EXPECT_EQ(r.text,
            "公式\n1\n=A1*2\n=CONCATENATE(\"a\",\"b\")\n=SUM(A1:B1)\n=LOG10(A1)\n=$A$1+Sheet2!B3\n"
            "=B3+$C$1+C$2\n=A1:A3*2\n=B4+$C$1+C$2\n=A1:A3*2\n=B5+$C$1+C$2\n=A1:A3*2\n=B6+$C$1+C$2\n9");
}

TEST(XlsxReader, ValuesAndSheetsAreReadInWorkbookOrder) {
  TempDir dir;
  // Covers each kind of stored value in one row. J1 has a style but no value and must add no line.
  // The two shared strings given at the end make sure that the table exists; its content is
  // replaced below.
  auto members = testing::xlsx_members(
      {{"第一", "<worksheet xmlns=\"" + NS + "\"><sheetData><row r=\"1\">"
                "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>0</v></c>"
                "<c r=\"E1\"><v>1.0</v></c><c r=\"F1\"><v>0.1</v></c><c r=\"G1\"><v>1E+20</v></c>"
                "<c r=\"H1\"><v>-2.50</v></c><c r=\"I1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"J1\" s=\"3\"/>"
                "<c r=\"K1\" t=\"inlineStr\"><is><r><t>富</t></r><r><t>文本</t></r></is></c>"
                "</row></sheetData></worksheet>"},
       {"第二", sheet({{"二"}})}},
      {"共享", "ignored"});
  // Rich text with a phonetic guide in the first shared string.
  for (auto& [name, content] : members) {
    if (name == "xl/sharedStrings.xml")
      content = "<sst xmlns=\"" + NS + "\"><si><r><t>汉</t></r><r><t>字</t></r><rPh sb=\"0\" eb=\"1\"><t>かん</t></rPh></si>"
                "<si><t xml:space=\"preserve\"> 共享 </t></si></sst>";
    // The workbook lists the second sheet first.
    if (name == "xl/workbook.xml") {
      auto a = content.find("<sheet name=\"第一\"");
      auto b = content.find("<sheet name=\"第二\"");
      auto end_b = content.find("/>", b) + 2;
      std::string second = content.substr(b, end_b - b);
      // The position a lies before b, so erasing the second entry leaves a valid for the
      // insertion.
      content.erase(b, end_b - b);
      content.insert(a, second);
    }
  }
  ParseResult r = read_xlsx(dir, members);
  EXPECT_EQ(r.document_scale, 2);
  // The phonetic guide is left out, so the first shared string is just "汉字". Runs of rich text are
  // joined without a gap, and outer spaces are trimmed in spite of the preserve attribute.
  EXPECT_EQ(r.text, "第二\n二\n第一\n汉字\n共享\nTRUE\nFALSE\n1\n0.1\n1e+20\n-2.5\n#DIV/0!\n富文本");
}

TEST(XlsxReader, ChartSheetsAreNotWorksheetsButHiddenSheetsAre) {
  TempDir dir;
  auto members = testing::xlsx_members({{"可见", sheet({{"甲"}})}, {"隐藏", sheet({{"乙"}})}});
  for (auto& [name, content] : members) {
    if (name == "xl/workbook.xml") {
      // The 6 skips past "<sheet", so that the new attribute lands right after the element name.
      content.insert(content.find("<sheet name=\"隐藏\"") + 6, " state=\"hidden\"");
      content.insert(content.find("</sheets>"), "<sheet name=\"图表\" sheetId=\"9\" r:id=\"rId9\"/>");
    }
    if (name == "xl/_rels/workbook.xml.rels")
      content.insert(content.find("</Relationships>"),
                     "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>");
  }
  // The chart sheet is complete, with an entry, a relationship and a part, so it is left out
  // because of its relationship type and not because something is absent.
  members.emplace_back("xl/chartsheets/sheet1.xml", "<chartsheet xmlns=\"" + NS + "\"/>");
  ParseResult r = read_xlsx(dir, members);
  EXPECT_EQ(r.document_scale, 2);
  EXPECT_EQ(r.text, "可见\n甲\n隐藏\n乙");
}

// Cells are read by namespace, whatever the prefix, unlike the merge scan, which accepts just the
// plain spelling.
TEST(XlsxReader, PrefixedSpreadsheetMarkupIsRead) {
  TempDir dir;
  const std::string xml = "<x:worksheet xmlns:x=\"" + NS + "\"><x:sheetData><x:row r=\"1\">"
                          "<x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>前缀</x:t></x:is></x:c><x:c r=\"B1\"><x:v>5</x:v></x:c>"
                          "</x:row></x:sheetData></x:worksheet>";
  EXPECT_EQ(read_sheets(dir, {{"S", xml}}).text, "S\n前缀\n5");
}

TEST(XlsxReader, MissingPartsAndBadIndexesFail) {
  TempDir dir;
  auto members = testing::xlsx_members({{"表", sheet({{"甲"}})}});
  std::erase_if(members, [](const auto& m) { return m.first == "xl/worksheets/sheet1.xml"; });
  auto path = dir.path() / "a.xlsx";
  testing::write_zip(path, members);
  EXPECT_EQ(parse_document(path).issue, "文件可能损坏或格式异常（KeyError）");

  // Index 7 points past a table with one string. The error is named ValueError, while the absent
  // worksheet part above gives KeyError.
  const std::string bad_index = "<worksheet xmlns=\"" + NS + "\"><sheetData><row r=\"1\">"
                                "<c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>";
  testing::write_zip(path, testing::xlsx_members({{"表", bad_index}}, {"只有一个"}));
  EXPECT_EQ(parse_document(path).issue, "文件可能损坏或格式异常（ValueError）");
}

TEST(XlsxReader, TextRepeatedFromSharedPartsStopsAtTheTextLimit) {
  // A shared string or a shared formula is written out again in every cell
  // that uses it, so a package of a few kilobytes can expand to gigabytes.
  const std::string long_text(64 * 1024, 'a');
  // The cell's start tag is left open, so `first` and `other` must supply any further attributes,
  // the closing bracket and the content. Row 1 is set apart because it has to define the shared
  // formula that later rows use.
  auto rows = [](int count, const std::string& first, const std::string& other) {
    std::string xml = "<worksheet xmlns=\"" + NS + "\"><sheetData>";
    for (int r = 1; r <= count; ++r)
      xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"" + (r == 1 ? first : other) +
             "</c></row>";
    return xml + "</sheetData></worksheet>";
  };
  const std::string shared_cell = " t=\"s\"><v>0</v>";
  const std::string formula_anchor = "><f t=\"shared\" ref=\"A1:A40\" si=\"0\">LEN(\"" + long_text + "\")</f>";
  const std::string formula_user = "><f t=\"shared\" si=\"0\"/>";
  struct Case {
    const char* label;
    int cells;
    std::string first, other;
    bool too_large;
  };
  const std::vector<Case> cases = {
      {"shared string in 10 cells", 10, shared_cell, shared_cell, false},
      {"shared string in 40 cells", 40, shared_cell, shared_cell, true},
      {"shared formula in 10 cells", 10, formula_anchor, formula_user, false},
      {"shared formula in 40 cells", 40, formula_anchor, formula_user, true},
  };
  ooxml::Limits limits;
  limits.max_text_bytes = 1 << 20;
  for (const auto& c : cases) {
    TempDir dir;
    auto path = dir.path() / "book.xlsx";
    testing::write_zip(path, testing::xlsx_members({{"表", rows(c.cells, c.first, c.other)}}, {long_text}));
    if (!c.too_large) {
      // The comparison can be strict because the sheet title and the line breaks come on top of
      // the ten copies.
      EXPECT_GT(parse_xlsx_within(path, limits).text.size(), std::size_t{10} * long_text.size()) << c.label;
      continue;
    }
    try {
      parse_xlsx_within(path, limits);
      // Reached when no exception was thrown. Without it, a reader that ignored the limit would
      // pass.
      ADD_FAILURE() << c.label << ": read beyond the text limit";
    } catch (const ReadFailure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::other) << c.label;
      EXPECT_EQ(failure.name(), "MemoryError") << c.label;
    }
  }
}

TEST(XlsxReader, SharedStringTableCountsTowardTheTextLimitAsItGrows) {
  // No cell uses these strings: the table alone must not outgrow the limit.
  ooxml::Limits limits;
  limits.max_text_bytes = 1 << 20;
  struct Case {
    const char* label;
    std::vector<std::string> strings;
    bool too_large;
  };
  // The limit is 1,048,576 bytes. The first table holds 100,000 and the second 2,000,000, so the
  // sum over many small items must be watched, while the last case passes the limit by one byte in
  // a single item.
  const std::vector<Case> cases = {
      {"many items within the limit", std::vector<std::string>(100, std::string(1000, 'x')), false},
      {"many items beyond the limit", std::vector<std::string>(2000, std::string(1000, 'x')), true},
      {"one item beyond the limit", {std::string((1 << 20) + 1, 'y')}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto path = dir.path() / "book.xlsx";
    testing::write_zip(path, testing::xlsx_members({{"表", sheet({{"甲"}})}}, c.strings));
    if (!c.too_large) {
      // Strings that no cell uses leave no trace in the text.
      EXPECT_EQ(parse_xlsx_within(path, limits).text, "表\n甲") << c.label;
      continue;
    }
    try {
      parse_xlsx_within(path, limits);
      ADD_FAILURE() << c.label << ": shared strings read beyond the text limit";
    } catch (const ReadFailure& failure) {
      EXPECT_EQ(failure.name(), "MemoryError") << c.label;
    }
  }
}

TEST(XlsxReader, StoredValuesThatAreNotOfTheirTypeKeepTheirText) {
  // Office software repairs such cells and shows their stored text, so it is
  // counted rather than taken for damage.
  TempDir dir;
  const std::string xml = "<worksheet xmlns=\"" + NS + "\"><sheetData><row r=\"1\">"
                          "<c r=\"A1\"><v>abc</v></c><c r=\"B1\" t=\"n\"><v>1,5</v></c>"
                          "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>0</v></c>"
                          "<c r=\"E1\" t=\"b\"><v>true</v></c><c r=\"F1\" t=\"b\"><v>2</v></c>"
                          "<c r=\"G1\" t=\"b\"><v>是</v></c></row></sheetData></worksheet>";
  ParseResult r = read_sheets(dir, {{"表", xml}});
  EXPECT_EQ(r.status, DIRECT);
  // A boolean cell turns into TRUE or FALSE for the stored values 1 and 0 alone; "true", "2" and
  // "是" stay as written. The comma keeps "1,5" from being a number, so it is not changed either.
  EXPECT_EQ(r.text, "表\nabc\n1,5\nTRUE\nFALSE\ntrue\n2\n是");
}

TEST(XlsxReader, ASheetListedManyTimesCountsEachTime) {
  // A hostile workbook that lists one worksheet thousands of times: every
  // listing is a worksheet with its title, text and formulas.
  constexpr int REPEATS = 5000;
  TempDir dir;
  const std::string xml = "<worksheet xmlns=\"" + NS + "\"><sheetData><row r=\"1\"><c r=\"A1\"><f>1+1</f></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>值</t></is></c></row></sheetData></worksheet>";
  auto members = testing::xlsx_members({{"表", xml}, {"另", sheet({{"乙"}})}});
  for (auto& [name, content] : members) {
    if (name != "xl/workbook.xml") continue;
    const auto a = content.find("<sheet name=\"表\"");
    const std::string entry = content.substr(a, content.find("/>", a) + 2 - a);
    std::string repeated;
    // Starts at 1 because the original entry stays in place behind the copies.
    for (int i = 1; i < REPEATS; ++i) repeated += entry;
    content.insert(a, repeated);
  }
  const ParseResult r = read_xlsx(dir, members);
  // The extra one is the second sheet, which is listed once and must still come last.
  EXPECT_EQ(r.document_scale, REPEATS + 1);
  EXPECT_TRUE(r.text.starts_with("表\n=1+1\n值\n表\n=1+1\n值\n"));
  EXPECT_TRUE(r.text.ends_with("值\n另\n乙"));
  // One formula per listing, gathered into a single warning.
  EXPECT_EQ(r.layout_warnings, std::vector<std::string>{"包含" + std::to_string(REPEATS) + "个计算公式"});
}

TEST(XlsxCells, NumberText) {
  // Numbers lose a needless fraction, leading zeros and the sign of zero. 2.5E-3 is written out,
  // but 1E+20 keeps its exponent. The 20-digit integer has more digits than a double can hold, so
  // it would change if it were converted through one. Text that is not a number comes back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1"},           {"1.0", "1"},         {"-0", "0"},       {"0.1", "0.1"},
      {"3.14159", "3.14159"}, {"1E+20", "1e+20"}, {"12345678901", "12345678901"},
      {"2.5E-3", "0.0025"}, {"12345678901234567890", "12345678901234567890"}, {"-007", "-7"}, {"0.30000000000000004", "0.30000000000000004"},
      {"45292", "45292"},  // a date stays its stored serial number
      {"abc", "abc"},
  };
  for (const auto& [stored, text] : cases) EXPECT_EQ(xlsx::number_text(stored), text) << stored;
}

TEST(XlsxCells, SharedFormulasMoveTheirRelativeReferences) {
  struct Case {
    const char* formula;
    std::int64_t rows, columns;
    const char* shifted;
  };
  // The shift is given as rows, then columns. A dollar sign pins the part after it, so moving by 3
  // and 3 turns $A1 into $A4 and A$1 into D$1. Text in quotes, sheet names, table columns in
  // brackets, function names such as LOG10 and the exponent in 1.5E+3 look like references but
  // must stay. A1 moved up one row leaves the sheet and becomes #REF!.
  const Case cases[] = {
      {"A1+B2", 1, 0, "A2+B3"},
      {"A1+B2", 0, 2, "C1+D2"},
      {"$A$1+$A1+A$1", 3, 3, "$A$1+$A4+D$1"},
      {"SUM(A1:B2)*LOG10(C3)", 1, 1, "SUM(B2:C3)*LOG10(D4)"},
      {"\"A1\"&'Sheet A1'!A1", 1, 0, "\"A1\"&'Sheet A1'!A2"},
      {"Sheet2!A1+Table1[Col A1]", 1, 0, "Sheet2!A2+Table1[Col A1]"},
      {"SUM(A:A)+SUM(1:2)", 1, 1, "SUM(B:B)+SUM(2:3)"},
      {"A1*1.5E+3", 2, 0, "A3*1.5E+3"},
      {"A1", -1, 0, "#REF!"},
      {"MyName1x+A1", 1, 0, "MyName1x+A2"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::shift_formula(c.formula, c.rows, c.columns), c.shifted) << c.formula;
}

TEST(XlsxCells, MergeScannerFindsMatchesAcrossChunks) {
  // The stray "<" before the second element makes a failed match end on the character that starts
  // the real one, so the scanner must not skip it. A010 is read as row 10 and counts, and A11:B12
  // begins too low, which leaves 3. The enclosing mergeCells tag must not be taken for a merge.
  const std::string bytes =
      "<mergeCells count=\"3\"><mergeCell ref=\"A1:F2\"/><<mergeCell ref=\"B3:C3\"/>"
      "<mergeCell ref=\"A11:B12\"/><mergeCell ref=\"A010:B010\"/></mergeCells>";
  xlsx::MergeScanner whole;
  whole.feed(bytes);
  EXPECT_EQ(whole.header_merges(), 3);
  EXPECT_TRUE(whole.vertical());
  xlsx::MergeScanner bytewise;
  // Each view points to a loop variable that is gone after the call, so the scanner has to carry a
  // partial match in its own state and not in the view.
  for (char c : bytes) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(bytewise.header_merges(), 3);
  EXPECT_TRUE(bytewise.vertical());
}

}  // namespace
}  // namespace varnel
