/*
 * Checks how PDF input becomes a ParseResult: the decision taken from page texts alone, the
 * conversion of extracted UTF-16 to UTF-8, and whole files read through parse_pdf and
 * parse_document. One table of character counts per page drives both the decision test and a file
 * test; one helper turns its counts into page texts, another into pages of a generated PDF.
 * Generated or damaged files are written to a TempDir, while encrypted, scanned and Chinese
 * documents come from the fixtures directory. Comparing whole ParseResult values also catches a
 * change in a field that a test does not name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/mini_pdf.hpp"
#include "support/test_support.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/pdf_reader.hpp"
#include "varnel/parsers/readers.hpp"

namespace fs = std::filesystem;
using varnel::ParseResult;
using varnel::PdfPageTexts;
using varnel::testing::make_mini_pdf;
using varnel::testing::mini_pdf_page_with;
using varnel::testing::MiniPdfPage;
using varnel::testing::TempDir;

namespace {

// Expected wording is spelled out rather than taken from the library's constants, so a changed
// status or issue text fails here. The first two are statuses, the last two issues.
const std::string kDirect = "可直接解析";
const std::string kSpecial = "需特殊处理";
const std::string kScanned = "疑似扫描文件，需要先识别文字";
const std::string kEncrypted = "文件已加密，需要提供可读取版本";

fs::path fixture(const std::string& name) { return fs::path(VARNEL_FIXTURES_DIR) / "pdf" / name; }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string instead of an error, so a caller that depends on the contents has to check the size.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Page texts holding the given numbers of content characters; -1 marks a
// page whose extraction failed.
PdfPageTexts pages_with(const std::vector<int>& counts) {
  PdfPageTexts pages;
  for (int count : counts) {
    if (count < 0) {
      pages.push_back(std::nullopt);
    } else {
      std::string text;
      // The line feeds added here are not content characters, so a page built for 20 still counts
      // as 20.
      for (const auto& line : mini_pdf_page_with(static_cast<std::size_t>(count))) text += line + "\n";
      pages.push_back(text);
    }
  }
  return pages;
}

// File counterpart of pages_with: both take their lines from mini_pdf_page_with, so a case holds
// the same content in either form. A negative count becomes an empty optional, which make_mini_pdf
// has to turn into a page that the reader fails to extract.
std::vector<MiniPdfPage> mini_pages_with(const std::vector<int>& counts) {
  std::vector<MiniPdfPage> pages;
  for (int count : counts) {
    if (count < 0) {
      pages.push_back(std::nullopt);
    } else {
      pages.push_back(mini_pdf_page_with(static_cast<std::size_t>(count)));
    }
  }
  return pages;
}

// One row of the decision table. The name only labels failures; status and issue are compared
// exactly, including the number of failed pages in the issue.
struct DecisionCase {
  const char* name;
  std::vector<int> pages;  // content characters per page, -1 = failed page
  std::string status;
  std::string issue;
};

// Scanned and failed-page decisions. Each case is checked on page texts
// through the pure decision and on a real PDF file through the reader.
const std::vector<DecisionCase>& decision_cases() {
  // Cases sit in pairs on either side of the threshold. Failed pages count towards it: {15, -1,
  // 15} has 30 characters on three pages and just reaches 30, so the failed page is reported,
  // while {10, -1, 9} has 19 and is called scanned instead. An empty page list is direct although
  // its 0 characters are below 20.
  static const std::vector<DecisionCase> cases = {
      {"one page, 19 characters", {19}, kSpecial, kScanned},
      {"one page, 20 characters", {20}, kDirect, ""},
      {"two pages, 19 characters", {10, 9}, kSpecial, kScanned},
      {"two pages, 20 characters", {10, 10}, kDirect, ""},
      {"three pages, 29 characters", {10, 10, 9}, kSpecial, kScanned},
      {"three pages, 30 characters", {10, 10, 10}, kDirect, ""},
      {"three pages, 30 characters on one page", {0, 30, 0}, kDirect, ""},
      {"three pages, 30 characters, one failed", {15, -1, 15}, kSpecial,
       "有1页文字读取异常，建议重新导出文件"},
      {"ten pages, 500 characters, one failed", {50, 50, 50, 50, 50, 50, 50, 50, 100, -1}, kSpecial,
       "有1页文字读取异常，建议重新导出文件"},
      {"ten pages, two failed", {-1, 100, 100, 100, 100, 100, 100, 100, 100, -1}, kSpecial,
       "有2页文字读取异常，建议重新导出文件"},
      {"failed page and too little text is scanned", {10, -1, 9}, kSpecial, kScanned},
      {"every page failed is scanned", {-1, -1, -1}, kSpecial, kScanned},
      {"no pages", {}, kDirect, ""},
  };
  return cases;
}

std::int64_t total_characters(const std::vector<int>& pages) {
  std::int64_t total = 0;
  // A failed page adds nothing; summing its -1 would make {15, -1, 15} come to 29 instead of 30.
  for (int count : pages) total += count > 0 ? count : 0;
  return total;
}

TEST(PdfDecision, ScannedAndFailedPageThresholds) {
  for (const auto& c : decision_cases()) {
    SCOPED_TRACE(c.name);
    const ParseResult result = varnel::assess_pdf_pages(pages_with(c.pages));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.issue, c.issue);
    EXPECT_EQ(result.content_length, total_characters(c.pages));
    // Scale is the number of pages including blank and failed ones, so {10, -1, 9} still gives 3.
    EXPECT_EQ(result.document_scale, static_cast<std::int64_t>(c.pages.size()));
    EXPECT_EQ(result.scale_unit, "页");
    EXPECT_TRUE(result.layout_warnings.empty());
  }
}

// The threshold is the larger of 20 and ten per page: two pages give 20 either way, and three are
// the first to raise it, to 30. Text that exactly reaches it is not scanned.
TEST(PdfDecision, ThresholdIsTwentyOrTenPerPage) {
  EXPECT_EQ(varnel::pdf_scanned_threshold(1), 20);
  EXPECT_EQ(varnel::pdf_scanned_threshold(2), 20);
  EXPECT_EQ(varnel::pdf_scanned_threshold(3), 30);
  EXPECT_EQ(varnel::pdf_scanned_threshold(200), 2000);
}

TEST(PdfDecision, PagesAreStrippedJoinedAndBlankPagesDropped) {
  // A page without a text layer comes back as a lone form feed.
  const PdfPageTexts pages = {std::string("\n  第一页 标题\n正文内容ABC\f"), std::string("\f"), std::nullopt,
                              std::string(""), std::string("\u3000第三页 结尾12345678\n\f")};
  const ParseResult result = varnel::assess_pdf_pages(pages);
  // Trimming removes form feeds and the ideographic space U+3000 at the ends of a page, but keeps
  // spaces and line feeds inside it. Failed, empty and form-feed pages leave no blank line behind.
  EXPECT_EQ(result.text, "第一页 标题\n正文内容ABC\n第三页 结尾12345678");
  // 5 + 7 + 13 characters from the three remaining lines; spaces and line feeds do not count.
  EXPECT_EQ(result.content_length, 25);
  EXPECT_EQ(result.document_scale, 5);
  EXPECT_EQ(result.issue, kScanned);  // 25 is below 10 per page
}

TEST(PdfDecision, EncryptedResultCarriesOnlyTheIssue) {
  // The initialisers are, in order, status, content length, document scale, scale unit, issue and
  // text. No page count is given for an encrypted file, so its scale is 0 and its unit empty.
  const ParseResult expected{kSpecial, 0, 0, "", kEncrypted, "", {}};
  EXPECT_EQ(varnel::pdf_encrypted_result(), expected);
}

TEST(PdfReader, ThresholdsOnGeneratedFiles) {
  TempDir dir;
  int n = 0;
  for (const auto& c : decision_cases()) {
    SCOPED_TRACE(c.name);
    // The counter gives each case its own file, so none overwrites an earlier one in the shared
    // directory.
    const fs::path path = dir.write("doc" + std::to_string(n++) + ".pdf", make_mini_pdf(mini_pages_with(c.pages)));
    const ParseResult result = varnel::parse_document(path);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.issue, c.issue);
    EXPECT_EQ(result.content_length, total_characters(c.pages));
    EXPECT_EQ(result.document_scale, static_cast<std::int64_t>(c.pages.size()));
    EXPECT_EQ(result.scale_unit, "页");
  }
}

TEST(PdfReader, ReadsPagesInOrderAsNormalisedText) {
  TempDir dir;
  // The upper-case suffix must be recognised too. The empty middle page adds no line to the text
  // but still counts in the scale of 3.
  const fs::path path = dir.write(
      "order.PDF", make_mini_pdf({std::vector<std::string>{"Travel policy", "Chapter 1 (scope)"}, std::vector<std::string>{},
                                  std::vector<std::string>{"Chapter 2 approval"}}));
  const ParseResult result = varnel::parse_document(path);
  EXPECT_EQ(result.status, kDirect);
  EXPECT_EQ(result.issue, "");
  EXPECT_EQ(result.text, "Travel policy\nChapter 1 (scope)\nChapter 2 approval");
  // 12 + 13 + 16: neither spaces nor the parentheses around "scope" are content characters.
  EXPECT_EQ(result.content_length, 41);
  EXPECT_EQ(result.document_scale, 3);
}

TEST(PdfReader, ToleratesWrongCrossReferenceOffsets) {
  // Bytes inserted after the header shift every object away from the
  // offsets in the cross-reference table; the reader rebuilds the table.
  std::string pdf = make_mini_pdf(mini_pages_with({30}));
  // The padding is a PDF comment line of 38 bytes, so it moves the objects without changing them.
  // If the marker were not found, insert would throw, so the test cannot pass on an unshifted
  // file.
  pdf.insert(pdf.find("1 0 obj"), "% padding inserted by a careless tool\n");
  TempDir dir;
  const ParseResult result = varnel::parse_document(dir.write("shifted.pdf", pdf));
  EXPECT_EQ(result.status, kDirect);
  EXPECT_EQ(result.content_length, 30);
  EXPECT_EQ(result.document_scale, 1);
}

// Files made by real producers (see tests/fixtures/README.md).
TEST(PdfReader, ChineseTextFromRealProducers) {
  struct Case {
    const char* file;
    const char* first_line;
    const char* later_text;
  };
  const Case cases[] = {
      {"cjk_libreoffice.pdf", "差旅费用报销管理办法", "财务部在收到完整单据后5个工作日内完成审核与付款"},
      {"cjk_cid_embedded.pdf", "差旅费用报销管理办法", "财务部在收到完整单据后5个工作日内完成审核与付款"},
      {"cjk_cid_not_embedded.pdf", "员工考勤管理规定", "三、请假须提前在办公系统提交申请，由部门负责人审批。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ParseResult result = varnel::parse_document(fixture(c.file));
    EXPECT_EQ(result.status, kDirect);
    EXPECT_EQ(result.issue, "");
    EXPECT_EQ(result.document_scale, 1);
    EXPECT_EQ(result.scale_unit, "页");
    // A text without a line feed is compared whole, since substr then runs to the end.
    EXPECT_EQ(result.text.substr(0, result.text.find('\n')), c.first_line);
    // Line breaks and the spaces inferred between ideographs and digits
    // depend on the layout; compare without them.
    std::string joined = result.text;
    // Erasing single bytes cannot damage the Chinese text, because in UTF-8 an ASCII byte never
    // occurs inside a multi-byte character.
    std::erase(joined, '\n');
    std::erase(joined, ' ');
    EXPECT_NE(joined.find(c.later_text), std::string::npos) << result.text;
    EXPECT_EQ(result.content_length, varnel::count_content_characters(result.text));
  }
  // The same page written by two producers yields the same content.
  EXPECT_EQ(varnel::parse_document(fixture("cjk_libreoffice.pdf")).content_length,
            varnel::parse_document(fixture("cjk_cid_embedded.pdf")).content_length);
  // This document has no twin among the fixtures to compare with, so its count is pinned as a
  // number.
  EXPECT_EQ(varnel::parse_document(fixture("cjk_cid_not_embedded.pdf")).content_length, 76);
}

// One page in a CID font (two-byte codes, not embedded) whose ToUnicode map
// sends the code 0001 to the lone high surrogate D800 and 0061-007A to a-z;
// `codes` are the page's glyph codes.
std::string cid_pdf_with_lone_surrogate(const std::vector<unsigned>& codes) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Broken def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 beginbfchar <0001> <D800> endbfchar "
      "1 beginbfrange <0061> <007A> <0061> endbfrange "
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  std::string hex;
  // Each code becomes four hex digits, as the font reads two bytes per glyph: 'a' gives 0061 and
  // the broken glyph 0001. Codes must not exceed FFFF, or a fifth digit would shift all the codes
  // after it.
  for (unsigned c : codes) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X", c);
    hex += unit;
  }
  // At size 9 and a default width of 500 thousandths, a glyph advances 4.5 points. The 64 glyphs
  // of the test take 288 points from x = 20, well within the page width of 595.
  const std::string content = "BT /F1 9 Tf 20 800 Td <" + hex + "> Tj ET";
  // An object's number is its position in this list, starting at 1, and the references rely on it:
  // 4 is the font, 5 the page content, 6 the ToUnicode map and 7 the descendant font. Inserting an
  // entry means renumbering them.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Batang /Encoding /Identity-H /DescendantFonts [7 0 R] "
      "/ToUnicode 6 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Batang /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 500 >>",
  };
  return varnel::testing::assemble_mini_pdf(objects);
}

TEST(PdfReader, LoneSurrogateInAFontMapKeepsTheRestOfThePage) {
  // Three letters, the broken glyph, then sixty letters: all 63 must count,
  // or the page would pass for a scan.
  std::vector<unsigned> codes = {'a', 'b', 'c', 1};
  // The remainder keeps the codes within a to z, the range that the map covers; the sixty letters
  // are two alphabets and then a to h.
  for (int i = 0; i < 60; ++i) codes.push_back('a' + i % 26);
  TempDir dir;
  const fs::path file = dir.write("broken_font.pdf", cid_pdf_with_lone_surrogate(codes));
  const ParseResult result = varnel::parse_document(file);
  EXPECT_EQ(result.status, kDirect) << result.issue;
  EXPECT_EQ(result.content_length, 63);
  // The three bytes are U+FFFD, which stands in the text but is not among the 63. The literal is
  // split because a hex escape would otherwise take the following "abcdef" as more digits.
  EXPECT_TRUE(result.text.starts_with("abc\xEF\xBF\xBD" "abcdef")) << result.text;
}

TEST(PdfText, Utf16UnitsBecomeUtf8WithReplacementForLoneSurrogatesAndLineFeedsOnly) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"文档a", "文档a"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},                              // a proper pair
      {{u'a', char16_t(0xD800), u'b'}, "a\xEF\xBF\xBD" "b"},            // lone high surrogate
      {{u'a', char16_t(0xDC00), u'b'}, "a\xEF\xBF\xBD" "b"},            // lone low surrogate
      {{u'a', char16_t(0xDBFF)}, "a\xEF\xBF\xBD"},                      // high surrogate at the end
      {{char16_t(0xDC00), char16_t(0xD800), u'x'}, "\xEF\xBF\xBD\xEF\xBF\xBDx"},  // pair in the wrong order
      // Windows' line ends as everyone else's; a carriage return alone stays.
      {u"第一行\r\n第二行\r\n", "第一行\n第二行\n"},
      {u"a\r\r\nb\rc\n", "a\r\nb\rc\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(varnel::pdf_text_to_utf8(c.units), c.utf8);
}

TEST(PdfReader, OwnerPasswordOnlyIsReadLikeAnyOther) {
  const ParseResult plain = varnel::parse_document(fixture("cjk_libreoffice.pdf"));
  // Without this check, two reads that failed alike would compare equal below and pass.
  ASSERT_EQ(plain.status, kDirect);
  for (const char* file : {"encrypted_owner_only.pdf", "encrypted_owner_only_rc4.pdf"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(varnel::parse_pdf(fixture(file)), plain);
  }
}

TEST(PdfReader, UserPasswordGivesTheEncryptedResult) {
  const ParseResult expected{kSpecial, 0, 0, "", kEncrypted, "", {}};
  // parse_pdf returns this result rather than throwing, and parse_document hands it on unchanged.
  EXPECT_EQ(varnel::parse_pdf(fixture("encrypted_user_password.pdf")), expected);
  EXPECT_EQ(varnel::parse_document(fixture("encrypted_user_password.pdf")), expected);
}

TEST(PdfReader, ImageOnlyPageLooksScanned) {
  const ParseResult result = varnel::parse_document(fixture("scanned_image_only.pdf"));
  // Unlike an encrypted file, a scan has a known page count, so scale and unit are filled in
  // although the text is empty.
  const ParseResult expected{kSpecial, 0, 1, "页", kScanned, "", {}};
  EXPECT_EQ(result, expected);
}

TEST(PdfReader, RealThreePageThreshold) {
  const ParseResult scanned = varnel::parse_document(fixture("three_pages_29.pdf"));
  EXPECT_EQ(scanned.status, kSpecial);
  EXPECT_EQ(scanned.issue, kScanned);
  EXPECT_EQ(scanned.content_length, 29);
  EXPECT_EQ(scanned.document_scale, 3);
  // 10 + 10 + 9 characters, one short of the 30 needed for three pages. The text is kept in the
  // result even when the file is judged scanned.
  EXPECT_EQ(scanned.text, "差旅费用报销管理办法\n第二章审批流程与时限\n第三章附则自发布起");

  const ParseResult read = varnel::parse_document(fixture("three_pages_30.pdf"));
  // One more character in the last line brings the total to 30, and the same document becomes
  // direct.
  const ParseResult expected{kDirect, 30, 3, "页", "", "差旅费用报销管理办法\n第二章审批流程与时限\n第三章附则自发布日起", {}};
  EXPECT_EQ(read, expected);
}

TEST(PdfReader, FilesThatAreNotReadablePdfs) {
  TempDir dir;
  const std::string real = read_bytes(fixture("cjk_libreoffice.pdf"));
  // Catches a fixture that could not be read, and keeps the cases apart: half of the file is then
  // at least 500 bytes, longer than the 300 of the header-only case.
  ASSERT_GT(real.size(), 1000u);
  const std::string read_error = "文件读取异常（PdfReadError）";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.pdf", ""},
      {"plain_text.pdf", "这不是PDF文件，只是改了后缀的文本。\n"},
      {"zip_named.pdf", read_bytes(fs::path(VARNEL_FIXTURES_DIR) / "office" / "sales_report.docx")},
      {"header_only.pdf", real.substr(0, 300)},
      {"truncated.pdf", real.substr(0, real.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.write(c.name, c.bytes);
    // The reader itself throws; parse_document turns that into a special result with one and the
    // same error name, whatever the bytes were. The suffix, not the content, selects the PDF
    // reader, as the renamed office file shows.
    EXPECT_THROW(varnel::parse_pdf(path), std::exception);
    EXPECT_EQ(varnel::parse_document(path), ParseResult::special(read_error));
  }
}

TEST(PdfReader, MissingFileIsNamedFileNotFound) {
  TempDir dir;
  EXPECT_EQ(varnel::parse_document(dir.path() / "gone.pdf"),
            ParseResult::special("文件可能损坏或格式异常（FileNotFoundError）"));
}

TEST(PdfReader, OversizedFileIsNotLoaded) {
  // A sparse file: its size is past the limit without using the disk.
  TempDir dir;
  // Starts as a PDF that would read as direct with 30 characters, so that only its size can cause
  // the error.
  const fs::path path = dir.write("huge.pdf", make_mini_pdf(mini_pages_with({30})));
  fs::resize_file(path, varnel::MAX_READ_BYTES + 1);
  EXPECT_EQ(varnel::parse_document(path), ParseResult::special("文件读取异常（MemoryError）"));
}

// The process-wide hold must really open its document: a hold that failed
// would go unnoticed but for the cost of every short PDF. Tables built for one
// document and kept (CMaps among them) must read the next ones the same.
TEST(PdfReader, HeldPopplerTablesReadAsFreshOnes) {
  const std::vector<std::string> files = {"cjk_cid_not_embedded.pdf", "cjk_cid_embedded.pdf",
                                          "encrypted_owner_only.pdf"};
  std::vector<ParseResult> fresh;
  // The reference results are taken before this test asks for the hold; afterwards there would be
  // nothing unheld to compare with.
  for (const auto& file : files) fresh.push_back(varnel::parse_pdf_unheld(fixture(file)));
  ASSERT_TRUE(varnel::hold_pdf_library());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Two equal failures would satisfy the comparisons below, so the reference must be a
    // successful read.
    EXPECT_EQ(fresh[i].status, kDirect) << files[i];
    EXPECT_EQ(varnel::parse_pdf(fixture(files[i])), fresh[i]) << files[i];
    // The second read meets the tables that the first one left behind.
    EXPECT_EQ(varnel::parse_pdf(fixture(files[i])), fresh[i]) << files[i] << ", read again";
  }
}

TEST(PdfReader, PipeIsNeverOpened) {
  // Opening a pipe for reading would block until a writer appears.
  TempDir dir;
  const fs::path path = dir.path() / "pipe.pdf";
  // Mode 0600 lets the owner read the pipe, so the refusal comes from the kind of file, not its
  // permissions. Stopping here if mkfifo fails avoids testing a path that does not exist.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(varnel::parse_document(path), ParseResult::special("文件无法访问，请检查权限或是否被占用"));
}

}  // namespace
