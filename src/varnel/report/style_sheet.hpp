#pragma once
// The report's complete inline style sheet.
#include <string_view>

namespace varnel::report {

extern const std::string_view STYLE_SHEET;

}  // namespace varnel::report
