#pragma once
// The company text that the report and both workbooks show.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/models/vocabulary.hpp"

namespace varnel {

// `company_name` when present and not empty, else the scanned folder's name
// when that is not empty, else "企业"; then stripped of white space at both
// ends (a name of blanks alone gives "").
std::string resolve_company_text(std::optional<std::string_view> company_name,
                                 const std::filesystem::path& root);

}  // namespace varnel
