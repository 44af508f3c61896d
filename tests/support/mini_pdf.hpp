#pragma once
// A tiny PDF writer for tests and benchmarks: pages of ASCII text lines in
// the standard Helvetica font, with a correct cross-reference table. A page
// given as nullopt is written as a broken page-tree entry (a number where a
// page object belongs), which PDF readers cannot turn into a page.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

using MiniPdfPage = std::optional<std::vector<std::string>>;

inline std::string mini_pdf_escape(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A whole file of the given objects (object i + 1 is objects[i], object 1
// the catalogue) with a correct cross-reference table.
inline std::string assemble_mini_pdf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string make_mini_pdf(const std::vector<MiniPdfPage>& pages) {
  std::vector<std::string> objects;  // object i + 1
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // page tree, filled in below
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (const auto& page : pages) {
    const std::size_t page_number = objects.size() + 1;
    kids += std::to_string(page_number) + " 0 R ";
    if (!page) {
      objects.push_back("42");
      continue;
    }
    std::string content = "BT /F1 11 Tf 14 TL 50 800 Td\n";
    for (const auto& line : *page) content += "(" + mini_pdf_escape(line) + ") Tj T*\n";
    content += "ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(page_number + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

  return assemble_mini_pdf(objects);
}

// A page holding `count` content characters, written as words of ten
// letters separated by spaces, six words to a line so that every line fits
// on the page (readers drop text outside the page).
inline std::vector<std::string> mini_pdf_page_with(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 60 == 0) {
      lines.emplace_back();
    } else if (i % 10 == 0) {
      lines.back().push_back(' ');
    }
    lines.back().push_back(static_cast<char>('a' + i % 26));
  }
  return lines;
}

}  // namespace varnel::testing
