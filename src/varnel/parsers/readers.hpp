#pragma once
// The content readers behind the dispatch table. Each may throw; failures
// are mapped to issue texts by parse_document.
//
// Threads: every reader may run on several threads at once, each call on its
// own file: the poppler document, zip archive and XML parsers a call opens are
// its own, and what the libraries share (poppler's global tables, ICU data)
// is set up once and guarded by the libraries themselves.
#include <filesystem>
#include <string>

#include "varnel/ooxml/limits.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel {

ParseResult parse_docx(const std::filesystem::path& path);
ParseResult parse_pdf(const std::filesystem::path& path);
ParseResult parse_xlsx(const std::filesystem::path& path);
// parse_xlsx within other bounds than the defaults (tests use small ones).
ParseResult parse_xlsx_within(const std::filesystem::path& path, const ooxml::Limits& limits);
ParseResult parse_pptx(const std::filesystem::path& path);

// The same readers for a file that the caller has read whole (`bytes`);
// `path` names it and gives its suffix. Office files of more than
// ooxml::WHOLE_READ_BYTES are better left to the readers above, which read
// only the parts they need.
ParseResult parse_docx_bytes(const std::filesystem::path& path, std::string bytes);
ParseResult parse_pdf_bytes(const std::filesystem::path& path, std::string bytes);
ParseResult parse_xlsx_bytes(const std::filesystem::path& path, std::string bytes);
ParseResult parse_pptx_bytes(const std::filesystem::path& path, std::string bytes);

}  // namespace varnel
