#include "varnel/cli/scan_command.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <variant>

#include "varnel/cli/scan_help.hpp"
#include "varnel/format/numbers.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/checkup/check_up.hpp"
#include "varnel/checkup/output_folder.hpp"
#include "varnel/kb_package/package_writer.hpp"
#include "varnel/compare/comparison_json.hpp"
#include "varnel/compare/progress_page.hpp"
#include "varnel/results/json_writer.hpp"
#include "varnel/text/utf8.hpp"
#include "varnel/version.hpp"

namespace varnel::cli {
namespace {

const std::string USAGE = usage_text(SCAN_HELP);

// Each line of the scan's access errors on standard error begins with this.
constexpr const char* ACCESS_ERROR_PREFIX = "无法访问：";

struct Options {
  std::string company;
  std::optional<std::string> json;
  bool inventory_only = false;
  unsigned jobs = 0;  // one per core
  bool quiet = false;
  std::optional<std::string> output;
  std::optional<std::string> compare;
  bool full_read = false;
  bool kb_package = false;
  std::optional<std::size_t> chunk_size;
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
    show(phase, progress_percent(current, total));
  }

  void show(std::string_view phase, int percent) {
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

// A whole number from `low` to `high`, digits only.
std::optional<std::size_t> parse_whole_number(const std::string& text, std::size_t low, std::size_t high) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// Why the value of `option` is not taken: it must be a whole number from `low` to `high`.
std::string not_in_range(std::string_view option, std::size_t low, std::size_t high, const std::string& given) {
  return std::string(option) + " 需要 " + std::to_string(low) + " 到 " + std::to_string(high) + " 之间的整数，而不是 " +
         given;
}

// What could not be written is named after this.
const std::string CANNOT_WRITE = "无法写入 ";
// Said when the arguments name no folder or more than one.
const std::string ONE_FOLDER = "需要且只需要一个文件夹";

// The command's own failures: the Chinese account first, then the system's
// message in brackets.
std::string with_system_message(const std::string& text, const std::error_code& code) {
  return text + "（" + code.message() + "）";
}

std::error_code last_system_error() { return std::error_code(errno, std::generic_category()); }

// The root is listed once before the scan: a folder that cannot be listed
// would otherwise give an empty result that looks like success.
void check_root_listable(const std::string& folder) {
  const std::filesystem::path root = resolve_scan_root(platform::path_from_text(folder));
  std::error_code error;
  std::filesystem::directory_iterator listing(root, error);
  if (error)
    throw std::runtime_error(with_system_message("无法读取待体检文件夹：" + platform::path_text(root), error));
}

// The output folder exists (created now, as the export would) and takes a
// new file, so that a bad destination fails before a long scan rather than
// after it.
void prepare_output_folder(const std::string& name) {
  std::error_code error;
  const std::filesystem::path folder =
      platform::resolved_path(platform::expand_user(platform::path_from_text(name)), error);
  if (!error) {
    const auto status = std::filesystem::status(folder, error);
    error.clear();
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
      error = std::make_error_code(std::errc::not_a_directory);
    else
      std::filesystem::create_directories(folder, error);
  }
  if (error) throw std::runtime_error(with_system_message(std::string(checkup::OUTPUT_FOLDER_REFUSED) + name, error));
  // A probe file that is removed at once; its name cannot meet an output.
  const std::filesystem::path probe = folder / ".varnel-write-check";
  errno = 0;
  std::ofstream file(probe, std::ios::binary);
  if (!file) throw std::runtime_error(with_system_message("无法写入输出文件夹：" + name, last_system_error()));
  file.close();
  std::filesystem::remove(probe, error);
}

// The JSON file can be opened for writing; an existing one keeps its
// contents until the scan has finished, a new one is removed again.
void check_json_target(const std::string& name) {
  const std::filesystem::path path = platform::path_from_text(name);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status))
    throw std::runtime_error(
        with_system_message(CANNOT_WRITE + name, std::make_error_code(std::errc::is_a_directory)));
  const bool existed = std::filesystem::exists(status);
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) throw std::runtime_error(with_system_message(CANNOT_WRITE + name, last_system_error()));
  file.close();
  if (!existed) std::filesystem::remove(path, error);
}

// A new or regular file is written under a temporary name and moved over
// the old one at the end, so a full disk or a kill never leaves a torn JSON
// under its name; anything else named (a device, a pipe) is written as it is.
void write_json_file(const std::string& name, const ScanResult& result, const results::ExtraMembers& extra) {
  const std::filesystem::path path = platform::path_from_text(name);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
    try {
      platform::stream_file_replacing(
          path, [&](std::ostream& out) { results::write_result_json(out, result, extra); }, CANNOT_WRITE + name);
    } catch (const std::filesystem::filesystem_error& failure) {
      throw std::runtime_error(with_system_message(CANNOT_WRITE + name, failure.code()));
    }
    return;
  }
  std::vector<char> buffer(1 << 20);
  std::ofstream file;
  file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  errno = 0;
  file.open(path, std::ios::binary);
  if (file) results::write_result_json(file, result, extra);
  file.close();
  if (!file) {
    const std::error_code failure = last_system_error();
    throw std::runtime_error(failure ? with_system_message(CANNOT_WRITE + name, failure) : CANNOT_WRITE + name);
  }
}

// The summary of a scan that only took stock: nothing was read or judged,
// so the shares of the full summary would all be wrong.
std::string inventory_summary(const ScanResult& result) {
  return "共盘点 " + with_separators(static_cast<std::int64_t>(result.total_files())) +
         " 份资料   ·   只盘点，未读取正文";
}

// Long options that take a value also take it as --name=value.
constexpr std::array<std::string_view, 7> VALUE_OPTIONS = {"--company", "--json", "--jobs", "--output-dir",
                                                           "--output", "--compare", "--chunk-size"};

// The arguments as given, with --name=value taken apart.
std::vector<std::string> split_values(const std::vector<std::string>& given) {
  std::vector<std::string> args;
  for (const std::string& arg : given) {
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    if (equals != std::string::npos && arg.starts_with("--") &&
        std::find(VALUE_OPTIONS.begin(), VALUE_OPTIONS.end(), name) != VALUE_OPTIONS.end()) {
      args.emplace_back(name);
      args.push_back(arg.substr(equals + 1));
    } else {
      args.push_back(arg);
    }
  }
  return args;
}

int usage_error(std::ostream& err, const std::string& message) {
  err << "varnel-scan: " << text::escape_controls(message) << "\n" << USAGE;
  return 2;
}

// The options, or the exit status when the command ends here (help,
// version, a usage error).
std::variant<Options, int> parse_arguments(const std::vector<std::string>& given, std::ostream& out,
                                           std::ostream& err) {
  const std::vector<std::string> args = split_values(given);
  Options options;
  bool have_folder = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        usage_error(err, name + " 需要一个值");
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      out << help_text(SCAN_HELP);
      return 0;
    } else if (arg == "--version") {
      out << "varnel-scan " << VERSION << "\n";
      return 0;
    } else if (arg == "--company") {
      auto v = value(arg);
      if (!v) return 2;
      options.company = *v;
    } else if (arg == "--json") {
      auto v = value(arg);
      if (!v) return 2;
      if (v->empty()) return usage_error(err, "--json 需要一个文件名或 -");
      options.json = *v;
    } else if (arg == "--compare") {
      auto v = value(arg);
      if (!v) return 2;
      if (v->empty()) return usage_error(err, "--compare 需要上次的体检结果文件或输出文件夹");
      options.compare = *v;
    } else if (arg == "--full") {
      options.full_read = true;
    } else if (arg == "--inventory-only") {
      options.inventory_only = true;
    } else if (arg == "--jobs") {
      auto v = value(arg);
      if (!v) return 2;
      const auto jobs = parse_whole_number(*v, 1, MAX_JOBS);
      if (!jobs) return usage_error(err, not_in_range(arg, 1, MAX_JOBS, *v));
      options.jobs = static_cast<unsigned>(*jobs);
    } else if (arg == "-o" || arg == "--output-dir" || arg == "--output") {
      auto v = value(arg);
      if (!v) return 2;
      if (v->empty()) return usage_error(err, arg + " 需要一个文件夹名");
      options.output = *v;
    } else if (arg == "--kb-package") {
      options.kb_package = true;
    } else if (arg == "--chunk-size") {
      auto v = value(arg);
      if (!v) return 2;
      const auto size = parse_whole_number(*v, kb_package::MIN_CHUNK_SIZE, kb_package::MAX_CHUNK_SIZE);
      if (!size)
        return usage_error(err, not_in_range(arg, kb_package::MIN_CHUNK_SIZE, kb_package::MAX_CHUNK_SIZE, *v));
      options.chunk_size = *size;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--") {
      if (i + 1 < args.size() && !have_folder && i + 2 == args.size()) {
        options.folder = args[++i];
        have_folder = true;
      } else {
        return usage_error(err, ONE_FOLDER);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error(err, "未知选项 " + arg);
    } else if (!have_folder) {
      options.folder = arg;
      have_folder = true;
    } else {
      return usage_error(err, ONE_FOLDER);
    }
  }
  if (!have_folder) {
    err << USAGE;
    return 2;
  }
  // An inventory reads no content and judges nothing: a report of it would
  // contradict itself.
  if (options.inventory_only && options.output)
    return usage_error(err, "--inventory-only 只盘点文件，不能与 -o 一起使用（只要盘点结果，请用 --json）");
  if (options.inventory_only && options.compare)
    return usage_error(err, "--inventory-only 不判断能否使用，不能与 --compare 一起使用");
  if (options.kb_package && !options.output)
    return usage_error(err, "--kb-package 把入库包写在输出文件夹里，需要与 -o 一起使用");
  if (options.chunk_size && !options.kb_package)
    return usage_error(err, "--chunk-size 只用于 --kb-package");
  // Every path takes a leading "~", also where the shell left it (--json=~/r.json).
  for (std::optional<std::string>* path : {&options.json, &options.compare, &options.output})
    if (*path && **path != "-") **path = platform::path_text(platform::expand_user(platform::path_from_text(**path)));
  return options;
}

bool json_to_standard_output(const Options& options) { return options.json && *options.json == "-"; }

// What can fail before a long scan does: the folder, the output folder, the
// JSON file.
void validate(const Options& options) {
  check_root_listable(options.folder);
  if (options.output) prepare_output_folder(*options.output);
  if (options.json && !json_to_standard_output(options)) check_json_target(*options.json);
}

checkup::CheckUpOptions check_up_options(const Options& options) {
  checkup::CheckUpOptions check;
  check.parse_content = !options.inventory_only;
  check.jobs = options.jobs;
  if (!options.company.empty()) check.company_name = options.company;
  if (options.output) {
    check.output = checkup::Place::NAMED;
    check.output_folder = platform::path_from_text(*options.output);
  }
  check.full_read = options.full_read;
  if (options.compare) {
    check.previous = checkup::Place::NAMED;
    check.previous_result = platform::path_from_text(*options.compare);
  }
  return check;
}

// The JSON, the paths written, the access errors and the summary.
void print(const Options& options, const checkup::CheckUp& done, const std::optional<kb_package::PackageSummary>& package,
           std::ostream& out, std::ostream& err) {
  const ScanResult& result = *done.result;
  results::ExtraMembers comparison;
  if (done.follow_up.comparison)
    comparison.trailing = {{"comparison", compare::comparison_json(*done.follow_up.comparison,
                                                                    done.follow_up.previous_scanned_at)}};
  if (options.json) {
    if (json_to_standard_output(options))
      results::write_result_json(out, result, comparison);
    else
      write_json_file(*options.json, result, comparison);
  }
  for (const std::string& line : result.access_errors)
    err << ACCESS_ERROR_PREFIX << text::escape_controls(line) << "\n";

  // With the JSON on standard output, nothing else may mix into it: the
  // written paths and the summary then go to standard error.
  std::ostream& lines = json_to_standard_output(options) ? err : out;
  const auto print_path = [&lines](const std::filesystem::path& path) {
    lines << text::escape_controls(platform::path_text(path)) << "\n";
  };
  if (done.files)
    for (const auto* path : {&done.files->report, &done.files->rectification, &done.files->inventory})
      print_path(*path);
  if (done.follow_up.result_file) print_path(*done.follow_up.result_file);
  if (done.follow_up.progress_page) print_path(*done.follow_up.progress_page);
  if (package) print_path(package->folder);
  if (done.follow_up.comparison)
    err << compare::headline(*done.follow_up.comparison, compare::date_of_scan_time(done.follow_up.previous_scanned_at))
        << "\n";
  lines << (options.inventory_only ? inventory_summary(result) : result_summary(result)) << "\n";
}

}  // namespace

int run_scan_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err,
                     bool err_is_terminal) {
  std::variant<Options, int> parsed = parse_arguments(given, out, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Options& options = std::get<Options>(parsed);
  try {
    validate(options);
    ProgressDisplay display(err, err_is_terminal);
    checkup::CheckUpProgress progress;
    if (!options.quiet) {
      progress.scan = [&display](std::string_view phase, std::int64_t current, std::int64_t total) {
        display(phase, current, total);
      };
      progress.phase = [&display](std::string_view phase, int percent) { display.show(phase, percent); };
    }
    progress.refused = [&err](const std::string& reason) {
      err << text::escape_controls(checkup::refusal_line(reason)) << "\n";
    };
    checkup::CheckUp done;
    try {
      done = checkup::check_up(platform::path_from_text(options.folder), check_up_options(options), progress);
    } catch (const checkup::ExportFailed& error) {
      const std::string target = error.path().empty() ? *options.output : platform::path_text(error.path());
      throw std::runtime_error(with_system_message(CANNOT_WRITE + target, error.code()));
    }
    std::optional<kb_package::PackageSummary> package;
    if (options.kb_package && done.files) {
      kb_package::PackageOptions package_options;
      package_options.jobs = options.jobs;
      package_options.chunk_size = options.chunk_size.value_or(kb_package::DEFAULT_CHUNK_SIZE);
      if (!options.quiet) {
        display.show(kb_package::PHASE_PACKAGE, 0);
        package_options.progress = [&display](std::int64_t written, std::int64_t total) {
          display(kb_package::PHASE_PACKAGE, written, total);
        };
      }
      try {
        package = kb_package::write_kb_package(*done.result, done.files->report.parent_path(), package_options);
      } catch (const std::filesystem::filesystem_error& error) {
        throw std::runtime_error(with_system_message(CANNOT_WRITE + platform::path_text(error.path1()), error.code()));
      }
    }
    if (!options.quiet) display.show(PHASE_DONE, DONE_PERCENT);
    display.finish();
    print(options, done, package, out, err);
    return 0;
  } catch (const std::exception& error) {
    err << FAILURE_PREFIX << text::escape_controls(error.what()) << "\n";
    return 1;
  }
}

}  // namespace varnel::cli
