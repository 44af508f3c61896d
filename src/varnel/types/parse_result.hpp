/*
 * Carries the outcome of reading one file, with two factories for results that hold nothing but a
 * status and an issue.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "varnel/models/vocabulary.hpp"

namespace varnel {

inline constexpr std::string_view UNIT_PAGES = "页";
inline constexpr std::string_view UNIT_WORKSHEETS = "个工作表";

// How one file was read: status, size, issue, text and layout warnings.
struct ParseResult {
  // The factories below initialise these members by position, so reordering or inserting one here
  // means changing both initialiser lists.
  std::string status;
  std::int64_t content_length = 0;
  std::int64_t document_scale = 0;
  std::string scale_unit;
  std::string issue;
  std::string text;
  std::vector<std::string> layout_warnings;

  bool operator==(const ParseResult&) const = default;

  static ParseResult special(std::string issue) {
    return ParseResult{std::string(SPECIAL), 0, 0, "", std::move(issue), "", {}};
  }
  static ParseResult unavailable(std::string issue) {
    return ParseResult{std::string(UNAVAILABLE), 0, 0, "", std::move(issue), "", {}};
  }
};

}  // namespace varnel
