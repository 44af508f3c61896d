/*
 * Turns an argument list into one scan run. The loop fills an Options value and returns early with
 * 0 for help or version and 2 for bad usage, so no folder is touched until every argument has been
 * accepted. The scan then runs once, and its result feeds the optional JSON, the optional export
 * and the closing summary, in that order. Progress and error messages go to `err`. A standard
 * exception from any of those steps becomes a message and status 1.
 */
#include "varnel/cli/scan_command.hpp"

#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "varnel/cli/json_writer.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/exporters/export_scan_result.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/version.hpp"


namespace varnel::cli {
namespace {

constexpr const char* USAGE =
    "用法: varnel-scan [--company NAME] [--json FILE|-] [--inventory-only] [--jobs N] [--quiet] [-o DIR] "
    "FOLDER\n";

constexpr const char* HELP =
    "对一个文件夹做资料体检：盘点全部文件，读取正文，判断每份资料能否直接用于知识库，\n"
    "并给出问题、建议和知识库规划。只读取，不修改任何文件。\n"
    "\n"
    "  --company NAME     公司名称\n"
    "  --json FILE|-      把体检结果写成 JSON（- 表示标准输出）\n"
    "  --inventory-only   只盘点文件，不读取正文\n"
    "  --jobs N           同时读取的线程数（默认按处理器核数）\n"
    "  --quiet            不显示进度\n"
    "  -o, --output-dir DIR  把体检报告、整改清单和文档台账写入 DIR，并显示文件路径\n"
    "  --help             显示本说明\n"
    "  --version          显示版本\n";

// What the command line asked for, with defaults for what it left out. `json` and `output` are
// optional so that an absent option differs from one given an empty value.
struct Options {
  std::string company;
  std::optional<std::string> json;
  bool inventory_only = false;
  unsigned jobs = 0;  // one per core
  bool quiet = false;
  std::optional<std::string> output;
  std::string folder;
};

// Progress on standard error: one rewritten line on a terminal, one line per
// phase otherwise.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  // Covers a scan that throws: the display is destroyed before the catch block runs, so the error
  // message starts on a line of its own.
  ~ProgressDisplay() { finish(); }

  void operator()(std::string_view phase, std::int64_t current, std::int64_t total) {
    const int percent = progress_percent(current, total);
    if (terminal_) {
      constexpr int WIDTH = 30;
      // 45 percent gives 45 × 30 / 100 = 13 marks and 17 dots. progress_percent stops at 90, so at
      // most 27 cells fill and the dot count cannot drop below zero and wrap to a huge size.
      const int filled = percent * WIDTH / 100;
      // The carriage return and the erase sequence clear the old line first, so a shorter phase
      // name leaves no remains. No line feed follows, hence the explicit flush.
      err_ << "\r\x1b[2K" << phase << " [" << std::string(static_cast<std::size_t>(filled), '#')
           << std::string(static_cast<std::size_t>(WIDTH - filled), '.') << "] " << percent << "%"
           << std::flush;
      drawn_ = true;
    } else if (phase != last_phase_) {
      // Only a change of phase prints here, so a log gets the percentage of a phase's first report
      // and not one line per file.
      err_ << phase << " " << percent << "%\n" << std::flush;
    }
    last_phase_ = std::string(phase);
  }

  // May be called repeatedly: drawn_ is cleared, so the call after the scan and the one in the
  // destructor give one line feed between them, or none if nothing was drawn.
  void finish() {
    if (drawn_) err_ << "\n" << std::flush;
    drawn_ = false;
  }

 private:
  std::ostream& err_;
  bool terminal_;
  bool drawn_ = false;
  std::string last_phase_;
};

constexpr unsigned MAX_JOBS = 1024;

// A whole number from 1 to MAX_JOBS, digits only.
std::optional<unsigned> parse_jobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and accepts no sign for an unsigned type. Trailing text as in "4x"
  // leaves stop before end, and a number too large for the type sets error. 0 is refused because
  // Options uses it for the default.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > MAX_JOBS)
    return std::nullopt;
  return value;
}

// Written through a large buffer: the document arrives in many small pieces.
void write_json_file(const std::string& name, const ScanResult& result) {
  // Declared before the stream so that it is destroyed after it: the stream writes through this
  // memory until it is closed.
  std::vector<char> buffer(1 << 20);
  std::ofstream file;
  // Must come before open, since common standard libraries ignore a buffer handed over once the
  // file is open.
  file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  file.open(platform::path_from_text(name), std::ios::binary);
  if (file) write_result_json(file, result);
  // Closing flushes the last buffered bytes and records a failure in the stream, so the single
  // test below covers opening, writing and flushing.
  file.close();
  if (!file) throw std::runtime_error("无法写入 " + name);
}

}  // namespace

int run_scan_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal) {
  Options options;
  bool have_folder = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again. The value may start with a dash, as in "--json -".
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        err << "varnel-scan: " << name << " 需要一个值\n" << USAGE;
        return std::nullopt;
      }
      return args[++i];
    };
    // Arguments are handled from left to right, so help is shown only if nothing before it was
    // rejected.
    if (arg == "--help" || arg == "-h") {
      out << USAGE << "\n" << HELP;
      return 0;
    } else if (arg == "--version") {
      out << "varnel-scan " << VERSION << "\n";
      return 0;
    } else if (arg == "--company") {
      auto v = value("--company");
      if (!v) return 2;
      options.company = *v;
    } else if (arg == "--json") {
      auto v = value("--json");
      if (!v) return 2;
      options.json = *v;
    } else if (arg == "--inventory-only") {
      options.inventory_only = true;
    } else if (arg == "--jobs") {
      auto v = value("--jobs");
      if (!v) return 2;
      const auto jobs = parse_jobs(*v);
      if (!jobs) {
        err << "varnel-scan: --jobs 需要 1 到 " << MAX_JOBS << " 之间的整数，而不是 " << *v << "\n"
            << USAGE;
        return 2;
      }
      options.jobs = *jobs;
    } else if (arg == "-o" || arg == "--output-dir" || arg == "--output") {
      auto v = value(arg.c_str());
      if (!v) return 2;
      options.output = *v;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--") {
      // Exactly one argument must follow "--", and no folder may have been named before it. This
      // lets a folder name start with a dash: "-- -docs" scans "-docs".
      if (i + 1 < args.size() && !have_folder && i + 2 == args.size()) {
        options.folder = args[++i];
        have_folder = true;
      } else {
        err << "varnel-scan: 需要且只需要一个文件夹\n" << USAGE;
        return 2;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and is taken as a folder name below.
      err << "varnel-scan: 未知选项 " << arg << "\n" << USAGE;
      return 2;
    } else if (!have_folder) {
      options.folder = arg;
      have_folder = true;
    } else {
      err << "varnel-scan: 需要且只需要一个文件夹\n" << USAGE;
      return 2;
    }
  }
  if (!have_folder) {
    err << USAGE;
    return 2;
  }

  try {
    ProgressDisplay display(err, err_is_terminal);
    ScanOptions scan_options;
    scan_options.parse_content = !options.inventory_only;
    scan_options.jobs = options.jobs;
    // The callback refers to `display`, which is declared before `scan_options` and so outlives
    // it.
    if (!options.quiet)
      scan_options.progress_callback = [&display](std::string_view phase, std::int64_t current,
                                                  std::int64_t total) {
        display(phase, current, total);
      };
    const ScanResult result = scan_folder(platform::path_from_text(options.folder), scan_options);
    display.finish();

    // The JSON comes before the export: if its file cannot be written, the exception skips the
    // export and the summary.
    if (options.json) {
      if (*options.json == "-")
        write_result_json(out, result);
      else
        write_json_file(*options.json, result);
    }
    // With the JSON on standard output, nothing else may mix into it: the
    // written paths and the summary then go to standard error.
    std::ostream& lines = options.json && *options.json == "-" ? err : out;
    if (options.output) {
      const std::optional<std::string> company =
          options.company.empty() ? std::nullopt : std::optional<std::string>(options.company);
      const auto files =
          exporters::export_scan_result(result, platform::path_from_text(*options.output), company);
      lines << platform::path_text(files.report) << "\n"
            << platform::path_text(files.rectification) << "\n"
            << platform::path_text(files.inventory) << "\n";
    }
    lines << result_summary(result) << "\n";
    return 0;
  } catch (const std::exception& error) {
    err << "体检过程中遇到问题：\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace varnel::cli
