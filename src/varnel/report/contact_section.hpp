#pragma once
// The closing call-to-action section, the contact dialog and the script that
// drives the dialog. They only insert the maker's contact settings.
#include <string>

namespace varnel::report {

class HtmlWriter;

// The maker's brand line and positioning, closing a page's header.
void write_brand_line(HtmlWriter& html);

std::string cta_section();
std::string contact_dialog();
std::string dialog_script();

}  // namespace varnel::report
