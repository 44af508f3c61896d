#pragma once
// Small but real office documents for the benchmark trees: what the readers
// parse on a company share, made from given Chinese text. Packages are
// written with libzip, PDFs by hand (Chinese text in a standard CID font that
// PDF readers map with their own CMaps, as ReportLab writes it).
#include <filesystem>
#include <string>
#include <vector>

namespace varnel::bench {

// One paragraph per line of `text`, the first as the title.
void write_docx(const std::filesystem::path& path, const std::string& text);
// A table of rows (the first is the header); cells that read as plain
// numbers are written as numbers, the rest as shared strings.
void write_xlsx(const std::filesystem::path& path, const std::vector<std::vector<std::string>>& rows);
// A slide per `lines_per_slide` lines of `text`, each with a title.
void write_pptx(const std::filesystem::path& path, const std::string& text, std::size_t lines_per_slide = 6);
// Pages of Chinese text lines (UniGB-UCS2-H, STSong-Light, not embedded).
std::string chinese_pdf(const std::string& text);

}  // namespace varnel::bench
