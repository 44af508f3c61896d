/*
 * Builds small zip archives and minimal Office packages, and patches the size that a finished
 * archive declares. The docx, xlsx and pptx builders return an ordered list of named parts in
 * memory; write_zip turns such a list into a file, which set_declared_size can then edit. Each
 * builder reserves the first entry for the content types and fills it in last, when the names of
 * the other parts are known. Relationship ids tie a workbook or presentation to its parts, so both
 * sides must number them in the same order.
 */
#include "support/zip_writer.hpp"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace varnel::testing {

void write_zip(const std::filesystem::path& path, const ZipMembers& members, bool store) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create zip " + path.string());
  for (const auto& [name, content] : members) {
    // The final 0 leaves the buffer with the caller: libzip does not copy it and reads it as late
    // as zip_close, so `members` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_int64_t index = source != nullptr ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // The archive takes over a source only when adding succeeds; after a failure it still has to
      // be freed here.
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The archive is written out here, so disk errors surface at this call. A failed close leaves
  // the archive open, and the message is copied before zip_discard releases it.
  if (zip_close(archive) != 0) {
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot write zip: " + message);
  }
}

namespace {

// Zip fields are little-endian: bytes 50 4B 01 02 read as 0x02014b50. Going through unsigned char
// stops bytes of 0x80 and above from being sign-extended over their neighbours. The caller must
// keep all four bytes inside `b`.
std::uint32_t get32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t get16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
// Overwrites four bytes in place, lowest first, so 300 becomes 2C 01 00 00. The string keeps its
// length, and every offset stored in the archive stays valid.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Finds the headers from the back of the file: the end record locates the central directory, and
// each entry there locates its local header. An unknown member throws before the file is reopened
// for writing.
void set_declared_size(const std::filesystem::path& path, const std::string& member, std::uint32_t size) {
  std::string bytes;
  {
    // The inner scope closes the input before the same path is truncated for output.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The search runs backwards because the end record sits behind all member data, which could
  // contain the same four bytes.
  std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("no end of central directory");
  std::size_t at = get32(bytes, eocd + 16);
  bool found = false;
  // 46 is the fixed part of a central entry; the walk ends at the first record with another
  // signature.
  while (at + 46 <= bytes.size() && get32(bytes, at) == 0x02014b50) {
    std::uint16_t name_len = get16(bytes, at + 28), extra = get16(bytes, at + 30), comment = get16(bytes, at + 32);
    // Compares the entire stored name, so a member that merely starts with `member` does not
    // match.
    if (bytes.compare(at + 46, name_len, member) == 0) {
      put32(bytes, at + 24, size);
      // Offset 42 of the central entry holds the position of the local header, which keeps its own
      // uncompressed size at offset 22.
      put32(bytes, get32(bytes, at + 42) + 22, size);
      found = true;
    }
    at += 46 + name_len + extra + comment;
  }
  if (!found) throw std::runtime_error("no member " + member);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

const std::string XML_HEAD = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\n";
const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Ids count from rId1 in list order, so callers must list targets in the order their main part
// refers to them.
std::string rels(const std::vector<std::pair<std::string, std::string>>& type_targets) {
  std::string out = XML_HEAD + "<Relationships xmlns=\"" + REL_NS + "\">";
  int n = 0;
  for (const auto& [type, target] : type_targets)
    out += "<Relationship Id=\"rId" + std::to_string(++n) + "\" Type=\"" + REL_TYPE + type + "\" Target=\"" +
           target + "\"/>";
  return out + "</Relationships>";
}

// The main and content parts named by type, as Office writes them: readers
// such as python-docx and openpyxl refuse a package whose main part is plain XML.
std::string content_types(const ZipMembers& members) {
  static const std::pair<std::string_view, std::string_view> TYPES[] = {
      {"word/document.xml", "wordprocessingml.document.main+xml"},
      {"xl/workbook.xml", "spreadsheetml.sheet.main+xml"},
      {"xl/worksheets/", "spreadsheetml.worksheet+xml"},
      {"xl/sharedStrings.xml", "spreadsheetml.sharedStrings+xml"},
      {"ppt/presentation.xml", "presentationml.presentation.main+xml"},
      {"ppt/slides/", "presentationml.slide+xml"},
  };
  std::string out = XML_HEAD +
                    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                    R"(<Default Extension="xml" ContentType="application/xml"/>)";
  for (const auto& member : members) {
    const std::string& name = member.first;
    // Relationship parts are already covered by the default for the rels extension.
    if (name.find("_rels/") != std::string::npos) continue;
    for (const auto& [prefix, type] : TYPES) {
      // A prefix match lets one folder entry serve all numbered parts, such as
      // xl/worksheets/sheet2.xml. Names matching no prefix keep the plain XML default.
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      out += "<Override PartName=\"/" + name + "\" ContentType=\"application/vnd.openxmlformats-officedocument.";
      out += type;
      out += "\"/>";
      break;
    }
  }
  return out + "</Types>";
}

}  // namespace

// Works in a single pass over the input, so the ampersands it inserts are not escaped again.
// Apostrophes stay as they are, which suits the double-quoted attributes written here.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

ZipMembers docx_members(const std::string& document_xml) {
  ZipMembers m{{"[Content_Types].xml", ""},
               {"_rels/.rels", rels({{"officeDocument", "word/document.xml"}})},
               {"word/document.xml", document_xml}};
  // Only the names in the list are read, so this must follow the last added part; the entry itself
  // matches no prefix.
  m.front().second = content_types(m);
  return m;
}

ZipMembers xlsx_members(const std::vector<std::pair<std::string, std::string>>& sheets,
                        const std::vector<std::string>& shared_strings) {
  ZipMembers m{{"[Content_Types].xml", ""},
               {"_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})}};
  std::string book = XML_HEAD +
                     R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::vector<std::pair<std::string, std::string>> book_rels;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + xml_escape(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    // Targets are relative to the folder of the workbook, so this one resolves to xl/worksheets/.
    book_rels.emplace_back("worksheet", "worksheets/sheet" + n + ".xml");
  }
  book += "</sheets></workbook>";
  // Added after the sheets so that they keep the ids already written into the workbook: with two
  // sheets, the strings get rId3.
  if (!shared_strings.empty()) book_rels.emplace_back("sharedStrings", "sharedStrings.xml");
  m.emplace_back("xl/workbook.xml", book);
  m.emplace_back("xl/_rels/workbook.xml.rels", rels(book_rels));
  for (std::size_t i = 0; i < sheets.size(); ++i)
    m.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i].second);
  if (!shared_strings.empty()) {
    std::string sst = XML_HEAD + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // Cells refer to shared strings by position from 0, so order and duplicates are kept.
    for (const auto& s : shared_strings) sst += "<si><t>" + xml_escape(s) + "</t></si>";
    m.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
  }
  m.front().second = content_types(m);
  return m;
}

ZipMembers pptx_members(const std::vector<std::string>& slide_xmls) {
  ZipMembers m{{"[Content_Types].xml", ""},
               {"_rels/.rels", rels({{"officeDocument", "ppt/presentation.xml"}})}};
  std::string pres = XML_HEAD +
                     R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:sldIdLst>)";
  std::vector<std::pair<std::string, std::string>> pres_rels;
  for (std::size_t i = 0; i < slide_xmls.size(); ++i) {
    std::string n = std::to_string(i + 1);
    // Slide ids must be at least 256, unlike the relationship numbers: the third slide has id 258
    // and rId3.
    pres += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
    pres_rels.emplace_back("slide", "slides/slide" + n + ".xml");
  }
  pres += "</p:sldIdLst></p:presentation>";
  m.emplace_back("ppt/presentation.xml", pres);
  m.emplace_back("ppt/_rels/presentation.xml.rels", rels(pres_rels));
  for (std::size_t i = 0; i < slide_xmls.size(); ++i)
    m.emplace_back("ppt/slides/slide" + std::to_string(i + 1) + ".xml", slide_xmls[i]);
  m.front().second = content_types(m);
  return m;
}

}  // namespace varnel::testing
