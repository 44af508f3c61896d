#pragma once
// What the window and the command line show of a scan: the percentage of
// each reported phase and the one-line summary of the finished scan.
#include <cstdint>
#include <string>
#include <string_view>

#include "varnel/types/scan_result.hpp"

namespace varnel {

// The phase after the scan, while the outputs are written, and the end of
// the whole run.
inline constexpr std::string_view PHASE_WRITING = "正在生成报告和清单";
inline constexpr int WRITING_PERCENT = 96;
inline constexpr std::string_view PHASE_DONE = "体检完成";
inline constexpr int DONE_PERCENT = 100;
// Before the message of a failure that stopped the check-up, in the window's
// error box and on the command's standard error alike.
inline constexpr std::string_view FAILURE_PREFIX = "体检过程中遇到问题：\n";

// Progress bar percentage for one phase report: 5 plus current × 80 / total,
// truncated, at most 90; 10 when total is 0.
int progress_percent(std::int64_t current, std::int64_t total);

// "共检查 … 份资料   ·   可直接使用 …%   ·   需要处理 … 份   ·   建议规划 … 个知识库".
std::string result_summary(const ScanResult& result);

}  // namespace varnel
