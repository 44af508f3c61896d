/*
 * Builds small Word, text, Excel, PDF and PowerPoint inputs in a temporary directory, converts
 * each to Markdown and mostly compares the whole result, blank lines included. The XML helpers
 * nest: paragraphs go into a body, the body into a package part, and the parts into a zip that the
 * converter opens by path. The parts must agree with one another, since styles, numbering and
 * notes are reached through relationship entries and ids. Changing an id in one part therefore
 * means changing it wherever it is referred to.
 */
#include "varnel/kb_package/markdown.hpp"

#include <gtest/gtest.h>

#include "support/mini_pdf.hpp"
#include "support/test_support.hpp"
#include "support/zip_writer.hpp"

namespace varnel::kb_package {
namespace {

using testing::TempDir;

const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Ends in a slash so that a relationship kind such as "styles" can be appended to form the full
// type.
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Makes a one-run paragraph. The text is inserted without XML escaping, so it must not contain a
// bare & or <. The paragraph properties are left out when props is empty.
std::string p(const std::string& text, const std::string& props = "") {
  return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
std::string styled(const std::string& text, const std::string& style) { return p(text, "<w:pStyle w:val=\"" + style + "\"/>"); }
// Level counts from 0, while num must match a w:num id in the numbering part, not an
// abstractNumId.
std::string item(const std::string& text, int num, int level) {
  return p(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(num) +
                     "\"/></w:numPr>");
}

// Writes a minimal Word package and returns its path. The styles and numbering arguments are the
// inner XML of their parts, and both parts are linked from the document's relationships. The file
// name is fixed, so two documents in one test need two directories.
std::filesystem::path write_docx(const TempDir& dir, const std::string& body, const std::string& styles,
                                 const std::string& numbering) {
  const auto path = dir.path() / "doc.docx";
  testing::write_zip(
      path,
      {{"[Content_Types].xml",
        HEAD + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"},
       {"_rels/.rels", HEAD + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"" + REL + "officeDocument\" Target=\"word/document.xml\"/>"
                              "</Relationships>"},
       {"word/_rels/document.xml.rels",
        HEAD + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"" + REL + "styles\" Target=\"styles.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"" + REL + "numbering\" Target=\"numbering.xml\"/>"
               "</Relationships>"},
       {"word/styles.xml", HEAD + "<w:styles xmlns:w=\"" + W + "\">" + styles + "</w:styles>"},
       {"word/numbering.xml", HEAD + "<w:numbering xmlns:w=\"" + W + "\">" + numbering + "</w:numbering>"},
       {"word/document.xml", HEAD + "<w:document xmlns:w=\"" + W +
                                 "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                                 "<w:body>" + body + "</w:body></w:document>"}});
  return path;
}

// The extra XML follows the name and carries what a style inherits or sets, such as basedOn or an
// outline level.
std::string style(const std::string& id, const std::string& name, const std::string& extra = "") {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" + extra + "</w:style>";
}

TEST(DocxMarkdown, HeadingsListsTablesAndTextBoxes) {
  TempDir dir;
  // Heading levels come from four kinds of evidence: an English name, a Chinese name under an
  // unrelated id, a parent style, and an outline level. Outline levels count from 0, so the value
  // 2 gives "###". ListBullet shows a list membership that comes from the style and not from the
  // paragraph.
  const std::string styles =
      style("Normal", "Normal") + style("Heading1", "heading 1") + style("a3", "标题 2") +
      style("ChapterTitle", "章标题", "<w:basedOn w:val=\"Heading1\"/>") +
      style("Outline3", "条款", "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>") +
      style("ListBullet", "List Bullet", "<w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr>");
  // List 1 is numbered at level 0 and bulleted at level 1; list 2 is bulleted. The w:num ids are
  // one higher than the abstract ids they point to, so confusing the two would pick the wrong
  // format.
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>";
  // Word stores a text box twice, as a Choice and as a Fallback for older readers. The box text
  // must come out once, as a paragraph after the one it is anchored in.
  const std::string box =
      "<w:p><w:r><w:t>锚点</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
      "<w:txbxContent>" + p("框内文字") + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
      "<w:txbxContent>" + p("框内文字") + "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
  // The table has three grid columns. The cell spanning two columns is followed by an empty cell,
  // and the continued vertical merge also gives an empty cell, so the columns stay aligned. Two
  // paragraphs in one cell are joined by <br>.
  const std::string table =
      "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + p("合并标题") + "</w:tc><w:tc>" + p("C") +
      "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + p("a|b") + p("第二行") +
      "</w:tc><w:tc>" + p("x") + "</w:tc><w:tc>" + p("y") + "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr>" +
      p("") + "</w:tc><w:tc>" + p("z") + "</w:tc><w:tc>" + p("w") + "</w:tc></w:tr></w:tbl>";
  // The bullet between the two numbered steps must not restart the count, so the second step is
  // still "2.". The paragraph with outline level 3 becomes "####" without any style, and the
  // footnote reference adds nothing to the text.
  const std::string body = styled("第一章 总则", "ChapterTitle") + styled("第一节", "a3") + styled("第三条", "Outline3") +
                           p("正文段落。") + item("步骤一", 1, 0) + item("细节", 1, 1) + item("步骤二", 1, 0) +
                           styled("要点", "ListBullet") + p("大纲段", "<w:outlineLvl w:val=\"3\"/>") + box + table +
                           "<w:p><w:r><w:t>带脚注</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
  const std::string md = docx_markdown(write_docx(dir, body, styles, numbering));
  EXPECT_EQ(md,
            "# 第一章 总则\n\n"
            "## 第一节\n\n"
            "### 第三条\n\n"
            "正文段落。\n\n"
            "1. 步骤一\n"
            "   - 细节\n"
            "2. 步骤二\n"
            "- 要点\n\n"
            "#### 大纲段\n\n"
            "锚点\n\n"
            "框内文字\n\n"
            "| 合并标题 |  | C |\n"
            "| --- | --- | --- |\n"
            "| a\\|b<br>第二行 | x | y |\n"
            "|  | z | w |\n\n"
            "带脚注\n");
}

TEST(Markdown, PipeTableCellsAndText) {
  // Outer spaces go, the pipe is escaped so that it cannot end the cell, and the inner CRLF
  // becomes a single <br>.
  EXPECT_EQ(table_cell(" a|b\r\nc\n "), "a\\|b<br>c");
  // The short row is padded to the header's width, and the last row has no newline after it.
  EXPECT_EQ(pipe_table({{"h1", "h2"}, {"only"}}), "| h1 | h2 |\n| --- | --- |\n| only |  |");
  EXPECT_EQ(pipe_table({}), "");
  TempDir dir;
  // The input mixes CRLF, a lone CR and LF behind a byte order mark; the result has LF only and no
  // mark.
  const auto text = dir.write("a.txt", "\xEF\xBB\xBF第一行\r\n第二行\r第三行\n");
  EXPECT_EQ(text_markdown(text), "第一行\n第二行\n第三行\n");
}

TEST(XlsxMarkdown, HeaderBelowTitleAndCellsAsShown) {
  TempDir dir;
  const auto path = dir.path() / "book.xlsx";
  // Cells with t="s" hold an index into the string list below, from 0. Row 1 has one cell and
  // becomes a paragraph, while row 3 becomes the table header. The formula cell shows its stored
  // 0.6, and 0.30000000000000004 is shown as 0.3. The empty E4 adds no column and the empty row 9
  // adds no row.
  auto members = testing::xlsx_members(
      {{"台账",
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>2</v></c><c r=\"C3\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45306</v></c><c r=\"B4\"><v>0.30000000000000004</v></c>"
        "<c r=\"C4\"><f>B4*2</f><v>0.6</v></c><c r=\"E4\"><v></v></c></row>"
        "<row r=\"9\"/></sheetData></worksheet>"}},
      {"2024年台账", "日期", "比例", "加倍"});
  // A cell's s attribute is a position in cellXfs, counted from 0. A4 has s="1", so it takes the
  // second entry, a date format, and 45306 is shown as 2024-01-15.
  members.emplace_back("xl/styles.xml",
                       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs>"
                       "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  // The workbook's relationships name the styles part too.
  for (auto& [name, xml] : members)
    if (name == "xl/_rels/workbook.xml.rels")
      xml.insert(xml.rfind("</Relationships>"),
                 "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/styles\" Target=\"styles.xml\"/>");
  testing::write_zip(path, members);
  EXPECT_EQ(xlsx_markdown(path),
            "## 台账\n\n2024年台账\n\n| 日期 | 比例 | 加倍 |\n| --- | --- | --- |\n| 2024-01-15 | 0.3 | 0.6 |\n");
}

TEST(PdfMarkdown, PagesMarkedAndRunningLinesLeftOut) {
  TempDir dir;
  std::vector<testing::MiniPdfPage> pages;
  // The first line is the same on each page and the last differs only in its number, yet both are
  // left out. The middle lines also differ only in their number but must stay.
  for (int n = 1; n <= 4; ++n)
    pages.push_back(std::vector<std::string>{"Company Handbook", "Chapter " + std::to_string(n) + " body text.",
                                             "Page " + std::to_string(n)});
  const auto path = dir.write("a.pdf", testing::make_mini_pdf(pages));
  const std::string md = pdf_markdown(path);
  EXPECT_EQ(md,
            "<!-- 第 1 页 -->\n\nChapter 1 body text.\n\n<!-- 第 2 页 -->\n\nChapter 2 body text.\n\n"
            "<!-- 第 3 页 -->\n\nChapter 3 body text.\n\n<!-- 第 4 页 -->\n\nChapter 4 body text.\n");
  // Two pages are too few to tell running lines from text.
  pages.resize(2);
  const std::string two = pdf_markdown(dir.write("b.pdf", testing::make_mini_pdf(pages)));
  EXPECT_NE(two.find("Company Handbook\nChapter 1 body text.\nPage 1"), std::string::npos) << two;
}

TEST(PptxMarkdown, SlidesWithTitlesBulletsTablesAndNotes) {
  TempDir dir;
  const std::string ns =
      " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  // An empty ph makes a shape that is no placeholder, that is, a plain text box.
  const auto sp = [](const std::string& ph, const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
  };
  // Unlike p above, ppr is the complete properties element and is not wrapped here.
  const auto para = [](const std::string& text, const std::string& ppr = "") {
    return "<a:p>" + ppr + "<a:r><a:t>" + text + "</a:t></a:r></a:p>";
  };
  // The title becomes the slide heading. Paragraphs of the body placeholder become bullets,
  // indented two spaces at lvl 1, except the one with buNone, which becomes plain text. The text
  // box gives a plain paragraph.
  const std::string slide1 =
      "<p:sld" + ns + "><p:cSld><p:spTree>" + sp("<p:ph type=\"title\"/>", para("产品介绍")) +
      sp("<p:ph idx=\"1\"/>", para("功能") + para("入库", "<a:pPr lvl=\"1\"/>") +
                                   para("说明文字", "<a:pPr><a:buNone/></a:pPr>")) +
      sp("", para("文本框")) +
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody>" + para("列|一") +
      "</a:txBody></a:tc><a:tc><a:txBody>" + para("列二") + "</a:txBody></a:tc></a:tr><a:tr><a:tc><a:txBody>" +
      para("1") + "</a:txBody></a:tc><a:tc><a:txBody>" + para("2") +
      "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";
  // Without a title placeholder the heading is the slide number alone; the text is not promoted to
  // a title.
  const std::string slide2 = "<p:sld" + ns + "><p:cSld><p:spTree>" + sp("", para("只有文字")) + "</p:spTree></p:cSld></p:sld>";
  auto members = testing::pptx_members({slide1, slide2});
  // Ties the notes to slide 1. The target is relative to the slide's own folder, hence the "../".
  members.emplace_back("ppt/slides/_rels/slide1.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/notesSlide\" Target=\"../notesSlides/notesSlide1.xml\"/></Relationships>");
  // The slide image placeholder adds nothing. The two note paragraphs become one quote, with the
  // label on its first line only.
  members.emplace_back("ppt/notesSlides/notesSlide1.xml",
                       "<p:notes" + ns + "><p:cSld><p:spTree>" + sp("<p:ph type=\"sldImg\"/>", "") +
                           sp("<p:ph type=\"body\" idx=\"1\"/>", para("先讲功能") + para("再讲价格")) +
                           "</p:spTree></p:cSld></p:notes>");
  const auto path = dir.path() / "deck.pptx";
  testing::write_zip(path, members);
  EXPECT_EQ(pptx_markdown(path),
            "## 第 1 页：产品介绍\n\n- 功能\n  - 入库\n\n说明文字\n\n文本框\n\n"
            "| 列\\|一 | 列二 |\n| --- | --- |\n| 1 | 2 |\n\n> 备注：先讲功能\n> 再讲价格\n\n"
            "## 第 2 页\n\n只有文字\n");
}

}  // namespace
}  // namespace varnel::kb_package
