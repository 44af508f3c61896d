#pragma once
// Writing a finished scan's three outputs into one folder.
// Threads: any thread; the result is only read.
#include <filesystem>
#include <optional>
#include <string_view>

#include "varnel/exporters/follow_up.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::exporters {

struct ExportedFiles {
  std::filesystem::path report;
  std::filesystem::path rectification;
  std::filesystem::path inventory;
  std::filesystem::path result_file;                   // 体检结果.json
  std::optional<std::filesystem::path> progress_page;  // 整改进展.html, when compared
};

// Creates `output_folder` (a leading "~" expanded, made absolute, links
// resolved) with its missing parents and removes the temporary files that
// an interrupted export of ours left there, writes the HTML report, then both
// workbooks. A failure propagates with the system's message; what was written
// before it stays in place. Then the result file and, when `follow_up`
// holds a comparison, the progress page (write_follow_up).
ExportedFiles export_scan_result(const ScanResult& result, const std::filesystem::path& output_folder,
                                 std::optional<std::string_view> company_name,
                                 const FollowUp* follow_up = nullptr);

}  // namespace varnel::exporters
