#pragma once
// The content readers behind the dispatch table. Each may throw; failures
// are mapped to issue texts by parse_document.
#include <filesystem>

#include "varnel/ooxml/limits.hpp"
#include "varnel/parsers/parse_result.hpp"

namespace varnel {

ParseResult parse_docx(const std::filesystem::path& path);
ParseResult parse_pdf(const std::filesystem::path& path);
ParseResult parse_xlsx(const std::filesystem::path& path);
// parse_xlsx within other bounds than the defaults (tests use small ones).
ParseResult parse_xlsx_within(const std::filesystem::path& path, const ooxml::Limits& limits);
ParseResult parse_pptx(const std::filesystem::path& path);

}  // namespace varnel
