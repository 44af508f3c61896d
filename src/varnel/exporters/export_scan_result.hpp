#pragma once
// Writing a finished scan's three outputs into one folder.
// Threads: any thread; the result is only read.
#include <filesystem>
#include <optional>
#include <string_view>

#include "varnel/types/scan_result.hpp"

namespace varnel::exporters {

struct ExportedFiles {
  std::filesystem::path folder;  // as created: absolute, links resolved
  std::filesystem::path report;
  std::filesystem::path rectification;
  std::filesystem::path inventory;
};

// Creates `output_folder` (a leading "~" expanded, made absolute, links
// resolved) with its missing parents and removes the temporary files that
// an interrupted export of ours left there, writes the HTML report and both
// workbooks, the workbooks on other threads at the same time, though they
// take their names only after the report has been written. A failure
// propagates with the system's message (the report's first); what took its
// name before it stays in place.
ExportedFiles export_scan_result(const ScanResult& result, const std::filesystem::path& output_folder,
                                 std::optional<std::string_view> company_name);

}  // namespace varnel::exporters
