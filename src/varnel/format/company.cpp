/*
 * The emptiness tests run before the strip, so a given name of blanks alone still counts as a name
 * and does not fall through to the folder's name or DEFAULT_COMPANY.
 */
#include "varnel/format/company.hpp"

#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel {

std::string resolve_company_text(std::optional<std::string_view> company_name,
                                 const std::filesystem::path& root) {
  std::string company;
  if (company_name && !company_name->empty()) {
    company = std::string(*company_name);
  } else {
    // "/a/b/" names b, as the folder the user chose.
    company = platform::path_text(platform::without_trailing_separator(root).filename());
    if (company.empty()) company = DEFAULT_COMPANY;
  }
  return std::string(text::strip(company));
}

}  // namespace varnel
