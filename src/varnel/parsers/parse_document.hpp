#pragma once
// Dispatch of a document to its reader by suffix, and the helpers the readers
// share. Threads: parse_document, PARSERS() and the helpers may be called
// from any number of threads at once, each call on its own file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "varnel/models/issue_texts.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel {

using Reader = std::function<ParseResult(const std::filesystem::path&)>;

// Reader per lower-cased suffix.
const std::map<std::string, Reader, std::less<>>& PARSERS();

// Never fails: every reader failure becomes a SPECIAL result with its issue text.
ParseResult parse_document(const std::filesystem::path& path);
// The same with an explicit dispatch table (tests swap readers in).
ParseResult parse_document(const std::filesystem::path& path,
                           const std::map<std::string, Reader, std::less<>>& parsers);

// Joins stripped, non-empty pieces with line feeds.
std::string normalize_text(const std::vector<std::string>& parts);
// Code points in U+3400–U+9FFF, A–Z, a–z, 0–9.
std::int64_t count_content_characters(std::string_view text);

ParseResult parse_text(const std::filesystem::path& path);
// The same for the bytes of a text file read whole.
ParseResult parse_text_bytes(const std::filesystem::path& path, std::string bytes);

// SHA-256 of a file's bytes, as they were read for its reading result.
struct ReadDigest {
  platform::Digest digest;
  std::uint64_t size = 0;  // the bytes read
};
// parse_document reading the file once: a document whose reader takes it
// whole (text, PDF, Office files of up to ooxml::WHOLE_READ_BYTES) is read
// into memory by one read, hashed into `digest` and read from memory. Any
// other document is read as parse_document reads it and leaves `digest`
// empty, as does a read that fails.
ParseResult parse_document(const std::filesystem::path& path, std::optional<ReadDigest>& digest);

// A DIRECT result holding `text` and its content length.
ParseResult direct_result(std::string text);

// Whole-file read shared by the readers. Throws ReadFailure for special
// files (pipes, devices: never opened) and for files above the size limit.
std::string read_file_bytes(const std::filesystem::path& path);

// Files above this size are not read into memory.
inline constexpr std::uint64_t MAX_READ_BYTES = std::uint64_t{1} << 30;

}  // namespace varnel
