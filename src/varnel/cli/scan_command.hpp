#pragma once
// The headless scan command: argument parsing, progress display, JSON and
// the one-line summary. Kept apart from main() so tests can drive it.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "varnel/scanner/scanner.hpp"

namespace varnel::cli {

// Whole number with "," between groups of three digits.
std::string with_separators(std::int64_t value);

// Percentage of the window's progress bar for one reported phase.
int progress_percent(std::int64_t current, std::int64_t total);

// "共检查 … 份资料   ·   可直接使用 …%   ·   需要处理 … 份   ·   建议规划 … 个知识库".
std::string result_summary(const ScanResult& result);

nlohmann::ordered_json result_json(const ScanResult& result);

// Runs the command; returns the exit status.
int run_scan_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal);

}  // namespace varnel::cli
