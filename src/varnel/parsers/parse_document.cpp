#include "varnel/parsers/parse_document.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "varnel/models/file_record.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/ooxml/archive_file.hpp"
#include "varnel/platform/input_file.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

bool is_access_refusal(const std::error_code& code) {
  // Maps a platform's own error number to its portable equivalent, so the comparisons with
  // std::errc below hold for system codes as well as generic ones.
  const std::error_condition c = code.default_error_condition();
  return c == std::errc::permission_denied || c == std::errc::operation_not_permitted ||
         c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy;
}

std::string system_failure_text(const std::error_code& code) {
  if (is_access_refusal(code)) return std::string(ISSUE_ACCESS_DENIED);
  const std::error_condition c = code.default_error_condition();
  // not_a_directory arises when a parent in the path is a plain file, so the document cannot exist
  // there and counts as not found.
  if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory)
    return damaged_file_issue(FILE_NOT_FOUND_ERROR);
  if (c == std::errc::not_enough_memory) return read_failure_issue(MEMORY_ERROR);
  return damaged_file_issue(OS_ERROR);
}

std::string failure_text(const ReadFailure& failure) {
  switch (failure.kind()) {
    case FailureKind::reader_missing: return std::string(ISSUE_READER_MISSING);
    case FailureKind::access_denied: return std::string(ISSUE_ACCESS_DENIED);
    case FailureKind::damaged: return damaged_file_issue(failure.name());
    case FailureKind::other: return read_failure_issue(failure.name());
  }
  return read_failure_issue(failure.name());
}

// Strict decoding: the whole input must convert without a single error.
bool decode_strict(std::string_view bytes, const char* encoding, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status),
                                                               &ucnv_close);
  // Thrown rather than returned as false, so that a missing converter is not taken for bytes in
  // the wrong encoding.
  if (U_FAILURE(status)) throw std::runtime_error(std::string("no converter for ") + encoding);
  // ICU by default replaces bad input with a substitute character and carries on; the stop
  // callback makes the first bad sequence an error instead.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  // ICU takes int32_t lengths. The limit is 1073741823, one below MAX_READ_BYTES, so a file of
  // exactly 1 GiB passes read_file_bytes but ends here as a memory failure.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2)) throw std::bad_alloc();
  std::u16string units(bytes.size() + 1, u'\0');  // never more units than bytes
  const int32_t length =
      ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                    static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return false;
  units.resize(static_cast<std::size_t>(length));
  // This constructor aliases units without copying, so units must outlive s. toUTF8String appends,
  // hence the clear() below; after a failed attempt out is still untouched.
  icu::UnicodeString s(false, units.data(), length);
  out.clear();
  s.toUTF8String(out);
  return true;
}

}  // namespace

const std::map<std::string, Reader, std::less<>>& PARSERS() {
  static const std::map<std::string, Reader, std::less<>> table = {
      {".txt", parse_text},
      {".md", parse_text},
      // Office and PDF readers:
      {".docx", parse_docx},
      {".xlsx", parse_xlsx},
      {".pptx", parse_pptx},
      {".pdf", parse_pdf},
  };
  return table;
}

ParseResult parse_document(const std::filesystem::path& path) {
  return parse_document(path, PARSERS());
}

namespace {

using WholeReader = ParseResult (*)(const std::filesystem::path&, std::string);

// The readers that can take a file read whole, per lower-cased suffix, and
// the largest file each takes so.
struct WholeRead {
  WholeReader reader;
  std::uint64_t limit;
};
const std::map<std::string, WholeRead, std::less<>>& WHOLE_READERS() {
  static const std::map<std::string, WholeRead, std::less<>> table = {
      {".txt", {parse_text_bytes, MAX_READ_BYTES}},
      {".md", {parse_text_bytes, MAX_READ_BYTES}},
      {".pdf", {parse_pdf_bytes, MAX_READ_BYTES}},
      {".docx", {parse_docx_bytes, ooxml::WHOLE_READ_BYTES}},
      {".xlsx", {parse_xlsx_bytes, ooxml::WHOLE_READ_BYTES}},
      {".pptx", {parse_pptx_bytes, ooxml::WHOLE_READ_BYTES}},
  };
  return table;
}

// The bytes of `path` read whole, or nothing when it holds more than
// `limit`, also when it grew past it while it was read.
std::optional<std::string> read_whole(const std::filesystem::path& path, std::uint64_t limit) {
  platform::InputFile file(path);
  if (file.size() > limit) return std::nullopt;
  try {
    return file.read_all(limit);
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

ParseResult unread_result(std::string_view suffix) {
  if (suffix == ".doc" || suffix == ".ppt" || suffix == ".xls")
    return ParseResult::special(std::string(ISSUE_LEGACY_OFFICE));
  return ParseResult::unavailable(std::string(ISSUE_NOT_SUPPORTED));
}

// A reader's result with its failures turned into results, as
// parse_document promises.
template <typename Read>
ParseResult guarded(const Read& read) {
  try {
    ParseResult result = read();
    // The one place where text enters the system: every later stage relies
    // on valid UTF-8, so a reader's stray bytes become U+FFFD here (and then
    // count as garbled) rather than failing or skewing a later stage.
    if (!text::is_valid_utf8(result.text)) {
      result.text = text::make_valid_utf8(result.text);
      result.content_length = count_content_characters(result.text);
    }
    return result;
  } catch (const ReadFailure& failure) {
    return ParseResult::special(failure_text(failure));
  } catch (const std::system_error& error) {  // file-system errors included
    return ParseResult::special(system_failure_text(error.code()));
  } catch (const std::bad_alloc&) {
    return ParseResult::special(read_failure_issue(MEMORY_ERROR));
  } catch (const std::length_error&) {
    return ParseResult::special(read_failure_issue(MEMORY_ERROR));
  } catch (const std::exception&) {
    return ParseResult::special(read_failure_issue("RuntimeError"));
  }
}

}  // namespace

ParseResult parse_document(const std::filesystem::path& path,
                           const std::map<std::string, Reader, std::less<>>& parsers) {
  const std::string suffix = path_suffix(path);
  const auto reader = parsers.find(suffix);
  if (reader == parsers.end()) return unread_result(suffix);
  return guarded([&] { return reader->second(path); });
}

ParseResult parse_document(const std::filesystem::path& path, std::optional<ReadDigest>& digest) {
  digest.reset();
  const std::string suffix = path_suffix(path);
  const auto whole = WHOLE_READERS().find(suffix);
  if (whole == WHOLE_READERS().end()) return parse_document(path);
  return guarded([&] {
    std::optional<std::string> bytes = read_whole(path, whole->second.limit);
    if (!bytes) {
      // A large Office file is left to its reader, which reads only the parts it needs.
      if (whole->second.limit < MAX_READ_BYTES) return PARSERS().at(suffix)(path);
      fail_other(MEMORY_ERROR, "file too large to read");
    }
    platform::Sha256 hash;
    hash.update(*bytes);
    digest = ReadDigest{hash.digest(), bytes->size()};
    return whole->second.reader(path, std::move(*bytes));
  });
}

std::string normalize_text(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    const std::string_view piece = text::strip(part);
    if (piece.empty()) continue;
    if (!out.empty()) out += '\n';
    out += piece;
  }
  return out;
}

std::int64_t count_content_characters(std::string_view text) {
  // Decoded as next_code_point decodes (the lead byte gives the length,
  // whatever follows), without the call, and the common forms first: the
  // three-byte forms of Chinese text, then ASCII. U+3400–U+9FFF are the
  // three-byte forms led by E3 (from U+3400) to E9; two-byte forms lie below
  // U+0800.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::int64_t n = 0;
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned b = bytes[pos];
    if (b - 0xE0U < 0x10U) {
      if (pos + 3 > size) break;
      n += (b - 0xE4U < 6U) | ((b == 0xE3U) & ((bytes[pos + 1] & 0x3FU) >= 0x10U));
      pos += 3;
      continue;
    }
    if (b < 0x80U) {
      n += (b - '0' < 10U) | ((b | 0x20U) - 'a' < 26U);  // ASCII digits and letters
      ++pos;
      continue;
    }
    if (b < 0xE0U) {
      pos = std::min(pos + 2, size);
      continue;
    }
    const char32_t cp = text::next_code_point(text, pos);
    if (cp >= 0x3400 && cp <= 0x9FFF) ++n;
  }
  return n;
}

std::string read_file_bytes(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_whole(path, MAX_READ_BYTES);
  if (!bytes) fail_other(MEMORY_ERROR, "file too large to read");
  return std::move(*bytes);
}

ParseResult direct_result(std::string text) {
  ParseResult result;
  result.status = std::string(DIRECT);
  // Has to come before the move below, which leaves text without its contents.
  result.content_length = count_content_characters(text);
  result.text = std::move(text);
  return result;
}

ParseResult parse_text(const std::filesystem::path& path) { return parse_text_bytes(path, read_file_bytes(path)); }

ParseResult parse_text_bytes(const std::filesystem::path&, std::string data) {
  const std::string_view bytes = data;
  const bool utf16_le_mark = bytes.starts_with("\xFF\xFE");
  const bool utf16_be_mark = bytes.starts_with("\xFE\xFF");
  if (!utf16_le_mark && !utf16_be_mark &&
      bytes.substr(0, 4096).find('\0') != std::string_view::npos)
    return ParseResult::special(std::string(ISSUE_ENCODING));

  std::string decoded;
  bool ok = false;
  if (text::is_valid_utf8(bytes)) {
    // The bytes are the text: moved, not copied (`bytes` is not used again).
    if (bytes.starts_with("\xEF\xBB\xBF")) data.erase(0, 3);
    decoded = std::move(data);
    ok = true;
  } else if (decode_strict(bytes, "GB18030", decoded)) {
    ok = true;
  } else if (utf16_be_mark) {
    ok = decode_strict(bytes.substr(2), "UTF-16BE", decoded);
  } else {
    ok = decode_strict(utf16_le_mark ? bytes.substr(2) : bytes, "UTF-16LE", decoded);
  }
  if (!ok) return ParseResult::special(std::string(ISSUE_ENCODING));
  return direct_result(std::move(decoded));
}

}  // namespace varnel
