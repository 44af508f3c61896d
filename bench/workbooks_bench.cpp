// Cost of writing both workbooks for many records: building the sheet
// models, saving them with libxlsxwriter and the read-back check, with the
// process's peak memory. Records are synthetic but shaped like a real
// scan's (Chinese names and paths, joined issues on about half of them).
// They are made, not scanned: for the time of scanning as many files, see
// scan_bench (an inventory-only scan of 100,000 files takes about 2 s here).
//
// Usage: workbooks_bench [--records N] [--out DIR] [--export-only]
// --export-only: only export_workbooks, so that the peak memory printed is
// its own (the separate steps before it keep both models alive).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "varnel/models/vocabulary.hpp"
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

varnel::ScanResult synthetic_scan(int count) {
  const char* folders[] = {"人事", "销售/合同", "制度流程", "财务/报销/2024", "产品资料"};
  const char* kinds[] = {"Word 文档", "PDF", "Excel 表格", "PowerPoint 演示文稿", "文本"};
  const std::string_view statuses[] = {varnel::READY, varnel::NEEDS_WORK, varnel::NOT_READY};
  const std::string_view priorities[] = {varnel::HIGH, varnel::MEDIUM, varnel::LOW};
  varnel::ScanResult result;
  result.root = "/data/销售资料";
  result.records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    varnel::FileRecord r;
    r.file_name = "员工手册第" + std::to_string(i) + "版（修订稿）.docx";
    r.relative_path = std::string(folders[i % 5]) + "/" + r.file_name;
    r.display_type = kinds[i % 5];
    r.size_bytes = static_cast<std::uint64_t>(i) * 7919 % 50'000'000;
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2024-%02d-%02dT%02d:%02d:%02d+08:00", i % 12 + 1, i % 28 + 1,
                  i % 24, i % 60, (i * 7) % 60);
    r.modified_at = stamp;
    r.use_status = std::string(statuses[i % 3]);
    if (i % 2 == 0) {
      r.issues = "文件名称包含版本字样；存在相似版本（版本组 V" + std::to_string(i % 997) + "）";
      r.priority = std::string(priorities[i % 3]);
      r.recommendation = "确认最终版本后保留一份；删除过期版本";
    }
    r.suggested_knowledge_base = "制度流程知识库";
    result.records.push_back(std::move(r));
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 100'000;
  fs::path out = fs::temp_directory_path() / "varnel-workbooks-bench";
  bool export_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) count = std::atoi(argv[++i]);
    else if (arg == "--out" && i + 1 < argc && argv[i + 1][0] != '-') out = argv[++i];
    else if (arg == "--export-only") export_only = true;
    else {
      const bool help = arg == "--help" || arg == "-h";
      std::fprintf(help ? stdout : stderr, "usage: workbooks_bench [--records N] [--out DIR] [--export-only]\n");
      return help ? 0 : 2;
    }
  }
  const varnel::ScanResult result = synthetic_scan(count);
  std::printf("records: %d (synthetic, not scanned: see scan_bench for the scan of as many files), "
              "peak RSS after building records: %ld MB\n",
              count, peak_rss_mb());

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
  if (!std::getenv("KEEP")) fs::remove_all(out);
  return 0;
}
