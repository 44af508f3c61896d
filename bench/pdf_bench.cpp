// Times the PDF reader in two ways:
//   1. many short documents (the PDF fixtures, one or a few pages each), first
//      with poppler building and freeing its global tables around each
//      document (parse_pdf_unheld), then with the tables held for the process
//      as parse_pdf holds them: time per document, and documents per second on
//      one thread and on one thread per core;
//   2. against poppler's pdftotext on the same 200-page documents: a text PDF
//      with the standard Helvetica font, written here, and the Chinese fixture
//      (embedded CID font) repeated to 200 pages with qpdf, when qpdf is
//      installed. Prints the median of several runs of each and their ratio.
// Usage: pdf_bench [--short | --unheld]
//   --short   only the short-document figures
//   --unheld  only their unheld figures (nothing ever holds the tables)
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

// AES-256 documents: opening them runs the password check's deliberately slow
// key derivation, which no set-up saves and which would hide every other
// document in a total.
bool is_aes256(const fs::path& file) {
  const std::string name = file.filename().string();
  return name == "encrypted_user_password.pdf" || name == "encrypted_owner_only.pdf";
}

struct Figures {
  std::vector<double> ms_per_file;  // 1 thread
  double all_1 = 0, all_n = 0;      // docs/s over every file
  double rest_1 = 0, rest_n = 0;    // docs/s without the AES-256 files
};

Figures measure(PdfReader read, const std::vector<fs::path>& files, unsigned cores) {
  constexpr int kRounds = 20;
  Figures f;
  for (const auto& file : files) f.ms_per_file.push_back(1000.0 / docs_per_second(read, {file}, kRounds, 1));
  std::vector<fs::path> rest;
  for (const auto& file : files)
    if (!is_aes256(file)) rest.push_back(file);
  f.all_1 = docs_per_second(read, files, kRounds / 4, 1);
  f.all_n = docs_per_second(read, files, kRounds / 4, cores);
  f.rest_1 = docs_per_second(read, rest, kRounds, 1);
  f.rest_n = docs_per_second(read, rest, kRounds, cores);
  return f;
}

void short_documents(bool held_too) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VARNEL_FIXTURES_DIR) / "pdf"))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  // Unheld first: once anything holds poppler's tables in this process they
  // stay, and every later document would be read warm.
  const Figures built = measure(&varnel::parse_pdf_unheld, files, cores);
  Figures held;
  if (held_too) {
    if (!varnel::hold_pdf_library()) std::printf("(the hold failed: the held figures are not held)\n");
    held = measure(&varnel::parse_pdf, files, cores);
  }

  std::printf("Short PDFs: ms per document on 1 thread (median of %d runs); \"built\": poppler's tables\n"
              "built and freed around each document, \"held\": kept for the process as parse_pdf does\n",
              kRuns);
  std::printf("  %-30s %8s %8s %8s\n", "file", "built", "held", "ratio");
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::printf("  %-30s %8.2f", files[i].filename().c_str(), built.ms_per_file[i]);
    if (held_too) std::printf(" %8.2f %7.1fx", held.ms_per_file[i], built.ms_per_file[i] / held.ms_per_file[i]);
    std::printf("%s\n", is_aes256(files[i]) ? "  (AES-256 password check)" : "");
  }
  const auto row = [&](const char* label, double b1, double bn, double h1, double hn) {
    std::printf("  %-44s built %7.1f / %7.1f", label, b1, bn);
    if (held_too) std::printf("   held %7.1f / %7.1f   (%.2fx / %.2fx)", h1, hn, h1 / b1, hn / bn);
    std::printf("\n");
  };
  std::printf("Documents per second on 1 / %u threads:\n", cores);
  row("all fixtures", built.all_1, built.all_n, held.all_1, held.all_n);
  row("without the two AES-256 fixtures", built.rest_1, built.rest_n, held.rest_1, held.rest_n);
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
