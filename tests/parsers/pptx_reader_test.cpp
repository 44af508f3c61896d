/*
 * Checks how a presentation's slides become text, a slide count and layout warnings. Small helpers
 * build shape markup as strings, slide wraps the shapes in a full slide part, and read_pptx packs
 * the slides into a package and hands it to parse_pptx. Tests that need an unusual package take
 * the member list and edit its XML before writing it. Text comes from top-level shapes and tables,
 * while the warnings depend on the mix of shapes found on each slide.
 */
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/readers.hpp"

namespace varnel {
namespace {

using testing::TempDir;

// Declared once on the slide's root, so the fragments below can use these prefixes freely. The
// string starts with a space because it is appended directly to the element name.
const std::string NAMESPACES =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// The shapes are pasted in as raw markup, so they must be well formed and use prefixes that are in
// scope here.
std::string slide(const std::string& shapes) {
  return "<p:sld" + NAMESPACES + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

std::string paragraphs(const std::vector<std::string>& texts) {
  std::string out;
  // An empty string still makes a paragraph, just one without a run, and so tests blank lines.
  // Texts are not escaped, so they must not contain markup characters such as & or <.
  for (const auto& t : texts) out += t.empty() ? "<a:p><a:endParaRPr/></a:p>" : "<a:p><a:r><a:rPr/><a:t>" + t + "</a:t></a:r></a:p>";
  return out;
}

// A text box (or, with `placeholder`, a title placeholder).
std::string text_box(const std::vector<std::string>& texts, bool placeholder = false) {
  // The text box flag is set for placeholders too, so the placeholder element is the one
  // difference between a title and an ordinary box. An empty list gives a text body with no
  // paragraph at all.
  return std::string("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr>") +
         (placeholder ? "<p:ph type=\"title\"/>" : "") + "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" +
         paragraphs(texts) + "</p:txBody></p:sp>";
}

// The description text is there to show that it stays out of the result, as
// ReadsShapesAndTablesInOrder expects.
std::string picture() {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"pic\" descr=\"图片说明\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr/></p:pic>";
}

// Tables, charts and diagrams share this frame, and the uri tells them apart. An unsuitable uri
// therefore changes how the slide is classed.
std::string graphic(const std::string& uri, const std::string& data) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"g\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"" + uri + "\">" + data +
         "</a:graphicData></a:graphic></p:graphicFrame>";
}

std::string table(const std::vector<std::vector<std::string>>& cells) {
  std::string out = "<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w=\"1\"/></a:tblGrid>";
  for (const auto& row : cells) {
    out += "<a:tr h=\"1\">";
    for (const auto& c : row) out += "<a:tc><a:txBody><a:bodyPr/>" + paragraphs({c}) + "</a:txBody><a:tcPr/></a:tc>";
    out += "</a:tr>";
  }
  return graphic("http://schemas.openxmlformats.org/drawingml/2006/table", out + "</a:tbl>");
}

// The chart prefix is declared on the element itself, because NAMESPACES does not include it.
std::string chart() {
  return graphic("http://schemas.openxmlformats.org/drawingml/2006/chart",
                 "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId3\"/>");
}

std::string group(const std::string& shapes) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"grp\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         shapes + "</p:grpSp>";
}

// Calls parse_pptx directly, so a read failure reaches the test as an exception and not as an
// issue text.
ParseResult read_pptx(const TempDir& dir, const std::vector<std::string>& slides) {
  auto path = dir.path() / "deck.pptx";
  testing::write_zip(path, testing::pptx_members(slides));
  return parse_pptx(path);
}

// An empty deck is a valid result with scale 0, not a failure.
TEST(PptxReader, NoSlides) {
  TempDir dir;
  ParseResult r = read_pptx(dir, {});
  EXPECT_EQ(r.status, DIRECT);
  EXPECT_EQ(r.document_scale, 0);
  EXPECT_EQ(r.scale_unit, "页");
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(r.layout_warnings.empty());
}

TEST(PptxReader, ReadsShapesAndTablesInOrder) {
  TempDir dir;
  ParseResult r = read_pptx(
      dir, {slide(text_box({"标题"}, true) + text_box({"第一行", "", "第三行"}) + text_box({}) +
                  table({{"甲", "乙"}, {"丙", ""}}) + "<p:cxnSp><p:nvCxnSpPr/></p:cxnSp>"),
            slide(text_box({"第二页"}) + group(text_box({"组内文字"})) + picture())});
  // The blank paragraph keeps its line, but the box without paragraphs, the empty table cell and
  // the connector add none. Grouped text and the picture's description are left out. The rest
  // counts 2 + 3 + 3 + 3 + 3 = 14 characters.
  EXPECT_EQ(r.text, "标题\n第一行\n\n第三行\n甲\n乙\n丙\n第二页");
  EXPECT_EQ(r.document_scale, 2);
  EXPECT_EQ(r.content_length, 14);
}

TEST(PptxReader, LayoutSets) {
  // This slide and the next differ just in the last box, which holds a single space there. A blank
  // box is not counted, which is enough to take the slide below the limit.
  const std::string five = text_box({"一"}, true) + text_box({"二"}) + text_box({"三"}) + text_box({"四"}) + text_box({"五"});
  const std::string four_and_blank =
      text_box({"一"}, true) + text_box({"二"}) + text_box({"三"}) + text_box({"四"}) + text_box({" "});
  struct Case {
    const char* label;
    std::vector<std::string> slides;
    std::vector<std::string> warnings;
  };
  // The numbers in the warnings count slides, not shapes, and one slide can count in several of
  // them. The warnings come in a fixed order: structured content, then text boxes, then mixed
  // layout, whatever the order of the slides. For wrapped charts the choice decides the class, and
  // the fallback's text box does not.
  const std::vector<Case> cases = {
      {"four text boxes and a title", {slide(five)}, {"1页包含较多独立文本框"}},
      {"one of them blank", {slide(four_and_blank)}, {}},
      {"two pictures, two text shapes", {slide(picture() + picture() + text_box({"甲"}) + text_box({"乙"}))},
       {"1页存在复杂图文混排"}},
      {"two pictures, one text shape", {slide(picture() + picture() + text_box({"甲"}))}, {}},
      {"a table and a chart on one slide", {slide(table({{"甲"}}) + chart())}, {"1页包含表格、图表或组合对象"}},
      {"a grouped text box", {slide(group(text_box({"组内"})))}, {"1页包含表格、图表或组合对象"}},
      {"three structured and one mixed",
       {slide(table({{"甲"}})), slide(chart()), slide(group(picture())),
        slide(picture() + picture() + text_box({"甲"}) + text_box({"乙"}))},
       {"3页包含表格、图表或组合对象", "1页存在复杂图文混排"}},
      {"all three on one slide", {slide(five + picture() + picture() + chart())},
       {"1页包含表格、图表或组合对象", "1页包含较多独立文本框", "1页存在复杂图文混排"}},
      {"a chart of the later kinds, as office software wraps it",
       {slide("<mc:AlternateContent><mc:Choice Requires=\"cx1\">" +
              graphic("http://schemas.microsoft.com/office/drawing/2014/chartex", "") +
              "</mc:Choice><mc:Fallback>" + text_box({"此图表在当前版本中不可用"}) + "</mc:Fallback></mc:AlternateContent>")},
       {"1页包含表格、图表或组合对象"}},
      {"other graphic frames are not structured",
       {slide(graphic("http://schemas.openxmlformats.org/drawingml/2006/diagram", ""))}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    EXPECT_EQ(read_pptx(dir, c.slides).layout_warnings, c.warnings) << c.label;
  }
}

// The group's text is lost from the result, but the warning still marks the slide as one that
// holds more than was read.
TEST(PptxReader, GroupedTextIsNotReadButMakesTheSlideStructured) {
  TempDir dir;
  ParseResult r = read_pptx(dir, {slide(group(text_box({"组内文字"})) + text_box({"外面"}))});
  EXPECT_EQ(r.text, "外面");
  EXPECT_EQ(r.layout_warnings, std::vector<std::string>{"1页包含表格、图表或组合对象"});
}

TEST(PptxReader, SlidesFollowPresentationOrderAndAnyPrefix) {
  TempDir dir;
  auto members = testing::pptx_members({slide(text_box({"一"})), slide(text_box({"二"}))});
  for (auto& [name, content] : members) {
    if (name == "ppt/presentation.xml") {
      // List the second slide first.
      auto a = content.find("<p:sldId ");
      // The search text for the entry ends in a space so that it does not match the enclosing list
      // element. The 2 added here takes in the closing "/>".
      auto a_end = content.find("/>", a) + 2;
      std::string first = content.substr(a, a_end - a);
      content.erase(a, a_end - a);
      content.insert(content.find("</p:sldIdLst>"), first);
    }
    if (name == "ppt/slides/slide2.xml") {
      // Same markup under other prefixes.
      content = "<pr:sld xmlns:pr=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                "xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><pr:cSld><pr:spTree>"
                "<pr:sp><pr:txBody><d:p><d:r><d:t>二</d:t></d:r><d:br/><d:fld type=\"slidenum\"><d:t>2</d:t></d:fld></d:p>"
                "</pr:txBody></pr:sp></pr:spTree></pr:cSld></pr:sld>";
    }
  }
  auto path = dir.path() / "deck.pptx";
  testing::write_zip(path, members);
  // The line break element becomes a line break and the field's text is read like a run, which
  // gives "二\n2". That slide comes first because the list order counts, not the part's number.
  EXPECT_EQ(parse_pptx(path).text, "二\n2\n一");
}

TEST(PptxReader, AlternateContentCountsItsFirstChoiceOnce) {
  TempDir dir;
  const std::string alt = "<mc:AlternateContent><mc:Choice Requires=\"a14\">" + text_box({"公式"}) +
                          "</mc:Choice><mc:Fallback>" + picture() + "</mc:Fallback></mc:AlternateContent>";
  // Counting the choice twice and the fallback as well would make two text shapes and two
  // pictures, the mix that LayoutSets expects to warn.
  ParseResult r = read_pptx(dir, {slide(alt + picture())});
  EXPECT_EQ(r.text, "公式");
  EXPECT_TRUE(r.layout_warnings.empty());
}

TEST(PptxReader, ASlideListedManyTimesCountsEachTime) {
  // A hostile slide list that names one slide thousands of times: each entry
  // is a slide, read from one parse of the part.
  constexpr int REPEATS = 20000;
  TempDir dir;
  auto members = testing::pptx_members({slide(table({{"表"}}) + text_box({"页"}))});
  for (auto& [name, content] : members) {
    if (name != "ppt/presentation.xml") continue;
    const auto a = content.find("<p:sldId ");
    const std::string entry = content.substr(a, content.find("/>", a) + 2 - a);
    std::string repeated;
    // Starts at 1 because the list already holds the original entry, so the total is exactly
    // REPEATS.
    for (int i = 1; i < REPEATS; ++i) repeated += entry;
    content.insert(content.find("</p:sldIdLst>"), repeated);
  }
  auto path = dir.path() / "deck.pptx";
  testing::write_zip(path, members);
  const ParseResult r = parse_pptx(path);
  EXPECT_EQ(r.document_scale, REPEATS);
  // Each listing adds one character from the table and one from the text box. The warning below
  // appears once, with the number of slides in it.
  EXPECT_EQ(r.content_length, 2 * REPEATS);
  EXPECT_TRUE(r.text.starts_with("表\n页\n表\n页\n"));
  EXPECT_EQ(r.layout_warnings, std::vector<std::string>{std::to_string(REPEATS) + "页包含表格、图表或组合对象"});
}

TEST(PptxReader, MissingSlidePartIsAKeyError) {
  TempDir dir;
  auto members = testing::pptx_members({slide(text_box({"一"}))});
  // The presentation still lists the slide, so the failure comes from looking up a part that is
  // not in the package. Reading through parse_document turns that exception into the issue text.
  std::erase_if(members, [](const auto& m) { return m.first == "ppt/slides/slide1.xml"; });
  auto path = dir.path() / "deck.pptx";
  testing::write_zip(path, members);
  EXPECT_EQ(parse_document(path).issue, "文件可能损坏或格式异常（KeyError）");
}

}  // namespace
}  // namespace varnel
