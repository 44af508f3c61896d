// Folder-scan cost on synthetic trees with Chinese names and text:
//   a. inventory-only scan against `find` on the same tree;
//   b. full scan (read, assess, plan) of a tree of text files;
//   c. sensitive detection and findings on Chinese text in memory, with a
//      breakdown per pattern.
// The page cache cannot be dropped without privileges, so every timed run is
// done twice and the second (warm) run is the figure.
//
// Usage: scan_bench [--files N] [--out DIR] [--keep] [--seed S] [--parts abc]
//                   [--full-files N] [--full-kb K] [--text-mb M]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree_generator.hpp"
#include "varnel/analyzers/findings.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/utf8.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using varnel::bench::TreeMix;
using varnel::bench::TreeOptions;
using varnel::bench::TreeSummary;

namespace {

struct Options {
  std::size_t files = 100'000;
  std::string out;
  bool keep = false;
  std::uint64_t seed = 20240601;
  std::string parts = "abc";
  std::size_t full_files = 2'000;
  std::size_t full_kb = 50;
  std::size_t text_mb = 100;
};

struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of processor time (own or children's)
};

// Adds user and system time for the whole process, including any threads, so a parallel run can
// use more processor time than wall time.
double cpu_self() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Children count only once they have ended and been waited for. std::system does wait, so the
// difference taken in time_command() includes the whole command.
double cpu_children() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor reading encloses the wall reading: it is taken first at the start and last at the
// end, since a braced list is evaluated from left to right.
Timing time_in_process(const std::function<void()>& fn) {
  const double cpu = cpu_self();
  const auto start = Clock::now();
  fn();
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_self() - cpu};
}

// The figures include starting the shell. The status is checked after the clock stops, and a
// failing command throws so that its time is never compared with a scan.
Timing time_command(const std::string& command) {
  const double cpu = cpu_children();
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const Timing timing{std::chrono::duration<double>(Clock::now() - start).count(), cpu_children() - cpu};
  if (status != 0) throw std::runtime_error("command failed: " + command);
  return timing;
}

// Inside single quotes a shell treats everything literally except the quote itself. Each quote is
// therefore closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string load_average() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "load average unknown";
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "load average %.2f, %.2f, %.2f (%ld cores)", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
  return buffer;
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Writes the tree once; a kept tree from an earlier run with the same
// settings is reused.
TreeSummary ensure_tree(const fs::path& root, const TreeOptions& options) {
  // The marker stands beside the tree, not in it, so the scan does not count it as a file.
  const fs::path done = fs::path(root.string() + ".done");
  if (fs::exists(done) && fs::exists(root)) {
    TreeSummary summary;
    if (std::FILE* f = std::fopen(done.c_str(), "r")) {
      unsigned long long values[5] = {0, 0, 0, 0, 0};
      // Five numbers in the order files, folders, bytes, text files, text bytes. The fprintf
      // further down must write them in the same order, or a reused tree would report wrong sizes.
      const int read = std::fscanf(f, "%llu %llu %llu %llu %llu", &values[0], &values[1], &values[2], &values[3],
                                   &values[4]);
      std::fclose(f);
      // A short or damaged marker is not an error. Control falls through and the tree is built
      // again.
      if (read == 5) {
        summary = {values[0], values[1], values[2], values[3], values[4]};
        std::printf("  reusing the tree at %s\n", root.c_str());
        return summary;
      }
    }
  }
  // Leftovers of an interrupted run are removed first, as they would add to the number of files
  // found.
  fs::remove_all(root);
  TreeSummary summary;
  const Timing t = time_in_process([&] { summary = varnel::bench::write_tree(root, options); });
  // Written only once the tree is complete, so if the first generation stops halfway there is no
  // marker and the next run starts over.
  if (std::FILE* f = std::fopen(done.c_str(), "w")) {
    std::fprintf(f, "%zu %zu %llu %zu %llu\n", summary.files, summary.folders,
                 static_cast<unsigned long long>(summary.bytes), summary.text_files,
                 static_cast<unsigned long long>(summary.text_bytes));
    std::fclose(f);
  }
  std::printf("  generated %zu files in %zu folders, %.1f MB (%zu text files, %.1f MB) in %.1f s\n", summary.files,
              summary.folders, mb(summary.bytes), summary.text_files, mb(summary.text_bytes), t.wall);
  return summary;
}

void print_run(const char* what, int run, const Timing& t, std::size_t files) {
  std::printf("  %-28s run %d: wall %7.3f s, cpu %7.3f s, %9.0f files/s (wall)\n", what, run, t.wall, t.cpu,
              static_cast<double>(files) / t.wall);
}

void part_inventory(const Options& options, const fs::path& out) {
  std::printf("\n[a] inventory-only scan of %zu files (mixed types)  [%s]\n", options.files, load_average().c_str());
  TreeOptions tree;
  tree.files = options.files;
  tree.seed = options.seed;
  tree.mix = TreeMix::MIXED;
  // The name carries the count and the seed, so other settings get a tree of their own. Its
  // "inventory-" prefix is also what the cleanup in main() looks for.
  const fs::path root = out / ("inventory-" + std::to_string(options.files) + "-" + std::to_string(options.seed));
  ensure_tree(root, tree);

  // Printing size and modification time makes find look up the metadata of each file instead of
  // merely listing names. The doubled backslash leaves \n for find to interpret.
  const std::string find = "find " + shell_quote(root.string()) + " -type f -printf '%s %T@\\n' > /dev/null";
  Timing scan[2], listing[2];
  std::size_t records = 0, errors = 0;
  for (int run = 0; run < 2; ++run) {
    // The result is freed outside the timed region: releasing 100,000
    // records is the caller's cost, not the scan's.
    std::optional<varnel::ScanResult> result;
    // Skipping content leaves only the inventory work, the part that can fairly be set against
    // find.
    scan[run] = time_in_process([&] { result = varnel::scan_folder(root, {.parse_content = false}); });
    records = result->records.size();
    errors = result->access_errors.size();
    // Frees the records before find starts, so that both commands run without them in memory.
    result.reset();
    print_run("scan_folder(no content)", run + 1, scan[run], records);
    listing[run] = time_command(find);
    print_run("find -printf", run + 1, listing[run], options.files);
  }
  // The ratio means something only if the scan handled the same files as find, so a different
  // count or an access error is reported next to it.
  if (records != options.files || errors != 0)
    std::printf("  WARNING: scan kept %zu records (expected %zu) with %zu access errors\n", records, options.files,
                errors);
  // Index 1 is the second run, for which the first has already filled the cache. A scan of 0.28 s
  // against 0.20 s for find gives 1.4 and meets the target.
  const double ratio = scan[1].wall / listing[1].wall;
  std::printf("  second (warm) runs, page cache not dropped:\n");
  std::printf("    scan %.3f s (%.0f files/s), find %.3f s: scan/find = %.2fx wall, %.2fx cpu  -> target <= 1.5x: %s\n",
              scan[1].wall, static_cast<double>(records) / scan[1].wall, listing[1].wall, ratio,
              scan[1].cpu / listing[1].cpu, ratio <= 1.5 ? "met" : "MISSED");
}

void part_full(const Options& options, const fs::path& out) {
  std::printf("\n[b] full scan of %zu text files x %zu KB of Chinese text  [%s]\n", options.full_files,
              options.full_kb, load_average().c_str());
  TreeOptions tree;
  tree.files = options.full_files;
  // One more than the seed of part a, while part c uses two more, so the parts draw from different
  // random sequences. The folder name contains the raised value.
  tree.seed = options.seed + 1;
  tree.mix = TreeMix::TEXT_ONLY;
  // KB means 1,024 bytes here, so the default of 50 asks for 51,200 bytes per file.
  tree.text_bytes = options.full_kb * 1024;
  const fs::path root = out / ("fulltext-" + std::to_string(options.full_files) + "x" +
                               std::to_string(options.full_kb) + "k-" + std::to_string(tree.seed));
  const TreeSummary summary = ensure_tree(root, tree);

  Timing runs[2];
  std::size_t records = 0, with_risks = 0;
  for (int run = 0; run < 2; ++run) {
    std::optional<varnel::ScanResult> result;
    runs[run] = time_in_process([&] { result = varnel::scan_folder(root); });
    records = result->records.size();
    // Reset for each run, otherwise the second run would show twice the number of records with
    // hits.
    with_risks = 0;
    // The comparison yields 0 or 1, so this counts records and not single hits.
    for (const auto& record : result->records) with_risks += record.sensitive_risk_count > 0;
    print_run("scan_folder(full)", run + 1, runs[run], records);
  }
  std::printf("  second (warm) run: %.3f s, %.0f files/s, %.1f MB/s of text (%.1f MB); %zu of %zu records "
              "with sensitive hits\n",
              runs[1].wall, static_cast<double>(records) / runs[1].wall, mb(summary.text_bytes) / runs[1].wall,
              mb(summary.text_bytes), with_risks, records);
}

// The detection patterns, for the per-pattern breakdown only.
struct NamedPattern {
  const char* name;
  varnel::text::Pattern pattern;
  const char* note;
};

std::vector<NamedPattern> detection_patterns() {
  using varnel::text::Pattern;
  std::vector<NamedPattern> patterns;
  // The look-arounds demand that no digit stands on either side, so eleven digits within a longer
  // number do not count.
  patterns.push_back({"phone", Pattern(R"((?<!\d)1[3-9]\d{9}(?!\d))"), ""});
  // Seventeen digits plus a digit or X, or else exactly fifteen digits.
  patterns.push_back({"id", Pattern(R"((?<!\d)(?:\d{17}[0-9Xx]|\d{15})(?!\d))"), "count only, no check digit"});
  // Every digit may be followed by one blank or hyphen, so sixteen digits written in groups of
  // four match as well as an unbroken row.
  patterns.push_back({"bank card", Pattern(R"((?<!\d)(?:\d[ -]?){15,19}(?!\d))"), "count only, no Luhn/context"});
  patterns.push_back({"bank card context", Pattern("银行卡号?|银行账号|银行账户|卡号|账户号码|收款账号"),
                      "whole text; detection runs it on +-18 chars per card"});
  patterns.push_back({"e-mail", Pattern(R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}(?![A-Z0-9_.-]))", Pattern::CASELESS),
                      "plain count; detection anchors at each @"});
  // Three alternatives: a labelled level after a colon, a line holding only a level and a star
  // with an optional number of years, and a line holding only a notice. MULTILINE lets ^ and $
  // match at each line, which the last two rely on.
  patterns.push_back(
      {"confidential",
       Pattern(
           R"((?:(?:文件)?密级|保密级别)\s*[:：]\s*(?:绝密|机密|秘密)|^\s*[【\[]?(?:绝密|机密|秘密)[】\]]?\s*[★☆]\s*(?:\d+年)?\s*$|^\s*(?:内部机密|仅限内部使用|仅限内部传阅|禁止外传|严禁外传)\s*$)",
           Pattern::CASELESS | Pattern::MULTILINE),
       "plain count; detection anchors per line/keyword"});
  // A pay keyword, then at most 20 characters that do not end the sentence or line, then an amount
  // with its unit. The possessive quantifiers (*+) never give digits back, which cuts down
  // backtracking when no unit follows.
  patterns.push_back(
      {"salary",
       Pattern(
           R"((?:基本工资|岗位工资|月工资|月薪|年薪|应发工资|实发工资|税前工资|税后工资|工资标准|薪资标准|薪酬标准|工资明细|薪资明细|薪酬明细)[^\n。；;]{0,20}(?:\d[\d,.]*+\s*+(?:元|万元|人民币|RMB|￥|¥)))",
           Pattern::CASELESS),
       ""});
  // The amount needs a unit after it or a currency sign before it, so both 5000元 and ￥5000 match
  // after the keyword, but a bare 5000 does not.
  patterns.push_back(
      {"contract",
       Pattern(
           R"((?:本合同(?:总)?金额|本协议(?:总)?金额|本合同总价|双方约定的合同金额)\s*(?:为|是|[:：=])\s*(?:人民币\s*)?(?:RMB\s*)?[￥¥]?\s*(?:\d[\d,.]*+\s*+(?:万元|元)|[￥¥]\s*\d[\d,.]*))",
           Pattern::CASELESS),
       ""});
  return patterns;
}

// Wall and processor rates are shown side by side, because they part when the machine is busy. An
// empty note adds neither text nor padding.
void print_throughput(const char* what, const Timing& t, std::uint64_t bytes, const char* note = "") {
  std::printf("  %-34s wall %7.3f s, cpu %7.3f s, %8.1f MB/s (wall), %8.1f MB/s (cpu)%s%s\n", what, t.wall, t.cpu,
              mb(bytes) / t.wall, mb(bytes) / t.cpu, *note ? "  " : "", note);
}

void part_detection(const Options& options) {
  std::printf("\n[c] sensitive detection and findings on %zu MB of Chinese text in memory  [%s]\n", options.text_mb,
              load_average().c_str());
  constexpr std::size_t DOCUMENT_BYTES = 50 * 1024;
  // 100 MB divided by 51,200 bytes gives 1,953 documents. The lower bound of one keeps the
  // averages below defined when --text-mb is 0.
  const std::size_t documents = std::max<std::size_t>(1, options.text_mb * 1'000'000 / DOCUMENT_BYTES);
  // One generator serves all the documents, so their texts differ from each other but repeat
  // exactly for the same seed.
  varnel::bench::Random random(options.seed + 2);
  std::vector<varnel::AnalysisInput> inputs;
  inputs.reserve(documents);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < documents; ++i) {
    varnel::AnalysisInput input;
    // The path is only a label for the analysis. Nothing is written to disk in this part.
    input.path = varnel::platform::path_from_text("/资料/销售/合同管理/销售合同_" + std::to_string(i) + ".txt");
    input.record.file_name = varnel::platform::path_text(input.path.filename());
    input.record.extension = ".txt";
    input.record.modified_at = "2023-05-17T10:24:31+08:00";
    input.parsed.status = std::string(varnel::DIRECT);
    input.parsed.text = varnel::bench::chinese_business_text(DOCUMENT_BYTES, random);
    // Common Chinese characters take three bytes in UTF-8, so a third of the bytes is a close
    // estimate of the length without a counting pass.
    input.parsed.content_length = static_cast<std::int64_t>(input.parsed.text.size() / 3);
    bytes += input.parsed.text.size();
    inputs.push_back(std::move(input));
  }
  std::printf("  %zu documents of about %zu KB, %.1f MB in all; second (warm) run of each:\n", documents,
              DOCUMENT_BYTES / 1024, mb(bytes));

  // The sinks use the results, so the measured calls cannot be dropped as dead code. They add up
  // over both runs, which is why the summary line divides them by two; `flagged` is reset in each
  // run and is not divided.
  std::int64_t sink = 0;
  double garbled_sink = 0;
  // Runs the function twice and returns only the second timing, so every function passed in must
  // tolerate being repeated.
  auto twice = [](const std::function<void()>& fn) {
    time_in_process(fn);
    return time_in_process(fn);
  };

  const Timing detect = twice([&] {
    for (const auto& input : inputs)
      for (const auto& [label, count] : varnel::detect_sensitive_risks(input.parsed.text)) sink += count;
  });
  const Timing garbled = twice([&] {
    for (const auto& input : inputs) garbled_sink += varnel::garbled_ratio(input.parsed.text);
  });
  // A fixed moment instead of the clock gives the rules the same input on every run.
  const varnel::Moment now{1'734'220'800, 8 * 3600};
  std::size_t flagged = 0;
  const Timing findings = twice([&] {
    flagged = 0;
    for (const auto& input : inputs) flagged += varnel::initial_findings(input, now).sensitive_risks.has_value();
  });
  print_throughput("detect_sensitive_risks", detect, bytes);
  print_throughput("garbled_ratio", garbled, bytes);
  print_throughput("initial_findings (all rules)", findings, bytes,
                   findings.wall > 0 && mb(bytes) / findings.wall >= 100 ? "-> target >= 100 MB/s: met"
                                                                         : "-> target >= 100 MB/s: MISSED");
  std::printf("  (%lld sensitive hits in all, %zu of %zu documents flagged, mean garbled ratio %.4f)\n",
              static_cast<long long>(sink / 2), flagged, documents, garbled_sink / 2 / static_cast<double>(documents));

  // What every text-mode Pattern call pays before and after matching.
  std::printf("  toolkit passes over the same texts (every Pattern::count pays both):\n");
  // Both counters are cleared inside the timed functions, so they hold the figures of one run.
  std::size_t valid = 0, code_points = 0;
  print_throughput("text::is_valid_utf8", twice([&] {
                     valid = 0;
                     for (const auto& input : inputs) valid += varnel::text::is_valid_utf8(input.parsed.text);
                   }),
                   bytes);
  print_throughput("text::code_point_count", twice([&] {
                     code_points = 0;
                     for (const auto& input : inputs) code_points += varnel::text::code_point_count(input.parsed.text);
                   }),
                   bytes);

  std::printf("  per pattern: Pattern::count, then the bare matching (a Matcher built outside the timing, so\n"
              "  no UTF-8 check and no code-point offsets):\n");
  double total = 0, total_bare = 0;
  for (auto& [name, pattern, note] : detection_patterns()) {
    std::size_t hits = 0, bare_hits = 0;
    // The explicit capture gives the lambda an ordinary reference, as structured bindings could
    // not be captured directly before C++20.
    const Timing t = twice([&, &pattern = pattern] {
      hits = 0;
      for (const auto& input : inputs) hits += pattern.count(input.parsed.text);
    });
    // One matcher per document, built before the clock starts. The vector belongs to this loop
    // pass, so the matchers are gone before the next pattern comes up.
    std::vector<std::unique_ptr<varnel::text::Pattern::Matcher>> matchers;
    for (const auto& input : inputs)
      matchers.push_back(std::make_unique<varnel::text::Pattern::Matcher>(pattern, input.parsed.text));
    const Timing bare = twice([&] {
      bare_hits = 0;
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::size_t size = inputs[i].parsed.text.size();
        varnel::text::Match m;
        std::size_t offset = 0;
        while (offset < size && matchers[i]->match_at(offset, m)) {
          ++bare_hits;
          // Continues behind the match, so hits do not overlap: a match from 10 to 21 resumes at
          // 21. An empty match moves one byte further, because the same offset would be matched
          // for ever.
          offset = m.end > m.start ? m.end : m.end + 1;
        }
      }
    });
    total += t.wall;
    total_bare += bare.wall;
    char label[64];
    std::snprintf(label, sizeof label, "%s (%zu hits)", name, hits);
    print_throughput(label, t, bytes, note);
    // The label is reused for the second line. Comparing the two hit counts shows whether the bare
    // loop found as much as Pattern::count.
    std::snprintf(label, sizeof label, "  bare matching (%zu hits)", bare_hits);
    print_throughput(label, bare, bytes);
  }
  std::printf("  sums: Pattern::count %.3f s, bare matching %.3f s (detect_sensitive_risks: %.3f s)\n", total,
              total_bare, detect.wall);
}

// The defaults suit a wrong command line: standard error and status 2. A request for help passes
// stdout and 0 instead.
int usage(std::FILE* to = stderr, int status = 2) {
  std::fprintf(to,
               "usage: scan_bench [--files N] [--out DIR] [--keep] [--seed S] [--parts abc]\n"
               "                  [--full-files N] [--full-kb K] [--text-mb M]\n"
               "  --files N       files in the inventory tree of part a (default 100000)\n"
               "  --out DIR       where trees are written (default /tmp/varnel-scan-bench-PID)\n"
               "  --keep          keep the trees (a later run with the same --out reuses them)\n"
               "  --parts P       any of a (inventory vs find), b (full scan), c (detection)\n"
               "  --full-files N  text files in the tree of part b (default 2000)\n"
               "  --full-kb K     size of each of them in KB (default 50)\n"
               "  --text-mb M     MB of text for part c (default 100)\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    // Takes the next argument and moves the index past it, so it may be called only after
    // has_value has been tested. Text without leading digits gives 0.
    auto number = [&] { return std::strtoull(argv[++i], nullptr, 10); };
    if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    if (arg == "--files" && has_value) options.files = number();
    else if (arg == "--out" && has_value && argv[i + 1][0] != '-') options.out = argv[++i];
    else if (arg == "--keep") options.keep = true;
    else if (arg == "--seed" && has_value) options.seed = number();
    else if (arg == "--parts" && has_value) options.parts = argv[++i];
    else if (arg == "--full-files" && has_value) options.full_files = number();
    else if (arg == "--full-kb" && has_value) options.full_kb = number();
    else if (arg == "--text-mb" && has_value) options.text_mb = number();
    else return usage();
  }
  // Remembered before the default is filled in, because the cleanup treats a folder made for this
  // process differently from one the user named.
  const bool own_out = options.out.empty();
  if (own_out) options.out = "/tmp/varnel-scan-bench-" + std::to_string(getpid());
  const fs::path out = varnel::platform::path_from_text(options.out);
  std::printf("scan_bench: trees under %s; %s\n", options.out.c_str(), load_average().c_str());
  int status = 0;
  // An exception ends the remaining parts but not the program, so the cleanup below still runs and
  // the exit status becomes 1.
  try {
    fs::create_directories(out);
    if (options.parts.find('a') != std::string::npos) part_inventory(options, out);
    if (options.parts.find('b') != std::string::npos) part_full(options, out);
    if (options.parts.find('c') != std::string::npos) part_detection(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "scan_bench: %s\n", error.what());
    status = 1;
  }
  std::printf("\nscan_bench: done; %s\n", load_average().c_str());
  if (!options.keep) {
    // The error code keeps a failed deletion from throwing here, outside the try block.
    std::error_code ec;
    // The default folder has the process id in its name and is removed whole. In a folder given
    // with --out only entries with the two tree prefixes go, so other contents stay.
    if (own_out) fs::remove_all(out, ec);
    else
      for (const auto& entry : fs::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefixes match the .done markers as well as the trees, so no marker is left claiming
        // a tree that has been deleted.
        if (name.starts_with("inventory-") || name.starts_with("fulltext-")) fs::remove_all(entry.path(), ec);
      }
  }
  return status;
}
