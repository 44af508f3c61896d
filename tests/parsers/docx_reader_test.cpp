#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/readers.hpp"

namespace varnel {
namespace {

using testing::TempDir;

const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string document(const std::string& body, const std::string& prefix = "w") {
  return "<" + prefix + ":document xmlns:" + prefix + "=\"" + W +
         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<" + prefix + ":body>" + body + "</" + prefix + ":body></" + prefix + ":document>";
}

std::string p(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

std::string cell(const std::string& paragraphs) { return "<w:tc><w:tcPr/>" + paragraphs + "</w:tc>"; }

ParseResult read_docx(const TempDir& dir, const std::string& document_xml) {
  auto path = dir.path() / "doc.docx";
  testing::write_zip(path, testing::docx_members(document_xml));
  return parse_docx(path);
}

TEST(DocxReader, BodyParagraphsComeBeforeTableCells) {
  TempDir dir;
  const std::string body = p("第一段") +
                           "<w:tbl><w:tblPr/><w:tblGrid/>"
                           "<w:tr>" + cell(p("甲") + p("乙")) + cell(p("丙")) + "</w:tr>"
                           "<w:tr>" + cell("<w:p/>") + cell(p("  丁  ")) + "</w:tr>"
                           "</w:tbl>" +
                           p("  第二段 ") + "<w:p/>" + "<w:sectPr/>";
  ParseResult r = read_docx(dir, document(body));
  EXPECT_EQ(r.status, DIRECT);
  EXPECT_EQ(r.text, "第一段\n第二段\n甲\n乙\n丙\n丁");
  EXPECT_EQ(r.content_length, 10);
  EXPECT_EQ(r.document_scale, 0);
  EXPECT_EQ(r.scale_unit, "");
  EXPECT_EQ(r.issue, "");
  EXPECT_TRUE(r.layout_warnings.empty());
}

TEST(DocxReader, ParagraphTextIsWhatAReaderSees) {
  TempDir dir;
  // One paragraph mixing the run containers a reader sees through with the
  // content a reader does not see (deleted text, field codes, text boxes).
  const std::string paragraph =
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:b/></w:rPr></w:pPr>"
      "<w:r><w:t xml:space=\"preserve\">A </w:t></w:r>"
      "<w:hyperlink r:id=\"rId9\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<w:r><w:t>link</w:t></w:r></w:hyperlink>"
      "<w:r><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t><w:cr/></w:r>"
      "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>7</w:t></w:r></w:fldSimple>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>DATE \\@ x</w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>D</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:smartTag w:uri=\"u\" w:element=\"e\"><w:r><w:t>E</w:t></w:r></w:smartTag>"
      "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/><w:text/></w:sdtPr><w:sdtContent><w:r><w:t>F</w:t></w:r></w:sdtContent></w:sdt>"
      "<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>G</w:t></w:r></w:ins>"
      "<w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>deleted</w:delText></w:r></w:del>"
      "<w:moveFrom w:id=\"3\" w:author=\"a\"><w:r><w:t>movedaway</w:t></w:r></w:moveFrom>"
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>"
      + p("textbox") +
      "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + p("textbox") +
      "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "<w:r><w:rPr><w:i/></w:rPr><w:t>H</w:t><w:noBreakHyphen/><w:t>I</w:t></w:r>"
      "<w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>pin</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>拼</w:t></w:r></w:rubyBase></w:ruby></w:r>"
      "</w:p>";
  ParseResult r = read_docx(dir, document(paragraph));
  EXPECT_EQ(r.text, "A link\tB\nC\n7DEFGH-I拼");
}

// A formula's runs read as text; of alternative renderings of one thing,
// only the first.
TEST(DocxReader, MathRunsAndTheFirstChoiceOfAlternateContent) {
  TempDir dir;
  const std::string body =
      "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
      "<m:r><m:t>x+1</m:t></m:r></m:oMath>"
      "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:r><w:t>甲</w:t></w:r></mc:Choice>"
      "<mc:Fallback><w:r><w:t>乙</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>";
  EXPECT_EQ(read_docx(dir, document(body)).text, "x+1甲");
}

TEST(DocxReader, AnyNamespacePrefixAndTheStrictNamespaceWork) {
  TempDir dir;
  const std::string body = "<ns0:p><ns0:r><ns0:t>正文</ns0:t></ns0:r></ns0:p>";
  EXPECT_EQ(read_docx(dir, document(body, "ns0")).text, "正文");

  const std::string default_ns =
      "<document xmlns=\"" + W + "\"><body><p><r><t>默认</t></r></p></body></document>";
  EXPECT_EQ(read_docx(dir, default_ns).text, "默认");

  const std::string strict =
      "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>" + p("严格") +
      "</w:body></w:document>";
  EXPECT_EQ(read_docx(dir, strict).text, "严格");

  // A "w" prefix bound to another namespace is not Word markup.
  const std::string wrong = "<x:document xmlns:x=\"" + W + "\" xmlns:w=\"urn:other\"><x:body>" + p("外来") +
                            "</x:body></x:document>";
  EXPECT_EQ(read_docx(dir, wrong).text, "");
}

TEST(DocxReader, TablesOnlyAndEmptyBodies) {
  TempDir dir;
  ParseResult table_only =
      read_docx(dir, document("<w:tbl><w:tr>" + cell(p("只有表格")) + "</w:tr></w:tbl><w:p/>"));
  EXPECT_EQ(table_only.text, "只有表格");
  EXPECT_EQ(table_only.content_length, 4);

  // Headers and footers live in their own parts, which are not read.
  ParseResult empty = read_docx(dir, document("<w:p/><w:sectPr><w:headerReference r:id=\"rId2\" "
                                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></w:sectPr>"));
  EXPECT_EQ(empty.status, DIRECT);
  EXPECT_EQ(empty.content_length, 0);
  EXPECT_EQ(empty.text, "");
}

TEST(DocxReader, CellsHoldTheirNestedTablesAndMergedCellsGiveOnePiece) {
  TempDir dir;
  const std::string nested = "<w:tbl><w:tr>" + cell(p("内1")) + cell(p("内2")) + "</w:tr></w:tbl>";
  const std::string body =
      "<w:tbl>"
      "<w:tr>" + cell(p("外") + nested + p("尾")) +
      "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr>" + p("合并") + "</w:tc></w:tr>"
      "<w:tr>" + cell(p("下")) + "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr>"
      "</w:tbl>";
  EXPECT_EQ(read_docx(dir, document(body)).text, "外\n内1\n内2\n尾\n合并\n下");
}

TEST(DocxReader, ContentControlsAroundBodyBlocksAreRead) {
  TempDir dir;
  const std::string body = "<w:sdt><w:sdtPr><w:docPartObj/></w:sdtPr><w:sdtContent>" + p("封面标题") +
                           "<w:tbl><w:tr>" + cell(p("格")) + "</w:tr></w:tbl></w:sdtContent></w:sdt>" + p("正文");
  EXPECT_EQ(read_docx(dir, document(body)).text, "封面标题\n正文\n格");
}

TEST(DocxReader, AMainPartThatIsNotAWordDocumentIsAValueError) {
  TempDir dir;
  auto path = dir.path() / "doc.docx";
  testing::write_zip(path, testing::docx_members(
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
  EXPECT_EQ(parse_document(path).issue, "文件可能损坏或格式异常（ValueError）");
}

}  // namespace
}  // namespace varnel
