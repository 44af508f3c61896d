// Knowledge-base planning cost: plan_knowledge_bases over many documents
// with about 20 KB of text each, with the share spent on normalising the
// texts and, for comparison, per-keyword searching on a sample.
//
// Usage: planner_bench [documents, default 50000] [text KB, default 20]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/planner/planner.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time, which a busy machine disturbs less than wall time.
double cpu_seconds_since(std::clock_t start) {
  // std::clock counts the whole process, so work spread over several threads adds up and can
  // exceed the wall time.
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Office-like prose: mostly CJK words, some catalogue keywords, some ASCII
// words and numbers, full-width punctuation.
std::string make_text(std::size_t bytes, std::mt19937& random) {
  static const std::vector<std::string> words = {
      "公司", "本部门", "的",   "负责", "相关", "工作", "按照", "要求", "进行", "处理", "文件", "通知",
      "说明", "流程", "资料", "管理", "人员", "时间", "地点", "内容", "完成", "提交", "审批", "记录",
      "，",   "。",     "；",   "：",   " ",    "2024", "Q3",   "OK",   "audit", "edition", "Item"};
  static const std::vector<std::string> keywords = {
      "系统", "账号", "报销", "客户", "产品", "质量", "会议", "预算", "合同", "IT", "HR", "API", "培训"};
  // chance draws 0 to 99 and the loop takes a keyword below 2, so about 2 in 100 pieces are
  // catalogue keywords.
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1), keyword(0, keywords.size() - 1),
      chance(0, 99);
  std::string text;
  // The loop stops at the first piece that reaches the size. The longest piece has 9 bytes, so the
  // text passes the goal by at most 8, and the 16 spare bytes avoid a reallocation.
  text.reserve(bytes + 16);
  while (text.size() < bytes) text += chance(random) < 2 ? keywords[keyword(random)] : words[word(random)];
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: planner_bench [DOCUMENTS] [KB]\n"
                "  DOCUMENTS  number of synthetic documents (default 50000)\n"
                "  KB         text per document in KB (default 20)\n");
    return 0;
  }
  const std::size_t documents = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50'000;
  const std::size_t text_bytes = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20) * 1024;
  const std::vector<std::string> folders = {"人事", "销售", "财务", "产品", "生产", "合同",
                                            "运维", "其他", "行政/考勤", "项目/2024"};

  auto start = Clock::now();
  // The fixed seed gives the same texts on each run, so timings of two builds can be compared.
  std::mt19937 random(42);
  std::vector<std::string> pool;
  // Making 61 texts instead of one per document keeps the set-up short. 61 shares no factor with
  // the 10 folders or with the steps of 3 and 7 below, so a text meets changing folders and
  // statuses: text 0 returns at document 61, in the second folder.
  for (int i = 0; i < 61; ++i) pool.push_back(make_text(text_bytes, random));
  std::vector<varnel::AnalysisInput> items;
  std::vector<varnel::FileRecord> records;
  items.reserve(documents);
  records.reserve(documents);
  for (std::size_t i = 0; i < documents; ++i) {
    varnel::AnalysisInput item;
    const auto relative = folders[i % folders.size()] + "/文档" + std::to_string(i) + ".docx";
    item.path = varnel::platform::path_from_text("/data/公司资料/" + relative);
    item.record.relative_path = relative;
    item.record.file_name = "文档" + std::to_string(i) + ".docx";
    item.record.use_status = std::string(i % 3 == 0 ? varnel::NEEDS_WORK : varnel::READY);
    // Every seventh document has an issue and every third needs work, so multiples of 21 have both
    // and the planner sees each combination.
    item.record.issues = i % 7 == 0 ? "超过3年未更新" : "";
    item.parsed.status = std::string(varnel::DIRECT);
    item.parsed.text = pool[i % pool.size()];
    item.parsed.content_length =
        static_cast<std::int64_t>(varnel::text::code_point_count(item.parsed.text));
    // The record is copied before the item is moved; the other way round it would be read from a
    // moved-from object. Both vectors keep the same order, so records[i] belongs to items[i].
    records.push_back(item.record);
    items.push_back(std::move(item));
  }
  std::printf("setup: %zu documents of %zu KB text in %.2f s\n", documents, text_bytes / 1024,
              seconds_since(start));

  start = Clock::now();
  // Both clocks start after the set-up and are read before anything is printed. The speeds below
  // use processor time, so a busy machine changes them less.
  auto cpu_start = std::clock();
  const auto result = varnel::plan_knowledge_bases(items, records);
  const double plan_seconds = seconds_since(start);
  const double plan_cpu = cpu_seconds_since(cpu_start);
  std::printf("plan_knowledge_bases: %.2f s wall, %.2f s processor (%.1f us per document, %.0f MB/s of text)\n",
              plan_seconds, plan_cpu, plan_cpu * 1e6 / static_cast<double>(documents),
              static_cast<double>(documents * text_bytes) / plan_cpu / 1e6);
  for (const auto& plan : result.plans)
    std::printf("  %s: %lld, %s, %s\n", plan.name.c_str(), static_cast<long long>(plan.document_count),
                plan.current_situation.c_str(), plan.main_issue.c_str());

  // Normalising the texts alone: the floor for any keyword matching.
  cpu_start = std::clock();
  // Adding up and printing the sizes uses the results, so the compiler has no reason to drop the
  // work being timed.
  std::size_t normalized_bytes = 0;
  for (const auto& item : items)
    normalized_bytes += varnel::text::normalized(varnel::text::slice(item.parsed.text, 0, 50'000)).size();
  std::printf("normalising the texts alone: %.2f s processor (%zu bytes)\n", cpu_seconds_since(cpu_start),
              normalized_bytes);

  // Searching keyword by keyword in the normalised body, on a sample, for
  // comparison with the one-pass matcher.
  std::vector<std::string> normalized_keywords;
  // The keywords are normalised before the clock starts, so the search is charged only for the
  // bodies.
  for (const auto& category : varnel::CATEGORIES)
    for (auto keyword : category.keywords) normalized_keywords.push_back(varnel::normalize(keyword));
  const std::size_t sample = std::min<std::size_t>(documents, 2'000);
  cpu_start = std::clock();
  // Runs on through both loops below, so the number printed last mixes keyword hits with scores.
  // It is there to use the results, not as a match count.
  std::size_t hits = 0;
  for (std::size_t i = 0; i < sample; ++i) {
    // The body is normalised inside the timing because source_scores gets the raw item, so both
    // figures cover the full work per document.
    const auto body = varnel::normalize(varnel::text::slice(items[i].parsed.text, 0, 50'000));
    for (const auto& keyword : normalized_keywords)
      if (body.find(keyword) != std::string::npos) ++hits;
  }
  const double naive_seconds = cpu_seconds_since(cpu_start);
  cpu_start = std::clock();
  // Runs over the same first documents as the search above, so the two times can be compared.
  // front() needs source_scores to return at least one entry.
  for (std::size_t i = 0; i < sample; ++i) hits += varnel::source_scores(items[i]).front().second;
  const double scores_seconds = cpu_seconds_since(cpu_start);
  std::printf("processor time per document on %zu documents, normalising included: keyword-by-keyword "
              "search %.0f us, source_scores %.0f us (%zu)\n",
              sample, naive_seconds * 1e6 / static_cast<double>(sample),
              scores_seconds * 1e6 / static_cast<double>(sample), hits);
  return 0;
}
