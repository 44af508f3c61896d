// Damaged, legacy, encrypted and hostile Office files end as failure rows of
// parse_document: no crash, no hang, no exhausted memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/parsers/parse_document.hpp"

namespace varnel {
namespace {

using testing::TempDir;
using testing::ZipMembers;

const std::string BAD_ZIP = "文件可能损坏或格式异常（BadZipFile）";
const std::string VALUE_ERROR_TEXT = "文件可能损坏或格式异常（ValueError）";
const std::string MEMORY_ERROR_TEXT = "文件读取异常（MemoryError）";

struct Format {
  std::string suffix;
  // A valid package whose part `content_part` holds `content` inside the
  // format's main body element.
  std::function<ZipMembers(const std::string& content)> members;
  std::string content_part;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {".docx",
       [](const std::string& content) {
         return testing::docx_members(
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
             content + "</w:body></w:document>");
       },
       "word/document.xml"},
      {".xlsx",
       [](const std::string& content) {
         return testing::xlsx_members(
             {{"表", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                         content + "</sheetData></worksheet>"}});
       },
       "xl/worksheets/sheet1.xml"},
      {".pptx",
       [](const std::string& content) {
         return testing::pptx_members(
             {"<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>" +
              content + "</p:spTree></p:cSld></p:sld>"});
       },
       "ppt/slides/slide1.xml"},
  };
  return all;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start of an OLE2 compound file as legacy Office formats and encrypted
// Office files use it.
std::string compound_file(const std::string& stream_name) {
  std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bytes += std::string(504, '\0');
  bytes += stream_name;
  bytes += std::string(4096, '\0');
  return bytes;
}

TEST(OfficeFailures, EachDamageEndsInItsFailureRow) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<x>";
  for (const auto& format : formats()) {
    TempDir dir;
    auto path = dir.path() / ("file" + format.suffix);
    auto expect_issue = [&](const std::string& label, const std::string& issue) {
      auto start = std::chrono::steady_clock::now();
      ParseResult r = parse_document(path);
      EXPECT_EQ(r.status, SPECIAL) << format.suffix << " " << label;
      EXPECT_EQ(r.issue, issue) << format.suffix << " " << label;
      EXPECT_EQ(r.text, "");
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << label;
    };

    testing::write_zip(path, format.members(""));
    ASSERT_EQ(parse_document(path).status, DIRECT) << format.suffix;
    const std::string good = slurp(path);

    dir.write(path.filename(), good.substr(0, good.size() * 2 / 3));
    expect_issue("truncated archive", BAD_ZIP);
    dir.write(path.filename(), "PK\x03\x04 but nothing else of a zip archive");
    expect_issue("damaged zip", BAD_ZIP);
    dir.write(path.filename(), compound_file("WordDocument"));
    expect_issue("legacy file under a new suffix", BAD_ZIP);
    dir.write(path.filename(), compound_file("EncryptedPackage"));
    expect_issue("encrypted Office file", BAD_ZIP);
    dir.write(path.filename(), "");
    expect_issue("empty file", BAD_ZIP);

    testing::write_zip(path, format.members("<unclosed>"));
    expect_issue("malformed XML", VALUE_ERROR_TEXT);
    auto doctype = format.members("");
    for (auto& [name, content] : doctype)
      if (name == format.content_part)
        content = "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                  content.insert(content.find('>') + 1, "&b;");
    testing::write_zip(path, doctype);
    expect_issue("document type with entities", VALUE_ERROR_TEXT);

    testing::write_zip(path, format.members(deep));
    expect_issue("deeply nested XML", MEMORY_ERROR_TEXT);

    // A header that overstates a small part is not believed: the part is
    // read for what it holds.
    testing::write_zip(path, format.members(""));
    testing::set_declared_size(path, format.content_part, 0x50000000u);
    EXPECT_EQ(parse_document(path).status, DIRECT) << format.suffix << " overstated size";
    // One that hides its size is stopped once it passes the declared size.
    testing::write_zip(path, format.members(std::string(4 << 20, ' ')));
    testing::set_declared_size(path, format.content_part, 200);
    expect_issue("zip bomb with a false size", BAD_ZIP);

    std::filesystem::remove(path);
    expect_issue("missing file", "文件可能损坏或格式异常（FileNotFoundError）");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    expect_issue("named pipe", "文件无法访问，请检查权限或是否被占用");
  }
}

TEST(OfficeFailures, CapitalisedSuffixesAreReadToo) {
  TempDir dir;
  auto path = dir.path() / "REPORT.DOCX";
  testing::write_zip(path, testing::docx_members(
                               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                               "<w:body><w:p><w:r><w:t>报告</w:t></w:r></w:p></w:body></w:document>"));
  ParseResult r = parse_document(path);
  EXPECT_EQ(r.status, DIRECT);
  EXPECT_EQ(r.content_length, 2);
}

}  // namespace
}  // namespace varnel
