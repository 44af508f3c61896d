// Times the PDF reader in two ways:
//   1. many short documents (the PDF fixtures, one or a few pages each) in
//      documents per second, first with poppler building and freeing its
//      global tables around each document (parse_pdf_unheld), then with the
//      tables held for the process as parse_pdf holds them; on one thread and
//      on one thread per core;
//   2. against poppler's pdftotext on the same 200-page documents: a text PDF
//      with the standard Helvetica font, written here, and the Chinese fixture
//      (embedded CID font) repeated to 200 pages with qpdf, when qpdf is
//      installed. Prints the median of several runs of each and their ratio.
// Usage: pdf_bench [--short | --unheld]
//   --short   only part 1
//   --unheld  only the unheld figures of part 1 (nothing ever holds the tables)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/mini_pdf.hpp"
#include "varnel/parsers/pdf_reader.hpp"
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

using PdfReader = varnel::ParseResult (*)(const fs::path&);

// Documents per second over `rounds` passes through `files` on each of
// `threads` threads; the median of kRuns timings.
double docs_per_second(PdfReader read, const std::vector<fs::path>& files, int rounds, unsigned threads) {
  const auto pass = [&] {
    for (int r = 0; r < rounds; ++r)
      for (const auto& file : files) (void)read(file);
  };
  const double ms = median_ms([&] {
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(pass);
    pass();
    for (auto& worker : workers) worker.join();
  });
  return static_cast<double>(files.size()) * rounds * threads / (ms / 1000.0);
}

void short_documents(bool held_too) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VARNEL_FIXTURES_DIR) / "pdf"))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::uintmax_t bytes = 0;
  for (const auto& file : files) bytes += fs::file_size(file);
  constexpr int kRounds = 20;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("Short PDFs: %zu fixtures, %ju bytes in all, %d passes per run, median of %d runs\n",
              files.size(), bytes, kRounds, kRuns);

  // Unheld first: once anything holds poppler's tables in this process they
  // stay, and every later document would be read warm.
  const double cold1 = docs_per_second(&varnel::parse_pdf_unheld, files, kRounds, 1);
  const double coldn = docs_per_second(&varnel::parse_pdf_unheld, files, kRounds, cores);
  std::printf("  tables built per document: %7.1f docs/s on 1 thread, %7.1f docs/s on %u threads\n", cold1,
              coldn, cores);
  if (!held_too) return;

  if (!varnel::hold_pdf_library()) std::printf("  (the hold failed: the figures below are not held)\n");
  const double warm1 = docs_per_second(&varnel::parse_pdf, files, kRounds, 1);
  const double warmn = docs_per_second(&varnel::parse_pdf, files, kRounds, cores);
  std::printf("  tables held (parse_pdf):   %7.1f docs/s on 1 thread, %7.1f docs/s on %u threads\n", warm1,
              warmn, cores);
  std::printf("  held / per document:       %7.2fx on 1 thread, %7.2fx on %u threads\n", warm1 / cold1,
              warmn / coldn, cores);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--help" || (!option.empty() && option != "--short" && option != "--unheld")) {
    std::printf("usage: pdf_bench [--short | --unheld]\n"
                "  --short   only the short-document figures\n"
                "  --unheld  only the short-document figures without the held poppler tables\n");
    return option == "--help" ? 0 : 2;
  }
  short_documents(option != "--unheld");
  if (!option.empty()) return 0;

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
