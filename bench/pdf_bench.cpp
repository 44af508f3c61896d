// Times the PDF reader against poppler's pdftotext on the same 200-page
// documents in one run:
//   1. a text PDF with the standard Helvetica font, written here;
//   2. the Chinese fixture (embedded CID font) repeated to 200 pages with
//      qpdf, when qpdf is installed.
// Prints the median of several runs of each and their ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/mini_pdf.hpp"
#include "varnel/parsers/readers.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 200;
constexpr int kRuns = 7;

double median_ms(const std::function<void()>& fn) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void compare(const char* label, const fs::path& pdf, const fs::path& out) {
  const varnel::ParseResult result = varnel::parse_pdf(pdf);
  std::printf("%s: %s, %lld pages, %lld content characters, %zu bytes of text, file %ju bytes\n", label,
              result.status.c_str(), static_cast<long long>(result.document_scale),
              static_cast<long long>(result.content_length), result.text.size(),
              static_cast<std::uintmax_t>(fs::file_size(pdf)));
  const std::string pdftotext = "pdftotext -q -enc UTF-8 " + quoted(pdf) + " " + quoted(out);
  if (!run(pdftotext)) {
    std::printf("  pdftotext not available; reader alone: %.1f ms\n",
                median_ms([&] { (void)varnel::parse_pdf(pdf); }));
    return;
  }
  const double reader = median_ms([&] { (void)varnel::parse_pdf(pdf); });
  const double tool = median_ms([&] { run(pdftotext); });
  std::printf("  parse_pdf %.1f ms, pdftotext %.1f ms (median of %d), ratio %.2f\n", reader, tool, kRuns,
              reader / tool);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("varnel-pdf-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // About 2,400 characters on each page, in 40 lines.
  std::vector<varnel::testing::MiniPdfPage> pages;
  for (int p = 0; p < kPages; ++p) {
    std::vector<std::string> lines;
    for (int l = 0; l < 40; ++l) {
      lines.push_back("Page " + std::to_string(p + 1) + " line " + std::to_string(l + 1) +
                      ": expense claims are filed within ten working days with receipts.");
    }
    pages.emplace_back(lines);
  }
  const fs::path latin = dir / "latin-200.pdf";
  std::ofstream(latin, std::ios::binary) << varnel::testing::make_mini_pdf(pages);
  compare("Helvetica text, 200 pages", latin, dir / "latin.txt");

  const fs::path fixture = fs::path(VARNEL_FIXTURES_DIR) / "pdf" / "cjk_cid_embedded.pdf";
  const fs::path cjk = dir / "cjk-200.pdf";
  std::string repeat;
  for (int p = 0; p < kPages; ++p) repeat += " " + quoted(fixture);
  if (run("qpdf --empty --pages" + repeat + " -- " + quoted(cjk) + " 2>/dev/null")) {
    compare("Chinese CID text, 200 pages", cjk, dir / "cjk.txt");
  } else {
    std::printf("Chinese CID text: qpdf not available, skipped\n");
  }

  fs::remove_all(dir);
  return 0;
}
