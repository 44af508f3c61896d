/*
 * Builds output folder names and takes them apart again. The name part comes from
 * sanitize_folder_name, the time part from folder_time_stamp, and text() joins them behind the
 * prefix. parse() works from the right end, counter first and then time stamp, because the name
 * part may itself hold underscores and digits. Nothing is shared between calls but constants.
 */
#include "varnel/results/output_folder_name.hpp"

#include <algorithm>
#include <array>

#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/local_time.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::results {

namespace {

constexpr std::size_t MAX_NAME_LENGTH = 60;
constexpr std::string_view FOLDER_PREFIX = "Varnel结果_";
// 999999999 still fits a 32-bit long, so std::stol in parse() cannot go out of range.
constexpr std::size_t MAX_COUNTER_DIGITS = 9;

bool is_forbidden(char32_t cp) {
  switch (cp) {
    case U'<': case U'>': case U':': case U'"': case U'/': case U'\\': case U'|': case U'?': case U'*':
      return true;
    default:
      return cp <= 0x1F;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// "yyyymmdd_hhmmss" at the end of `text`, after a "_".
bool ends_with_time_stamp(std::string_view text) {
  constexpr std::size_t LENGTH = 15;
  if (text.size() < LENGTH + 1) return false;
  const std::string_view stamp = text.substr(text.size() - LENGTH);
  return text[text.size() - LENGTH - 1] == '_' && stamp[8] == '_' && all_digits(stamp.substr(0, 8)) &&
         all_digits(stamp.substr(9));
}

// Windows refuses a name that ends in a dot or a blank.
void drop_trailing_dots_and_blanks(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

}  // namespace

std::string sanitize_folder_name(std::string_view value) {
  const std::string_view stripped = text::strip(value);
  std::string cleaned;
  cleaned.reserve(stripped.size());
  text::for_each_code_point(stripped, [&](char32_t cp) {
    if (is_forbidden(cp))
      cleaned += '_';
    else
      text::append_utf8(cleaned, cp);
  });
  drop_trailing_dots_and_blanks(cleaned);
  std::string name(text::slice(cleaned, 0, MAX_NAME_LENGTH));
  // A value of blanks and dots alone, such as "...", has become empty by here and takes the
  // default.
  return name.empty() ? std::string(DEFAULT_COMPANY) : name;
}

std::string shortened_folder_name(std::string_view name) {
  // Cuts at the start of the last code point, not one byte back, so a character of several bytes
  // goes as a whole. "AB C" becomes "AB " and then "AB".
  std::string shorter(name.substr(0, text::previous_code_point_start(name, name.size())));
  drop_trailing_dots_and_blanks(shorter);
  return shorter;
}

std::string folder_time_stamp(std::time_t now) {
  const std::tm local = platform::local_time(now).fields;
  std::array<char, 32> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%Y%m%d_%H%M%S", &local);
  return std::string(buffer.data(), length);
}

std::string OutputFolderName::text() const {
  std::string text = std::string(FOLDER_PREFIX) + name + "_" + time_stamp;
  if (counter > 1) text += "_" + std::to_string(counter);
  return text;
}

std::optional<OutputFolderName> OutputFolderName::parse(std::string_view text) {
  if (!text.starts_with(FOLDER_PREFIX)) return std::nullopt;
  std::string_view rest = text.substr(FOLDER_PREFIX.size());
  OutputFolderName parsed;
  // A last part of digits after the time stamp is the counter; a time stamp
  // never ends where a counter would (its last part has six digits after
  // eight, a counter's part follows six).
  if (!ends_with_time_stamp(rest)) {
    // With "A_20240501_093000_2" the last "_" splits off "2", and what is left must end in a time
    // stamp.
    const std::size_t underscore = rest.rfind('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const std::string_view digits = rest.substr(underscore + 1);
    // all_digits holds for an empty text, so a trailing "_" needs its own test before std::stol,
    // which throws on no digits.
    if (digits.empty() || digits.size() > MAX_COUNTER_DIGITS || !all_digits(digits)) return std::nullopt;
    rest = rest.substr(0, underscore);
    if (!ends_with_time_stamp(rest)) return std::nullopt;
    parsed.counter = std::stol(std::string(digits));
  }
  // ends_with_time_stamp has made sure of at least 16 bytes: 15 of stamp and the "_" before it.
  // Exactly 16 give an empty name.
  parsed.time_stamp = std::string(rest.substr(rest.size() - 15));
  parsed.name = std::string(rest.substr(0, rest.size() - 16));
  // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
  // characters without the cast.
  if (std::any_of(parsed.name.begin(), parsed.name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return std::nullopt;
  return parsed;
}

}  // namespace varnel::results
