#pragma once
// The self-contained HTML health report: the whole page, and its export.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/models/iso_time.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::report {

inline constexpr std::string_view REPORT_FILE_NAME = "Varnel报告.html";

// The name of the scanned folder: the last component of root, "" for a
// file-system root.
std::string scanned_folder_name(const ScanResult& result);
// The company name when given and not empty, else the folder name, else
// "企业"; then stripped of white space at both ends.
std::string company_text(const ScanResult& result, std::optional<std::string_view> company_name);
// "2026年05月01日".
std::string date_text(const CalendarTime& local_date);
// Today's local date in that form.
std::string today_text();

// The complete page; an empty company name counts as absent.
std::string render_report(const ScanResult& result,
                          std::optional<std::string_view> company_name = std::nullopt);
// The same with the date text given, so a page can be rendered for any day.
std::string render_report_on(const ScanResult& result, std::optional<std::string_view> company_name,
                             std::string_view date);

// Writes the page as REPORT_FILE_NAME into output_folder ("~" expanded, made
// absolute with links resolved, created with its parents) and returns its
// path. The page goes to a temporary file in the same folder that is renamed
// over the old report, so a failed write never leaves a partial report; the
// failure is thrown as std::filesystem::filesystem_error with the system's
// message, and the temporary file is removed.
std::filesystem::path export_report(const ScanResult& result, const std::filesystem::path& output_folder,
                                    std::optional<std::string_view> company_name = std::nullopt);

}  // namespace varnel::report
