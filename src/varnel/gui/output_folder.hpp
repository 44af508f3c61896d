#pragma once
// Where a scan's outputs go: a fresh folder beside the scanned one.
// Threads: any thread.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::gui {

// A name usable as one folder name on every desktop: blanks at both ends
// removed, < > : " / \ | ? * and control characters replaced by "_", dots
// and blanks at the end removed, at most 60 characters; "企业" when nothing
// is left.
std::string sanitize_folder_name(std::string_view value);

// "Varnel结果_<name>_<yyyymmdd_hhmmss>" in the parent of `source` (a root is
// its own parent), with "_2", "_3", … appended while the name is taken. The
// name is the company name when given and not empty, else `source`'s last
// component. The folder is not created.
std::filesystem::path build_output_folder(const std::filesystem::path& source,
                                          const std::optional<std::string>& company_name);
// The same at a given local time (for tests and for callers that fix the time).
std::filesystem::path build_output_folder(const std::filesystem::path& source,
                                          const std::optional<std::string>& company_name, std::time_t now);

}  // namespace varnel::gui
