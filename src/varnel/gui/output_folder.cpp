/*
 * Derives the output folder's path from the scanned folder, the company name and the time, without
 * creating anything. The name is sanitized first, then joined with the prefix and time stamp, and
 * the result is tried against the file system until a free one is found.
 */
#include "varnel/gui/output_folder.hpp"

#include <array>
#include <stdexcept>
#include <system_error>

#include "varnel/platform/local_time.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace fs = std::filesystem;

namespace varnel::gui {

namespace {

constexpr std::size_t MAX_NAME_LENGTH = 60;
constexpr std::string_view FALLBACK_NAME = "企业";
constexpr std::string_view FOLDER_PREFIX = "Varnel结果_";

bool is_forbidden(char32_t cp) {
  switch (cp) {
    case U'<': case U'>': case U':': case U'"': case U'/': case U'\\': case U'|': case U'?': case U'*':
      return true;
    default:
      return cp <= 0x1F;
  }
}

std::string time_stamp(std::time_t now) {
  const std::tm local = platform::local_time(now).fields;
  std::array<char, 32> buffer{};
  // The stamp has 15 characters, as in "20250131_090507", and fits the buffer; strftime returns
  // the length without the terminating zero.
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%Y%m%d_%H%M%S", &local);
  return std::string(buffer.data(), length);
}

bool is_taken(const fs::path& candidate) {
  std::error_code error;
  // A dangling link or an entry we may not look at still takes the name.
  const auto status = fs::symlink_status(candidate, error);
  // A missing entry may be reported as a not-found status or as an error code, and both mean that
  // the name is free.
  return !error ? fs::exists(status) : error != std::errc::no_such_file_or_directory;
}

}  // namespace

std::string sanitize_folder_name(std::string_view value) {
  const std::string_view stripped = text::strip(value);
  std::string cleaned;
  cleaned.reserve(stripped.size());
  text::for_each_code_point(stripped, [&](char32_t cp) {
    // Replacing separators keeps the name to a single path level: "A/B: C." becomes "A_B_ C." here
    // and "A_B_ C" once the final dot is removed.
    if (is_forbidden(cp))
      cleaned += '_';
    else
      text::append_utf8(cleaned, cp);
  });
  while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' ')) cleaned.pop_back();
  std::string name(text::slice(cleaned, 0, MAX_NAME_LENGTH));
  // A value such as "..." has nothing left by now and gets the fallback.
  return name.empty() ? std::string(FALLBACK_NAME) : name;
}

fs::path build_output_folder(const fs::path& given_source, const std::optional<std::string>& company_name,
                             std::time_t now) {
  // "/data/docs/" names the same folder as "/data/docs".
  const fs::path source = given_source.has_filename() || !given_source.has_relative_path()
                              ? given_source
                              : given_source.parent_path();
  // A root's empty filename turns into the fallback name inside sanitize_folder_name.
  const std::string name = company_name && !company_name->empty()
                               ? sanitize_folder_name(*company_name)
                               : sanitize_folder_name(platform::path_text(source.filename()));
  // A root such as "/" or "C:\" is its own parent.
  const fs::path parent = source.has_relative_path() ? source.parent_path() : source;
  const std::string base = std::string(FOLDER_PREFIX) + name + "_" + time_stamp(now);
  fs::path candidate = parent / platform::path_from_text(base);
  // Each try starts again from `base`, so the suffixes do not pile up: after "_2" comes "_3", not
  // "_2_3".
  for (int counter = 2; is_taken(candidate); ++counter)
    candidate = parent / platform::path_from_text(base + "_" + std::to_string(counter));
  return candidate;
}

fs::path build_output_folder(const fs::path& source, const std::optional<std::string>& company_name) {
  return build_output_folder(source, company_name, std::time(nullptr));
}

}  // namespace varnel::gui
