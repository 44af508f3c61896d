#pragma once
// The PDF reader's decision, kept apart from the PDF library so the
// scanned and failed-page thresholds can be checked from page texts alone,
// and the reader's process-wide poppler set-up.
//
// Threads: parse_pdf may run on any number of threads at once, each reading
// its own file into a poppler document of its own. The process-wide poppler
// state it needs (message hook, shared colour profiles, global tables) is
// settled once, by the first caller, before any document is read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/models/issue_texts.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel {

// The encrypted, scanned and failed-page issue texts (ISSUE_PDF_ENCRYPTED,
// ISSUE_PDF_SCANNED, pdf_failed_pages_issue) live in the issue-text catalogue.

// Fewest content characters a document of `page_count` pages needs not to
// look scanned: the larger of 20 and 10 per page.
std::int64_t pdf_scanned_threshold(std::int64_t page_count);

// One entry per page in page order: the page's extracted text, or nullopt
// when extraction failed for that page.
using PdfPageTexts = std::vector<std::optional<std::string>>;

// The text of each page in reading order, as parse_pdf reads them; nullopt
// when the document stays locked with the empty password. Fails as
// parse_pdf fails to open a document.
std::optional<PdfPageTexts> read_pdf_pages(const std::filesystem::path& path);
// The same from a PDF file's bytes.
std::optional<PdfPageTexts> read_pdf_page_texts(const std::string& data);

// The result for an opened, unlocked document from its page texts.
ParseResult assess_pdf_pages(const PdfPageTexts& pages);

// Page text as poppler hands it out (UTF-16 units) in UTF-8. Each lone
// surrogate becomes U+FFFD and the text after it is kept: a damaged font
// that maps a glyph to half a surrogate pair must not cut the page short.
// Lines end in a line feed alone: poppler ends them with "\r\n" on Windows,
// and the same document must give the same text on every system.
std::string pdf_text_to_utf8(std::u16string_view units);

// The result for a document that stays locked with the empty password.
ParseResult pdf_encrypted_result();

// Builds poppler's global tables once and keeps them for the rest of the
// process (poppler otherwise builds and frees them around every document
// read while no other is open). parse_pdf calls it; calling it before worker
// threads start keeps that cost out of the first document. True when the
// tables are held.
bool hold_pdf_library();

// parse_pdf without the hold (the rest of the once-only set-up is made):
// unless something else holds the tables, poppler builds and frees them
// around this one document. Only for measuring what the hold saves.
ParseResult parse_pdf_unheld(const std::filesystem::path& path);
// The reading of a PDF file's bytes, without the hold.
ParseResult read_pdf_data(const std::string& data);

}  // namespace varnel
