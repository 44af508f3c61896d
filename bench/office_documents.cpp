/*
 * Builds docx, xlsx, pptx and PDF documents from given text by putting their markup together as
 * strings. The three Office writers each make the XML of their main parts, let a testing helper
 * turn it into the package members and write those to the path as a zip; the PDF function returns
 * the file's bytes and leaves writing to the caller. Text is first split into non-empty lines,
 * which become paragraphs, slide shapes or page lines, while the spreadsheet takes ready rows. The
 * functions share no state and can be called in any order.
 */
#include "office_documents.hpp"

#include <algorithm>
#include <string_view>

#include "support/mini_pdf.hpp"
#include "support/zip_writer.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::bench {

namespace {

using testing::xml_escape;

// Drops empty lines, so "a\n\nb" gives a and b, and text without a final line break still yields
// its last line. Empty text gives no lines, which the callers have to handle.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Accepts 1 to 12 ASCII digits. A leading zero makes the cell text, because a numeric cell would
// turn 007 into 7; a lone 0 still counts as a number.
bool is_number(std::string_view cell) {
  if (cell.empty() || cell.size() > 12) return false;
  for (char c : cell)
    if (c < '0' || c > '9') return false;
  return cell.size() == 1 || cell[0] != '0';
}

std::string column_name(std::size_t column) {
  std::string name;
  // Column letters have no zero digit, so the index is made one-based and one is taken off before
  // each division. Column 25 gives Z, 26 gives AA; for 27 the value 28 gives B, then 1 gives A, so
  // AB.
  for (++column; column > 0; column = (column - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  return name;
}

// Long lines are cut into pieces a page line can hold.
std::vector<std::u32string> page_lines(const std::string& text, std::size_t width) {
  std::vector<std::u32string> out;
  for (const auto& line : lines_of(text)) {
    const std::u32string wide = text::to_utf32(line);
    // Cuts by code point, so no character is split: 70 characters at width 32 give pieces of 32,
    // 32 and 6. The width must be above zero or the loop would not advance.
    for (std::size_t at = 0; at < wide.size(); at += width) out.push_back(wide.substr(at, width));
  }
  return out;
}

// Writes a character as the hex digits of a PDF string. U+4E2D gives 4E2D; above U+FFFF it takes a
// surrogate pair, so U+20000 gives D840DC00.
void append_utf16be_hex(std::string& out, char32_t cp) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  const auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(u >> shift) & 0xF];
  };
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    unit(0xD800 + static_cast<unsigned>(cp >> 10));
    unit(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
  } else {
    unit(static_cast<unsigned>(cp));
  }
}

}  // namespace

void write_docx(const std::filesystem::path& path, const std::string& text) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  bool first = true;
  for (const auto& line : lines_of(text)) {
    xml += first ? R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>)" : "<w:p><w:r><w:t xml:space=\"preserve\">";
    xml += xml_escape(line) + "</w:t></w:r></w:p>";
    first = false;
  }
  xml += "<w:sectPr/></w:body></w:document>";
  testing::write_zip(path, testing::docx_members(xml));
}

void write_xlsx(const std::filesystem::path& path, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> strings;
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string row = std::to_string(r + 1);
    xml += "<row r=\"" + row + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      // Cell references join the column letters and the one-based row, so the second cell of the
      // third row is B3.
      const std::string ref = column_name(c) + row;
      if (is_number(cell)) {
        xml += "<c r=\"" + ref + "\"><v>" + cell + "</v></c>";
      } else {
        // The index is the list's size before the string is added, so it must be written before
        // the push_back. Equal strings are not merged; each text cell has its own entry.
        xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(strings.size()) + "</v></c>";
        strings.push_back(cell);
      }
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  testing::write_zip(path, testing::xlsx_members({{"Sheet1", xml}}, strings));
}

// lines_per_slide must be above zero, or the loop would add slides without end. Eight lines at the
// default of six give slides of six and two lines.
void write_pptx(const std::filesystem::path& path, const std::string& text, std::size_t lines_per_slide) {
  const auto lines = lines_of(text);
  std::vector<std::string> slides;
  for (std::size_t at = 0; at < lines.size(); at += lines_per_slide) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                      R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)";
    for (std::size_t i = at; i < std::min(lines.size(), at + lines_per_slide); ++i) {
      const bool title = i == at;
      xml += std::string("<p:sp><p:nvSpPr><p:cNvPr id=\"") + std::to_string(i - at + 2) +
             "\" name=\"t\"/><p:cNvSpPr/><p:nvPr>" + (title ? "<p:ph type=\"title\"/>" : "") +
             "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>" + xml_escape(lines[i]) +
             "</a:t></a:r></a:p></p:txBody></p:sp>";
    }
    slides.push_back(xml + "</p:spTree></p:cSld></p:sld>");
  }
  // A text without lines still gets one slide, so that the package is not written without slides.
  if (slides.empty()) slides.push_back(R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>)");
  testing::write_zip(path, testing::pptx_members(slides));
}

// The object numbers in the references are fixed text: object n is entry n - 1 of the vector. The
// catalogue, page tree and three font objects must stay the first five, in this order.
std::string chinese_pdf(const std::string& text) {
  // The limits fit the page: 32 full-width characters at 14 points take 448 of its 595 points from
  // x = 60, and 48 lines at a spacing of 16 run from y = 790 down to 38.
  constexpr std::size_t WIDTH = 32, LINES_PER_PAGE = 48;
  const auto lines = page_lines(text, WIDTH);
  std::vector<std::string> objects;  // object i + 1
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // page tree, filled in below
  objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                    "/DescendantFonts [4 0 R] >>");
  objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo "
                    "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 5 0 R /DW 1000 >>");
  objects.push_back("<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
                    "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
  std::string kids;
  std::size_t pages = 0;
  // The second condition lets an empty text through once, so the document has at least one page.
  for (std::size_t at = 0; at < lines.size() || pages == 0; at += LINES_PER_PAGE) {
    // Taken before the two push_backs below, so the page gets this number and its content stream
    // the next: 6 and 7 for the first page, 8 and 9 for the second.
    const std::size_t page_object = objects.size() + 1;
    kids += std::to_string(page_object) + " 0 R ";
    std::string content = "BT /F1 14 Tf 16 TL 60 790 Td\n";
    for (std::size_t i = at; i < std::min(lines.size(), at + LINES_PER_PAGE); ++i) {
      content += "<";
      for (char32_t cp : lines[i]) append_utf16be_hex(content, cp);
      content += "> Tj T*\n";
    }
    content += "ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(page_object + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    ++pages;
  }
  // The page list and count are known only now, but the tree must be object 2, so its reserved
  // entry is filled in last.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return testing::assemble_mini_pdf(objects);
}

}  // namespace varnel::bench
