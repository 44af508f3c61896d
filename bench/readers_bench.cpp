// Office readers on large generated documents: a 100,000-row × 10-column
// workbook, a 200-slide deck and a 500-page Word document. Prints reading
// times, a baseline of `unzip -p` piped into a bare expat parse of the same
// worksheet, and the peak memory of reading the workbook in a fresh process.
//
// Usage: readers_bench [DIR]
#include <expat.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/readers.hpp"

namespace fs = std::filesystem;
using varnel::ParseResult;

namespace {

// Namespace of the Relationships root element. REL_TYPE is a separate prefix, which rels()
// completes with a short name such as "worksheet".
const char* REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Ids are given by position, starting at rId1, so callers must list items in the order their r:id
// attributes expect. The workbook passes worksheet then sharedStrings, which become rId1 and rId2,
// and its sheet element refers to rId1. Nothing is escaped, so types and targets must already be
// valid inside an XML attribute.
std::string rels(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out = std::string("<Relationships xmlns=\"") + REL_NS + "\">";
  int n = 0;
  for (const auto& [type, target] : items)
    out += "<Relationship Id=\"rId" + std::to_string(++n) + "\" Type=\"" + REL_TYPE + type + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// Adds the members in the given order and lets zip_close do the real work. libzip reads the
// buffers only then, so the strings in `members` must stay alive and unchanged until this function
// returns. A level of 0 leaves libzip's default compression in place; any other value asks for
// deflate at that level.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members,
               int level = 0) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (z == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, content] : members) {
    // The final 0 tells libzip not to free the buffer, which still belongs to the string in
    // `members`.
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    // A null source becomes index -1, so both kinds of failure reach the same check below.
    zip_int64_t index = s == nullptr ? -1 : zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("add " + name);
    if (level != 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level);
  }
  // Compression and output happen here, so a full disk or an unwritable folder shows up as a
  // failed close rather than a failed add.
  if (zip_close(z) != 0) throw std::runtime_error("close zip");
}

const char* NAMES[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强"};
const char* DEPTS[] = {"销售部", "财务部", "人力资源部", "研发中心", "客户服务部"};

// Single-letter columns only: 0 gives A and 9 gives J, so c must stay between 0 and 25.
std::string column(int c) { return std::string(1, static_cast<char>('A' + c)); }

// Builds the sheet XML and the shared string list in one pass, then writes the list out as its own
// member. `rows` includes the header, so 100,000 rows means 99,999 data rows. The columns mix
// shared strings (A to E), plain numbers, a styled number, an inline string and a formula, so that
// the reader meets each kind of cell on every data row.
void make_workbook(const fs::path& path, int rows) {
  std::vector<std::string> shared;
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  // Appends without looking for duplicates and returns the zero-based index the cell must quote.
  // The first header cell gets 0. With 100,000 rows the table grows to 10 + 99,999 × 5 = 500,005
  // entries, although names and departments repeat constantly.
  auto add_shared = [&](std::string s) {
    shared.push_back(std::move(s));
    return std::to_string(shared.size() - 1);
  };
  for (int r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    sheet += "<row r=\"" + n + "\">";
    if (r == 1) {
      const char* head[] = {"编号", "姓名", "部门", "地址", "备注", "数量", "单价", "比率", "说明", "金额"};
      for (int c = 0; c < 10; ++c) sheet += "<c r=\"" + column(c) + n + "\" t=\"s\"><v>" + add_shared(head[c]) + "</v></c>";
    } else {
      sheet += "<c r=\"A" + n + "\" t=\"s\"><v>" + add_shared("NO-" + n) + "</v></c>";
      sheet += "<c r=\"B" + n + "\" t=\"s\"><v>" + add_shared(NAMES[r % 8]) + "</v></c>";
      sheet += "<c r=\"C" + n + "\" t=\"s\"><v>" + add_shared(DEPTS[r % 5]) + "</v></c>";
      sheet += "<c r=\"D" + n + "\" t=\"s\"><v>" + add_shared("北京市朝阳区建国路" + n + "号") + "</v></c>";
      // The remainder is zero on every third row, so rows 3, 6, 9 and so on get the second text.
      sheet += "<c r=\"E" + n + "\" t=\"s\"><v>" + add_shared(r % 3 ? "正常" : "待核实") + "</v></c>";
      sheet += "<c r=\"F" + n + "\"><v>" + std::to_string(r % 97) + "</v></c>";
      sheet += "<c r=\"G" + n + "\"><v>" + std::to_string(r % 1000) + ".25</v></c>";
      // The remainder is appended as digits without padding, so row 5 gives 0.5 and row 1234 gives
      // 0.1234. The values only need to vary.
      sheet += "<c r=\"H" + n + "\" s=\"1\"><v>0." + std::to_string(r % 10000) + "</v></c>";
      sheet += "<c r=\"I" + n + "\" t=\"inlineStr\"><is><t>第" + n + "行说明</t></is></c>";
      // The cached result is the constant 1, not the product of F and G, so this column cannot be
      // used to check arithmetic.
      sheet += "<c r=\"J" + n + "\"><f>F" + n + "*G" + n + "</f><v>1</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells></worksheet>";
  // This has to follow the row loop, because both the count and the entries come from the finished
  // list. Entries are written in index order, which is what makes the numbers in the cells point
  // at the right text.
  std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                    std::to_string(shared.size()) + "\">";
  for (const auto& s : shared) sst += "<si><t>" + s + "</t></si>";
  sst += "</sst>";
  // The reader can follow a chain through these members: the root relationships name the workbook,
  // the workbook's sheet quotes rId1, and the workbook's own relationships resolve that to
  // sheet1.xml. Renaming a member means changing its target as well.
  write_zip(path, {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                   {"_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})},
                   {"xl/workbook.xml",
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                    "<sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels", rels({{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}})},
                   {"xl/worksheets/sheet1.xml", sheet},
                   {"xl/sharedStrings.xml", sst}});
}

const std::string PARAGRAPH =
    "本制度适用于公司全体员工，规定了差旅费用的申请、审批、报销流程以及各级人员的住宿和交通标准。";

// A page here is a heading, twelve paragraphs and an explicit page break, not a measured layout.
// With 500 pages that makes 500 headings and 6,000 body paragraphs.
void make_docx(const fs::path& path, int pages) {
  std::string doc = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (int page = 0; page < pages; ++page) {
    doc += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第" + std::to_string(page + 1) + "章 总则</w:t></w:r></w:p>";
    // Each paragraph is split into two runs with different properties, so its text has to be
    // joined across runs. The second run starts with a blank, which xml:space="preserve" marks as
    // significant.
    for (int i = 0; i < 12; ++i)
      doc += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"SimSun\"/><w:sz w:val=\"24\"/></w:rPr><w:t>" + PARAGRAPH +
             "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> 第" + std::to_string(i) + "条。</w:t></w:r></w:p>";
    // Page 0 counts too, so 500 pages carry 50 tables, each of 20 × 5 cells numbered 0 to 99.
    if (page % 10 == 0) {
      doc += "<w:tbl><w:tblPr/><w:tblGrid/>";
      for (int r = 0; r < 20; ++r) {
        doc += "<w:tr>";
        for (int c = 0; c < 5; ++c) doc += "<w:tc><w:tcPr/><w:p><w:r><w:t>单元格" + std::to_string(r * 5 + c) + "</w:t></w:r></w:p></w:tc>";
        doc += "</w:tr>";
      }
      doc += "</w:tbl>";
    }
    doc += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  doc += "<w:sectPr/></w:body></w:document>";
  write_zip(path, {{"_rels/.rels", rels({{"officeDocument", "word/document.xml"}})}, {"word/document.xml", doc}});
}

// Keeps three things in step for slide i: the sldId entry quoting rId i, the i-th relationship,
// and the file slide i. rels() numbers from 1, which is why the loop does as well; skipping or
// reordering a slide in one list would make the ids point at the wrong file.
void make_pptx(const fs::path& path, int slides) {
  const std::string ns = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  std::string pres = "<p:presentation" + ns + "><p:sldIdLst>";
  std::vector<std::pair<std::string, std::string>> pres_rels, members;
  std::vector<std::string> slide_xml;
  // Writes the text twice, as two paragraphs, of which only the first has run properties. Each box
  // therefore contributes double the length of `t`.
  auto text_box = [](const std::string& t) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
           "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + t + "</a:t></a:r></a:p><a:p><a:r><a:t>" + t + "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  for (int i = 1; i <= slides; ++i) {
    // The format requires slide ids of at least 256, hence the offset: slide 1 gets 256 and slide
    // 200 gets 455.
    pres += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
    pres_rels.emplace_back("slide", "slides/slide" + std::to_string(i) + ".xml");
    std::string s = "<p:sld" + ns + "><p:cSld><p:spTree><p:nvGrpSpPr/><p:grpSpPr/>";
    s += text_box("第" + std::to_string(i) + "页 标题");
    for (int k = 0; k < 4; ++k) s += text_box("要点" + std::to_string(k) + "：" + PARAGRAPH);
    s += "<p:pic><p:nvPicPr/><p:blipFill/><p:spPr/></p:pic>";
    // Slides 10, 20 and so on get a 10 × 4 table, which makes 20 tables in a deck of 200.
    if (i % 10 == 0) {
      s += "<p:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>";
      for (int r = 0; r < 10; ++r) {
        s += "<a:tr>";
        for (int c = 0; c < 4; ++c) s += "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>格" + std::to_string(r * 4 + c) + "</a:t></a:r></a:p></a:txBody></a:tc>";
        s += "</a:tr>";
      }
      s += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    }
    s += "</p:spTree></p:cSld></p:sld>";
    slide_xml.push_back(std::move(s));
  }
  pres += "</p:sldIdLst></p:presentation>";
  members = {{"_rels/.rels", rels({{"officeDocument", "ppt/presentation.xml"}})},
             {"ppt/presentation.xml", pres},
             {"ppt/_rels/presentation.xml.rels", rels(pres_rels)}};
  // slide_xml counts from 0 while file names count from 1, so element 0 becomes slide1.xml.
  for (int i = 0; i < slides; ++i) members.emplace_back("ppt/slides/slide" + std::to_string(i + 1) + ".xml", slide_xml[i]);
  write_zip(path, members);
}

// A workbook of five worksheets of 900 MiB each (valid XML: white space
// inside the sheet data), a few MiB on disk: only the package limit stops it.
void make_bomb(const fs::path& path) {
  const std::string head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const std::string tail = "</sheetData></worksheet>";
  // 900 << 20 is 943,718,400 blanks. They are held in memory in full while the archive is built,
  // and such a uniform run deflates to very little.
  std::string sheet = head + std::string((std::size_t{900} << 20), ' ') + tail;
  std::string book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::vector<std::pair<std::string, std::string>> book_rels;
  for (int i = 1; i <= 5; ++i) {
    book += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
    book_rels.emplace_back("worksheet", "worksheets/sheet" + std::to_string(i) + ".xml");
  }
  book += "</sheets></workbook>";
  std::vector<std::pair<std::string, std::string>> members = {
      {"_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", book},
      {"xl/_rels/workbook.xml.rels", rels(book_rels)}};
  // Empty content marks a worksheet. The loop that adds the members swaps in `sheet` for it, so no
  // other member may be empty.
  for (int i = 1; i <= 5; ++i) members.emplace_back("xl/worksheets/sheet" + std::to_string(i) + ".xml", "");
  // All five members share one buffer.
  int error = 0;
  // write_zip is not used because its member list would need five separate copies of the 900 MiB
  // text. `sheet` and `members` must both outlive zip_close, which reads the shared buffer once
  // for each worksheet.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (z == nullptr) throw std::runtime_error("cannot create bomb");
  for (const auto& [name, content] : members) {
    const std::string& data = content.empty() ? sheet : content;
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) throw std::runtime_error("close bomb");
}

// Keeps the minimum, since interference from other processes can only lengthen a run. `f` runs
// `runs` times, so results it stores through captures are those of the last run, not necessarily
// the fastest. With no runs the starting value of 1e9 comes back.
double best_seconds(const std::function<void()>& f, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// `unzip -p` of one member into an expat parse without handlers.
std::uint64_t unzip_and_expat(const fs::path& zip, const char* member) {
  std::string command = "unzip -p '" + zip.string() + "' " + member;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen");
  // The namespace-aware parser is chosen, so the baseline includes the cost of resolving prefixes.
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  // 64 KiB per read also keeps the count well within the int that XML_Parse takes.
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe);
    total += got;
    // The empty read at end of input is passed on as the final call. Only then can expat report a
    // document that stops too early, so the loop must not end before this call.
    if (XML_Parse(parser, buffer.data(), static_cast<int>(got), got == 0) == XML_STATUS_ERROR)
      throw std::runtime_error("expat error");
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  ::pclose(pipe);
  // The count is of inflated bytes, which main() reports as the XML size.
  return total;
}

// Peak resident memory (KiB) of a fresh process that reads `path` with the
// reader named `kind` ("none" reads nothing). The child reports its own
// high-water mark, which starts afresh at exec.
long child_peak_kib(const std::string& kind, const fs::path& path) {
  // Resolves the running binary through Linux's /proc, so the child is the same build. The command
  // has exactly three arguments after the program name, which is the form main() tests for before
  // anything else.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --peak " + kind + " '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen");
  long kib = -1;
  if (std::fscanf(pipe, "%ld", &kib) != 1) kib = -1;
  // pclose stands first so that the child is reaped even when no number was read. A non-zero exit
  // status, missing output or a printed -1 all end in the exception.
  if (::pclose(pipe) != 0 || kib < 0) throw std::runtime_error("child failed");
  return kib;
}

// Scans the status file for the VmHWM line, given in KiB. If the file cannot be opened or the line
// is absent the result stays -1, which the parent treats as a failed child.
long own_peak_kib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  if (status != nullptr) std::fclose(status);
  return kib;
}

// The mark is printed after the parse result has been freed, which does no harm because a
// high-water mark does not fall. Any kind other than "xlsx" reads nothing and gives the baseline.
// An xlsx read without text exits with 1, so the parent does not report a peak for a reader that
// produced nothing.
int peak_child(const std::string& kind, const fs::path& path) {
  std::size_t text_bytes = 0;
  if (kind == "xlsx") text_bytes = varnel::parse_xlsx(path).text.size();
  std::printf("%ld\n", own_peak_kib());
  return kind == "xlsx" && text_bytes == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before everything else: a child that went on would treat its arguments as a usage
  // error instead of measuring.
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peak_child(argv[2], argv[3]);
  // An option taken for DIR would leave a folder named like it behind.
  const bool help = argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help || argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(help ? stdout : stderr,
                 "usage: readers_bench [DIR]\n"
                 "  DIR  where the generated documents are kept between runs (default bench-data/readers)\n");
    return help ? 0 : 2;
  }
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("bench-data/readers");
  fs::create_directories(dir);
  const fs::path xlsx = dir / "rows-100000.xlsx", pptx = dir / "slides-200.pptx", docx = dir / "pages-500.docx";
  // Each document is tested by name alone. After a change to a generator, delete the old file or
  // the benchmark goes on reading it.
  if (!fs::exists(xlsx)) make_workbook(xlsx, 100000);
  if (!fs::exists(pptx)) make_pptx(pptx, 200);
  if (!fs::exists(docx)) make_docx(docx, 500);

  std::printf("file sizes: xlsx %.1f MiB, pptx %.1f MiB, docx %.1f MiB\n", fs::file_size(xlsx) / 1048576.0,
              fs::file_size(pptx) / 1048576.0, fs::file_size(docx) / 1048576.0);

  ParseResult rx, rp, rd;
  double tx = best_seconds([&] { rx = varnel::parse_xlsx(xlsx); });
  double tp = best_seconds([&] { rp = varnel::parse_pptx(pptx); });
  double td = best_seconds([&] { rd = varnel::parse_docx(docx); });
  std::uint64_t sheet_bytes = 0, sst_bytes = 0;
  // The baseline covers two of the workbook's members, the sheet and the shared strings. Their
  // times are added up further down because they run one after the other.
  double tu = best_seconds([&] { sheet_bytes = unzip_and_expat(xlsx, "xl/worksheets/sheet1.xml"); });
  double ts = best_seconds([&] { sst_bytes = unzip_and_expat(xlsx, "xl/sharedStrings.xml"); });

  std::printf("parse_xlsx 100000x10: %.3f s  text %.1f MiB, %lld content chars, warnings %zu\n", tx,
              rx.text.size() / 1048576.0, static_cast<long long>(rx.content_length), rx.layout_warnings.size());
  for (const auto& w : rx.layout_warnings) std::printf("    %s\n", w.c_str());
  std::printf("  baseline unzip -p | expat: sheet %.3f s (%.1f MiB XML) + shared strings %.3f s (%.1f MiB XML) = %.3f s\n",
              tu, sheet_bytes / 1048576.0, ts, sst_bytes / 1048576.0, tu + ts);
  std::printf("parse_pptx 200 slides: %.3f s  text %.1f MiB, %lld slides, warnings:", tp, rp.text.size() / 1048576.0,
              static_cast<long long>(rp.document_scale));
  for (const auto& w : rp.layout_warnings) std::printf(" %s", w.c_str());
  std::printf("\nparse_docx 500 pages: %.3f s  text %.1f MiB, %lld content chars\n", td, rd.text.size() / 1048576.0,
              static_cast<long long>(rd.content_length));

  const fs::path bomb = dir / "bomb-4500MiB.xlsx";
  if (!fs::exists(bomb)) make_bomb(bomb);
  ParseResult rb;
  // One run is enough here, as the point is which issue is reported and how soon, not a precise
  // time.
  double tb = best_seconds([&] { rb = varnel::parse_document(bomb); }, 1);
  std::printf("zip bomb (%.1f MiB on disk, 5 x 900 MiB inflated): %s after %.2f s\n", fs::file_size(bomb) / 1048576.0,
              rb.issue.c_str(), tb);

  // The "none" child starts the same binary without reading, so subtracting its peak removes
  // start-up cost. A peak of 300 MiB over a base of 10 MiB would be shown as 290 MiB of growth.
  long base = child_peak_kib("none", xlsx);
  long peak = child_peak_kib("xlsx", xlsx);
  std::printf("peak RSS reading the workbook: %.1f MiB (process baseline %.1f MiB, growth %.1f MiB); "
              "text %.1f MiB, inflated XML %.1f MiB\n",
              peak / 1024.0, base / 1024.0, (peak - base) / 1024.0, rx.text.size() / 1048576.0,
              (sheet_bytes + sst_bytes) / 1048576.0);
  return 0;
}
