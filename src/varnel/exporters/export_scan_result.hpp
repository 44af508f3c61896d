#pragma once
// Writing a finished scan's outputs into one folder: the report, both
// workbooks and the result file.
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
  std::filesystem::path result_file;
};

// Creates `output_folder` (a leading "~" expanded, made absolute, links
// resolved) with its missing parents and removes the temporary files that
// an interrupted export of ours left there, then writes the HTML report,
// both workbooks and the result file (its scan time taken now) at the same
// time, each on a thread of its own. They take their names in that order,
// each only once those before it have: an output that fails leaves none of
// the later ones, so no result file. A failure propagates with the system's
// message (the earliest output's); what took its name before it stays.
ExportedFiles export_scan_result(const ScanResult& result, const std::filesystem::path& output_folder,
                                 std::optional<std::string_view> company_name);

}  // namespace varnel::exporters
