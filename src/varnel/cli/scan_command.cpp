#include "varnel/cli/scan_command.hpp"

#include <fstream>
#include <iostream>
#include <optional>

#include "varnel/platform/paths.hpp"

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "1.0.5"
#endif

namespace varnel::cli {
namespace {

constexpr const char* USAGE =
    "用法: varnel-scan [--company NAME] [--json FILE|-] [--inventory-only] [--quiet] FOLDER\n";

constexpr const char* HELP =
    "对一个文件夹做资料体检：盘点全部文件，读取正文，判断每份资料能否直接用于知识库，\n"
    "并给出问题、建议和知识库规划。只读取，不修改任何文件。\n"
    "\n"
    "  --company NAME     公司名称\n"
    "  --json FILE|-      把体检结果写成 JSON（- 表示标准输出）\n"
    "  --inventory-only   只盘点文件，不读取正文\n"
    "  --quiet            不显示进度\n"
    "  --help             显示本说明\n"
    "  --version          显示版本\n";

struct Options {
  std::string company;
  std::optional<std::string> json;
  bool inventory_only = false;
  bool quiet = false;
  std::string folder;
};

// Progress on standard error: one rewritten line on a terminal, one line per
// phase otherwise.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  ~ProgressDisplay() { finish(); }

  void operator()(std::string_view phase, std::int64_t current, std::int64_t total) {
    const int percent = progress_percent(current, total);
    if (terminal_) {
      constexpr int WIDTH = 30;
      const int filled = percent * WIDTH / 100;
      err_ << "\r\x1b[2K" << phase << " [" << std::string(static_cast<std::size_t>(filled), '#')
           << std::string(static_cast<std::size_t>(WIDTH - filled), '.') << "] " << percent << "%"
           << std::flush;
      drawn_ = true;
    } else if (phase != last_phase_) {
      err_ << phase << " " << percent << "%\n" << std::flush;
    }
    last_phase_ = std::string(phase);
  }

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

}  // namespace

std::string with_separators(std::int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

int progress_percent(std::int64_t current, std::int64_t total) {
  if (total == 0) return 10;
  const std::int64_t value = 5 + current * 80 / total;
  return static_cast<int>(value < 90 ? value : 90);
}

std::string result_summary(const ScanResult& result) {
  const auto total = static_cast<std::int64_t>(result.total_files());
  std::int64_t ready = 0;
  for (const auto& record : result.records) ready += record.use_status == READY;
  std::int64_t rate = 0;
  if (total > 0) {  // ready × 100 / total, halves to even
    rate = ready * 100 / total;
    const std::int64_t twice_remainder = 2 * (ready * 100 % total);
    if (twice_remainder > total || (twice_remainder == total && rate % 2 == 1)) ++rate;
  }
  std::int64_t suggested = 0;
  for (const auto& plan : result.knowledge_base_plans) suggested += plan.name != PENDING;
  return "共检查 " + with_separators(total) + " 份资料   ·   可直接使用 " + std::to_string(rate) +
         "%   ·   需要处理 " + with_separators(total - ready) + " 份   ·   建议规划 " +
         std::to_string(suggested) + " 个知识库";
}

nlohmann::ordered_json result_json(const ScanResult& result) {
  nlohmann::ordered_json json;
  json["root"] = platform::path_text(result.root);
  json["skipped_system_files"] = result.skipped_system_files;
  json["access_errors"] = result.access_errors;
  json["records"] = nlohmann::ordered_json::array();
  for (const auto& record : result.records) json["records"].push_back(record.to_dict());
  json["knowledge_base_plans"] = nlohmann::ordered_json::array();
  for (const auto& plan : result.knowledge_base_plans)
    json["knowledge_base_plans"].push_back(nlohmann::ordered_json{
        {"name", plan.name},
        {"description", plan.description},
        {"document_count", plan.document_count},
        {"current_situation", plan.current_situation},
        {"main_issue", plan.main_issue},
    });
  return json;
}

int run_scan_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal) {
  Options options;
  bool have_folder = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        err << "varnel-scan: " << name << " 需要一个值\n" << USAGE;
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      out << USAGE << "\n" << HELP;
      return 0;
    } else if (arg == "--version") {
      out << "varnel-scan " << VARNEL_VERSION << "\n";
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
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--") {
      if (i + 1 < args.size() && !have_folder && i + 2 == args.size()) {
        options.folder = args[++i];
        have_folder = true;
      } else {
        err << "varnel-scan: 需要且只需要一个文件夹\n" << USAGE;
        return 2;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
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
    if (!options.quiet)
      scan_options.progress_callback = [&display](std::string_view phase, std::int64_t current,
                                                  std::int64_t total) {
        display(phase, current, total);
      };
    const ScanResult result = scan_folder(platform::path_from_text(options.folder), scan_options);
    display.finish();

    if (options.json) {
      const std::string json = result_json(result).dump(2, ' ', false) + "\n";
      if (*options.json == "-") {
        out << json;
      } else {
        std::ofstream file(platform::path_from_text(*options.json), std::ios::binary);
        file << json;
        file.close();
        if (!file) throw std::runtime_error("无法写入 " + *options.json);
      }
    }
    out << result_summary(result) << "\n";
    return 0;
  } catch (const std::exception& error) {
    err << "体检过程中遇到问题：\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace varnel::cli
