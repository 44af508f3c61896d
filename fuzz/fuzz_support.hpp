#pragma once
// Helpers shared by the fuzz targets: a scratch file that a reader opens by
// path, and the checks every reading result must pass. A failed check
// aborts, which the fuzzer (or the replay runner) reports with the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "varnel/models/vocabulary.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/text/utf8.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

inline void require_utf8(std::string_view text, const char* what) {
  require(text::is_valid_utf8(text), what);
}

// One scratch file per process, named with the reader's suffix, rewritten
// for every input and removed when the process ends.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a scratch folder");
    folder_ = pattern;
    path_ = folder_ / ("input" + suffix);
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& write(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) fail("cannot write the scratch file");
    return path_;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// What every reading result must satisfy, whatever the input.
inline void check_result(const ParseResult& r) {
  const bool direct = r.status == DIRECT;
  require(direct || r.status == SPECIAL || r.status == UNAVAILABLE, "status of the documented kinds", r.status);
  require(r.content_length >= 0 && r.document_scale >= 0, "counts not negative");
  require_utf8(r.text, "text is UTF-8");
  require_utf8(r.issue, "issue is UTF-8");
  require_utf8(r.scale_unit, "unit is UTF-8");
  for (const auto& w : r.layout_warnings) require_utf8(w, "warning is UTF-8");
  require(direct == r.issue.empty(), "an issue exactly when not read directly", r.issue);
  require(r.content_length == count_content_characters(r.text), "content length counts the text");
  require(r.document_scale == 0 || !r.scale_unit.empty(), "a scale has its unit");
  if (!direct && r.text.empty())
    require(r.content_length == 0 && r.layout_warnings.empty(), "a result without text has nothing else");
}

// One reader through parse_document, as the scan calls it.
inline int read_as(const std::string& suffix, const std::uint8_t* data, std::size_t size) {
  static ScratchFile scratch(suffix);
  check_result(parse_document(scratch.write(data, size)));
  return 0;
}

}  // namespace varnel::fuzz
