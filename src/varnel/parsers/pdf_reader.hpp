#pragma once
// The PDF reader's decision, kept apart from the PDF library so the
// scanned and failed-page thresholds can be checked from page texts alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/parsers/parse_result.hpp"

namespace varnel {

inline constexpr std::string_view ISSUE_PDF_ENCRYPTED = "文件已加密，需要提供可读取版本";
inline constexpr std::string_view ISSUE_PDF_SCANNED = "疑似扫描文件，需要先识别文字";

// "有" + n + "页文字读取异常，建议重新导出文件".
std::string pdf_failed_pages_issue(std::int64_t failed_pages);

// Fewest content characters a document of `page_count` pages needs not to
// look scanned: the larger of 20 and 10 per page.
std::int64_t pdf_scanned_threshold(std::int64_t page_count);

// One entry per page in page order: the page's extracted text, or nullopt
// when extraction failed for that page.
using PdfPageTexts = std::vector<std::optional<std::string>>;

// The result for an opened, unlocked document from its page texts.
ParseResult assess_pdf_pages(const PdfPageTexts& pages);

// The result for a document that stays locked with the empty password.
ParseResult pdf_encrypted_result();

}  // namespace varnel
