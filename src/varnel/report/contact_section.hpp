#pragma once
// The closing call-to-action section, the contact dialog and the script that
// drives the dialog. They only insert the maker's contact settings.
#include <string>

namespace varnel::report {

std::string cta_section();
std::string contact_dialog();
std::string dialog_script();

}  // namespace varnel::report
