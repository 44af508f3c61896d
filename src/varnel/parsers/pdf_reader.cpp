// PDF reader: the text layer of every page, plus recognition of encrypted
// documents, documents without a text layer and pages that fail to read.
#include "varnel/parsers/pdf_reader.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include <unicode/ustring.h>

#include "varnel/parsers/parse_document.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"

namespace varnel {

namespace {

void ignore_poppler_message(const std::string&, void*) {}

// An empty one-page document: the least that poppler opens without a
// complaint or a repair.
constexpr std::string_view EMPTY_PDF =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>endobj\n"
    "xref\n"
    "0 4\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000052 00000 n \n"
    "0000000101 00000 n \n"
    "trailer<</Size 4/Root 1 0 R>>\n"
    "startxref\n"
    "160\n"
    "%%EOF\n";

std::unique_ptr<poppler::document> open_empty_document() {
  return std::unique_ptr<poppler::document>(
      poppler::document::load_from_raw_data(EMPTY_PDF.data(), static_cast<int>(EMPTY_PDF.size())));
}

// Process-wide poppler state that must be settled before documents are read
// on several threads, done once by the first caller while the others wait:
// - Poppler writes its complaints about damaged files to stderr by default;
//   damaged files are expected input here, and their failures are reported
//   through the result instead. The message hook is one unguarded setting.
// - The first page poppler displays builds its shared colour profiles
//   (GfxState's sRGB and XYZ profiles) without a lock; two threads displaying
//   their first pages at once would both assign them. One page displayed here
//   builds them before any reader runs.
void prepare_poppler_once() {
  static const bool prepared = [] {
    poppler::set_debug_error_function(&ignore_poppler_message, nullptr);
    if (const auto doc = open_empty_document()) {
      const std::unique_ptr<poppler::page> page(doc->create_page(0));
      if (page) (void)page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
    }
    return true;
  }();
  (void)prepared;
}

// The page's text in reading order, or nullopt when the page cannot be read.
std::optional<std::string> page_text(const poppler::document& doc, int index) {
  try {
    const std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::nullopt;
    const poppler::ustring units = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
    return pdf_text_to_utf8(std::u16string(units.begin(), units.end()));
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory is the document's failure, not the page's
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string pdf_text_to_utf8(std::u16string_view units) {
  if (units.empty()) return {};
  if (units.size() > static_cast<std::size_t>(INT32_MAX / 3)) fail_other(MEMORY_ERROR, "page text too large");
  // At most three UTF-8 bytes per UTF-16 unit (a pair of units gives four).
  std::string out(units.size() * 3, '\0');
  int32_t length = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units.data(),
                     static_cast<int32_t>(units.size()), 0xFFFD, &substitutions, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("UTF-16 conversion failed: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    out[kept++] = out[i];
  }
  out.resize(kept);
  return out;
}

std::int64_t pdf_scanned_threshold(std::int64_t page_count) {
  return std::max<std::int64_t>(20, 10 * page_count);
}

ParseResult pdf_encrypted_result() { return ParseResult::special(std::string(ISSUE_PDF_ENCRYPTED)); }

ParseResult assess_pdf_pages(const PdfPageTexts& pages) {
  std::vector<std::string> pieces;
  pieces.reserve(pages.size());
  std::int64_t failed = 0;
  for (const auto& page : pages) {
    if (page) {
      pieces.push_back(*page);
    } else {
      ++failed;
    }
  }
  const auto page_count = static_cast<std::int64_t>(pages.size());
  ParseResult result;
  result.text = normalize_text(pieces);
  result.content_length = count_content_characters(result.text);
  result.document_scale = page_count;
  result.scale_unit = std::string(UNIT_PAGES);
  // Too little text is checked first: a document whose pages mostly fail
  // to read also has too little text, and OCR is the more useful advice.
  if (page_count > 0 && result.content_length < pdf_scanned_threshold(page_count)) {
    result.status = std::string(SPECIAL);
    result.issue = std::string(ISSUE_PDF_SCANNED);
  } else if (failed > 0) {
    result.status = std::string(SPECIAL);
    result.issue = pdf_failed_pages_issue(failed);
  } else {
    result.status = std::string(DIRECT);
  }
  return result;
}

bool hold_pdf_library() {
  prepare_poppler_once();
  // Poppler builds its global tables (encodings, CMaps, font set-up) when a
  // document opens while none is open, and frees them when the last open one
  // closes: for a short PDF that was most of its reading time. Keeping one
  // document open for the life of the process keeps them built. Poppler
  // counts open documents under its own lock and guards the tables' caches
  // itself, and the tables are process-wide, so one hold serves every thread.
  static const std::unique_ptr<poppler::document> held = open_empty_document();
  return held != nullptr;
}

ParseResult parse_pdf(const std::filesystem::path& path) {
  hold_pdf_library();
  return parse_pdf_unheld(path);
}

ParseResult parse_pdf_bytes(const std::filesystem::path&, std::string bytes) {
  hold_pdf_library();
  return read_pdf_data(bytes);
}

ParseResult parse_pdf_unheld(const std::filesystem::path& path) {
  // The shared reader refuses pipes and devices and oversized files, and
  // names a vanished or unreadable file the way every reader does.
  return read_pdf_data(read_file_bytes(path));
}

ParseResult read_pdf_data(const std::string& data) {
  const std::optional<PdfPageTexts> pages = read_pdf_page_texts(data);
  return pages ? assess_pdf_pages(*pages) : pdf_encrypted_result();
}

std::optional<PdfPageTexts> read_pdf_pages(const std::filesystem::path& path) {
  return read_pdf_page_texts(read_file_bytes(path));
}

std::optional<PdfPageTexts> read_pdf_page_texts(const std::string& data) {
  prepare_poppler_once();
  if (data.size() > static_cast<std::size_t>(INT_MAX)) {
    fail_other(MEMORY_ERROR, "file too large to load");
  }
  // Poppler repairs what it can (broken cross-reference tables, wrong
  // offsets) while loading; null means it could not make a document of it.
  const std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) fail_other(PDF_READ_ERROR, "not a readable PDF document");

  // A document with only an owner password opens unlocked; one that stays
  // locked needs a user password. Loading has already tried the empty
  // passwords, so trying them again with unlock() (loading the document and
  // deriving its key a second time) could only fail again. Pages of a
  // locked document must not be touched.
  if (doc->is_locked()) return std::nullopt;

  const int page_count = std::max(0, doc->pages());
  PdfPageTexts pages;
  pages.reserve(static_cast<std::size_t>(page_count));
  for (int i = 0; i < page_count; ++i) pages.push_back(page_text(*doc, i));
  return pages;
}

}  // namespace varnel
