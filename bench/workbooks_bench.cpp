// Cost of writing both workbooks for many records: building the sheet
// models, saving them with libxlsxwriter and the read-back check, with the
// process's peak memory. The records are those of a real scan, repeated: a
// generated office tree (make_tree --mix office, 2,000 files), or the folder
// given, is scanned once and its records are copied, each batch under a
// folder of its own, until there are as many as asked. So the rows carry
// what users' rows carry (issues and recommendations on nearly all of them,
// the real mix of statuses and text lengths), not a lighter job.
//
// Usage: workbooks_bench [--records N] [--sample FOLDER] [--out DIR] [--export-only] [--all-outputs]
// --export-only: only export_workbooks, so that the peak memory printed is
// its own (the separate steps before it keep both models alive).
// --all-outputs: then every output of an export as well: report, workbooks
// and result file.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tree_generator.hpp"
#include "varnel/exporters/export_scan_result.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/workbooks/workbooks.hpp"
#include "varnel/workbooks/xlsx_writer.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of this process: on a shared machine the wall clock also
// counts other people's work.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The sample's scan with its records repeated up to `count`: copy k > 0 of
// a record lies under "批次k/".
varnel::ScanResult repeated_scan(const fs::path& sample, int count) {
  varnel::ScanResult result = varnel::scan_folder(sample, {.parse_content = true});
  const std::vector<varnel::FileRecord> base = std::move(result.records);
  if (base.empty()) throw std::runtime_error("the sample folder holds no files");
  result.records.clear();
  result.records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    varnel::FileRecord r = base[static_cast<std::size_t>(i) % base.size()];
    if (const auto batch = static_cast<std::size_t>(i) / base.size(); batch > 0)
      r.relative_path = "批次" + std::to_string(batch) + "/" + r.relative_path;
    result.records.push_back(std::move(r));
  }
  return result;
}

void print_shape(const varnel::ScanResult& result) {
  std::size_t with_issues = 0, ready = 0, not_ready = 0;
  for (const auto& r : result.records) {
    with_issues += !r.issues.empty();
    ready += r.use_status == varnel::READY;
    not_ready += r.use_status == varnel::NOT_READY;
  }
  const double n = static_cast<double>(std::max<std::size_t>(result.records.size(), 1));
  std::printf("shape: issues on %.1f %%, %s %.1f %%, %s %.1f %%\n", 100.0 * with_issues / n,
              std::string(varnel::READY).c_str(), 100.0 * ready / n, std::string(varnel::NOT_READY).c_str(),
              100.0 * not_ready / n);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 100'000;
  fs::path out = fs::temp_directory_path() / "varnel-workbooks-bench";
  fs::path sample;
  bool export_only = false;
  bool all_outputs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) count = std::atoi(argv[++i]);
    else if (arg == "--out" && i + 1 < argc && argv[i + 1][0] != '-') out = argv[++i];
    else if (arg == "--sample" && i + 1 < argc && argv[i + 1][0] != '-') sample = argv[++i];
    else if (arg == "--export-only") export_only = true;
    else if (arg == "--all-outputs") all_outputs = true;
    else {
      const bool help = arg == "--help" || arg == "-h";
      std::fprintf(help ? stdout : stderr,
                   "usage: workbooks_bench [--records N] [--sample FOLDER] [--out DIR] [--export-only] [--all-outputs]\n");
      return help ? 0 : 2;
    }
  }
  const fs::path generated = out / "sample";
  if (sample.empty()) {
    fs::remove_all(generated);
    varnel::bench::TreeOptions options;
    options.files = 2000;
    options.mix = varnel::bench::TreeMix::OFFICE;
    varnel::bench::write_tree(generated, options);
    sample = generated;
  }
  const varnel::ScanResult result = repeated_scan(sample, count);
  fs::remove_all(generated);
  std::printf("records: %d (a scan of %s repeated), peak RSS after building records: %ld MB\n", count,
              sample.string().c_str(), peak_rss_mb());
  print_shape(result);

  auto start = Clock::now();
  double cpu = cpu_seconds();
  if (!export_only) {
    const auto rect = varnel::workbooks::create_rectification_workbook(result, "销售资料");
    const auto inv = varnel::workbooks::create_inventory_workbook(result, "销售资料");
    std::printf("build both models:   %.2f s, cpu %.2f s (peak RSS %ld MB)\n", seconds_since(start), cpu_seconds() - cpu,
                peak_rss_mb());
    cpu = cpu_seconds();
    fs::create_directories(out);
    start = Clock::now();
    varnel::workbooks::save_workbook(rect, out / "rect.xlsx");
    std::printf("save rectification: %.2f s, cpu %.2f s (peak RSS %ld MB)\n", seconds_since(start), cpu_seconds() - cpu,
                peak_rss_mb());
    cpu = cpu_seconds();
    start = Clock::now();
    varnel::workbooks::save_workbook(inv, out / "inv.xlsx");
    std::printf("save inventory:     %.2f s, cpu %.2f s (peak RSS %ld MB)\n", seconds_since(start), cpu_seconds() - cpu,
                peak_rss_mb());
  }

  start = Clock::now();
  cpu = cpu_seconds();
  const auto [a, b] = varnel::workbooks::export_workbooks(result, out, std::nullopt);
  std::printf("export_workbooks (build, save, read back): %.2f s, cpu %.2f s, peak RSS %ld MB\n",
              seconds_since(start), cpu_seconds() - cpu, peak_rss_mb());
  std::printf("sizes: %.1f MB, %.1f MB\n", fs::file_size(a) / 1048576.0, fs::file_size(b) / 1048576.0);
  if (all_outputs) {
    // What an export with -o writes: the report, both workbooks and the
    // result file, side by side.
    const fs::path folder = out / "outputs";
    start = Clock::now();
    cpu = cpu_seconds();
    varnel::exporters::export_scan_result(result, folder, std::nullopt);
    std::printf("export_scan_result (report, both workbooks, result file): %.2f s, cpu %.2f s, peak RSS %ld MB\n",
                seconds_since(start), cpu_seconds() - cpu, peak_rss_mb());
  }
  if (!std::getenv("KEEP")) fs::remove_all(out);
  return 0;
}
