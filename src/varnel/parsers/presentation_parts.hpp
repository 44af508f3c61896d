#pragma once
// The slides of a presentation package in presentation order, as the
// presentation reader and the knowledge-base package's Markdown both list them.
#include <string>
#include <vector>

#include "varnel/ooxml/package.hpp"

namespace varnel {

// Part names of the slides, in the order of the slide list (a part listed
// twice appears twice). Fails with "ValueError" when the main part is not a
// presentation and "KeyError" for a slide that is missing.
std::vector<std::string> slide_parts(ooxml::Package& package);

}  // namespace varnel
