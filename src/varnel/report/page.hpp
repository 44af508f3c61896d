#pragma once
// The self-contained HTML health report: the whole page, and its export.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/models/iso_time.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::report {

class HtmlWriter;

inline constexpr std::string_view REPORT_FILE_NAME = "Varnel报告.html";

// The name of the scanned folder: the last component of root, "" for a
// file-system root.
std::string scanned_folder_name(const ScanResult& result);
// "2026年05月01日".
std::string date_text(const CalendarTime& local_date);
// Today's local date in that form.
std::string today_text();

// Opens a page in the report's form, up to its heading: the head titled
// `company` + `title` with the report's style sheet and then `extra_rules`,
// the body's report frame, its header, the company line and `title` as h1.
void open_report_page(HtmlWriter& html, std::string_view company, std::string_view title,
                      std::string_view extra_rules = {});
// Opens a numbered section of such a page with its heading: the section
// stays open for its content.
void section_head(HtmlWriter& html, std::string_view number, std::string_view title);

// The complete page; an empty company name counts as absent.
std::string render_report(const ScanResult& result,
                          std::optional<std::string_view> company_name = std::nullopt);
// The same with the date text given, so a page can be rendered for any day.
std::string render_report_on(const ScanResult& result, std::optional<std::string_view> company_name,
                             std::string_view date);
// The same for a company text already resolved (resolve_company_text).
std::string page_text(const ScanResult& result, std::string_view company, std::string_view date);

// Writes the page as REPORT_FILE_NAME into output_folder (as
// platform::create_output_folder leaves it) and returns its path. The page
// goes to a temporary file in the same folder that is renamed over the old
// report, so a failed write never leaves a partial report; the failure is
// thrown as std::filesystem::filesystem_error with the system's message, and
// the temporary file is removed.
std::filesystem::path export_report(const ScanResult& result, const std::filesystem::path& output_folder,
                                    std::optional<std::string_view> company_name = std::nullopt);
// The same into a folder already created, for a company text already
// resolved: how one export writes the report beside its workbooks.
std::filesystem::path write_report(const ScanResult& result, const std::filesystem::path& folder,
                                   std::string_view company);

}  // namespace varnel::report
