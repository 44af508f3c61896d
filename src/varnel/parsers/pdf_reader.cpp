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

#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {

namespace {

void ignore_poppler_message(const std::string&, void*) {}

// Poppler writes its complaints about damaged files to stderr by default;
// damaged files are expected input here, and their failures are reported
// through the result instead.
void silence_poppler_once() {
  static const bool silenced = [] {
    poppler::set_debug_error_function(&ignore_poppler_message, nullptr);
    return true;
  }();
  (void)silenced;
}

// Poppler hands text out as UTF-16; a lone surrogate becomes U+FFFD so the
// text stays valid UTF-8.
std::string utf16_to_utf8(const poppler::ustring& units) {
  std::string out;
  out.reserve(units.size());
  const std::size_t n = units.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t unit = units[i];
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      const char32_t low = units[++i];
      text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      text::append_utf8(out, 0xFFFD);
    } else {
      text::append_utf8(out, unit);
    }
  }
  return out;
}

// The page's text in reading order, or nullopt when the page cannot be read.
std::optional<std::string> page_text(const poppler::document& doc, int index) {
  try {
    const std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::nullopt;
    return utf16_to_utf8(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory is the document's failure, not the page's
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string pdf_failed_pages_issue(std::int64_t failed_pages) {
  return "有" + std::to_string(failed_pages) + "页文字读取异常，建议重新导出文件";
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

ParseResult parse_pdf(const std::filesystem::path& path) {
  silence_poppler_once();
  // The shared reader refuses pipes and devices and oversized files, and
  // names a vanished or unreadable file the way every reader does.
  const std::string data = read_file_bytes(path);
  if (data.size() > static_cast<std::size_t>(INT_MAX)) {
    fail_other(MEMORY_ERROR, "file too large to load");
  }
  // Poppler repairs what it can (broken cross-reference tables, wrong
  // offsets) while loading; null means it could not make a document of it.
  const std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) fail_other(PDF_READ_ERROR, "not a readable PDF document");

  // A document with only an owner password opens unlocked. unlock() returns
  // true while the document is still locked. Pages of a locked document
  // must not be touched.
  if (doc->is_locked()) {
    bool still_locked = true;
    try {
      still_locked = doc->unlock("", "");
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      still_locked = true;  // a failing attempt leaves the document unread
    }
    if (still_locked || doc->is_locked()) return pdf_encrypted_result();
  }

  const int page_count = std::max(0, doc->pages());
  PdfPageTexts pages;
  pages.reserve(static_cast<std::size_t>(page_count));
  for (int i = 0; i < page_count; ++i) pages.push_back(page_text(*doc, i));
  return assess_pdf_pages(pages);
}

}  // namespace varnel
