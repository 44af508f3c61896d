// PDF as Markdown: each page's text in poppler's reading order, as the scan
// reads it, after a `<!-- 第 N 页 -->` mark; lines that repeat at the top or
// bottom of most pages (running headers and footers, page numbers) are left
// out.
#include <map>
#include <string>
#include <vector>

#include "varnel/kb_package/markdown.hpp"
#include "varnel/parsers/pdf_reader.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::kb_package {
namespace {

// Lines looked at for running headers and footers at each end of a page.
constexpr std::size_t EDGE_LINES = 3;
// Fewer pages than this have no running lines worth finding.
constexpr std::size_t MIN_PAGES_FOR_REPEATS = 3;

std::vector<std::string> lines_of(std::string_view page) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= page.size()) {
    std::size_t end = page.find('\n', start);
    if (end == std::string_view::npos) end = page.size();
    const std::string_view line = text::strip(page.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Lines whose other characters are this few are page numbers when only
// their digits differ ("第 3 页 共 10 页", "- 3 -", "Page 3 of 10").
constexpr std::size_t PAGE_NUMBER_TEXT = 12;

// The line itself, or for a page-number line the line with each digit run
// as one "#": page 3 and page 4 of a footer are then one line, while body
// lines that differ only in a number stay apart.
std::string repeat_key(std::string_view line) {
  std::string key;
  std::size_t others = 0;
  bool digits = false;
  for (char c : line) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !digits) key += '#';
    else if (!digit && c != ' ') {
      key += c;
      others += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    digits = digit;
  }
  return others <= PAGE_NUMBER_TEXT ? key : std::string(line);
}

}  // namespace

std::string pdf_markdown(const std::filesystem::path& path) {
  hold_pdf_library();
  const std::optional<PdfPageTexts> pages = read_pdf_pages(path);
  if (!pages) fail_other(VALUE_ERROR, "encrypted document");
  std::vector<std::vector<std::string>> lines;
  for (const auto& page : *pages) lines.push_back(page ? lines_of(*page) : std::vector<std::string>{});

  // On how many pages each key stands among the edge lines.
  std::map<std::string, std::size_t> pages_with;
  for (const auto& page : lines) {
    std::map<std::string, bool> seen;
    for (std::size_t i = 0; i < page.size(); ++i)
      if (i < EDGE_LINES || i + EDGE_LINES >= page.size()) seen[repeat_key(page[i])] = true;
    for (const auto& [key, _] : seen) ++pages_with[key];
  }
  const bool find_repeats = lines.size() >= MIN_PAGES_FOR_REPEATS;
  auto running = [&](const std::string& line) {
    return find_repeats && pages_with[repeat_key(line)] * 2 > lines.size();
  };

  MarkdownWriter out;
  for (std::size_t p = 0; p < lines.size(); ++p) {
    out.block("<!-- 第 " + std::to_string(p + 1) + " 页 -->");
    std::string body;
    const auto& page = lines[p];
    for (std::size_t i = 0; i < page.size(); ++i) {
      const bool edge = i < EDGE_LINES || i + EDGE_LINES >= page.size();
      if (edge && running(page[i])) continue;
      if (!body.empty()) body += '\n';
      body += page[i];
    }
    out.block(body);
  }
  return out.take();
}

}  // namespace varnel::kb_package
