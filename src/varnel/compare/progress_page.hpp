#pragma once
// The progress page "整改进展.html": one self-contained page, in the report's
// look, that shows what changed since the previous check-up of the folder.
// Threads: any thread; nothing is shared.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/compare/comparison.hpp"

namespace varnel::compare {

inline constexpr std::string_view PROGRESS_PAGE_FILE_NAME = "整改进展.html";

// The texts the page shows beside the comparison.
struct PageTexts {
  std::string company;         // as the report shows it
  std::string folder_name;     // the scanned folder's name
  std::string previous_date;   // "2026年05月01日"
  std::string date;            // today's, in the same form
};

// At most this many documents per list; the rest are counted.
inline constexpr std::size_t LIST_LIMIT = 50;

// "2026-05-01T09:30:00+08:00" → "2026年05月01日"; other text is kept as it is.
std::string date_of_scan_time(std::string_view iso_time);

// "上次体检 2026年05月01日：暂不能使用 12 份 → 本次 3 份".
std::string headline(const Comparison& comparison, std::string_view previous_date);

std::string render_progress_page(const Comparison& comparison, const PageTexts& texts);

// Writes the page as PROGRESS_PAGE_FILE_NAME into `folder` (which exists),
// atomically, with the platform's line ends, and returns its path. Throws
// std::filesystem::filesystem_error on failure.
std::filesystem::path export_progress_page(const Comparison& comparison, const PageTexts& texts,
                                           const std::filesystem::path& folder);

}  // namespace varnel::compare
