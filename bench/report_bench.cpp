// Cost of rendering the HTML report for many records: the page must take
// linear time and keep the same size whatever the number of records (it
// lists at most 5 problems × 4 examples, 2 × 3 status examples and 7 plans).
//
// Usage: report_bench [--records N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "varnel/models/vocabulary.hpp"
#include "varnel/report/page.hpp"

using Clock = std::chrono::steady_clock;

namespace {

// Every field follows from the index, so equal counts give equal scans. The lists have different
// lengths (5, 6, 4 and 3), which varies the combinations from record to record.
varnel::ScanResult synthetic_scan(int count) {
  const char* folders[] = {"人事", "销售/合同", "制度流程", "财务/报销/2024", "产品资料"};
  const char* types[] = {"Word", "PDF", "Excel", "PPT（旧格式）", "文本", "开放文档"};
  // The first status is listed twice, so half the records get it and a quarter get each of the
  // others.
  const std::string_view parse[] = {varnel::DIRECT, varnel::DIRECT, varnel::SPECIAL, varnel::UNAVAILABLE};
  const std::string_view use[] = {varnel::READY, varnel::NEEDS_WORK, varnel::NOT_READY};
  const char* issues[] = {"", "内容较短；超过3年未更新", "可能包含敏感信息", "疑似扫描文件，需要先识别文字",
                          "完全重复资料（不建议重复入库）", "Excel排版较复杂（合并单元格）；文件名称或归档位置不清楚"};
  varnel::ScanResult result;
  result.root = "/data/销售资料";
  result.records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    varnel::FileRecord r;
    r.relative_path = std::string(folders[i % 5]) + "/资料" + std::to_string(i) + ".docx";
    r.display_type = types[i % 6];
    r.parse_status = std::string(parse[i % 4]);
    r.use_status = std::string(use[i % 3]);
    r.issues = issues[i % 6];
    // Lengths wrap below 20,000: record 541 gives 20,017 and so 17.
    r.content_length = (i * 37) % 20000;
    r.size_bytes = static_cast<std::uint64_t>(i) * 1000;
    // Remainders 2 and 4 match the entries of `issues` about sensitive content and duplicates, so
    // a record's fields agree with its issue text.
    if (i % 6 == 2) r.sensitive_risks = "手机号（2处）";
    // Record 4 gets group 0 and record 10 gets group 1, so each group name occurs on one record
    // only.
    if (i % 6 == 4) r.duplicate_group = "重复组" + std::to_string(i / 6);
    result.records.push_back(std::move(r));
  }
  // The number of plans stays at seven whatever the count. Only their file figures grow, and the
  // last plan carries the pending name.
  for (int i = 0; i < 7; ++i)
    result.knowledge_base_plans.push_back({i == 6 ? std::string(varnel::PENDING) : "知识库" + std::to_string(i),
                                           "说明", count / 7, "现状", "问题"});
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int records = 100000;
  for (int i = 1; i < argc; ++i) {
    // Without a following value this test fails and the option falls through to the usage message.
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::atoi(argv[++i]);
    } else {
      const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
      std::fprintf(help ? stdout : stderr,
                   "usage: report_bench [--records N]\n"
                   "  --records N  the largest of three synthetic scans rendered (default 100000)\n");
      return help ? 0 : 2;
    }
  }
  // Tenfold steps make linear growth easy to see: the time should rise about tenfold from line to
  // line while the page size hardly moves.
  for (int count : {records / 100, records / 10, records}) {
    const varnel::ScanResult result = synthetic_scan(count);
    // The clock starts after the records are built, so only rendering is timed.
    const auto start = Clock::now();
    const std::string page = varnel::report::render_report(result, "星辰科技");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%8d records: %8.3f s, page %zu bytes\n", count, seconds, page.size());
  }
  return 0;
}
