#pragma once
// Sensitive-information detection. Only labels and counts leave this unit:
// matched text is never returned, stored, logged or shown. The patterns are
// compiled once and shared read-only: every function here may run on several
// threads at once.
#include <string_view>

#include "varnel/analyzers/findings.hpp"
#include "varnel/text/pattern.hpp"

namespace varnel {

RiskCounts detect_sensitive_risks(std::string_view text);
// The same for text already checked as UTF-8.
RiskCounts detect_sensitive_risks(const text::CheckedText& text);
bool valid_mainland_id(std::string_view value);
bool valid_luhn(std::string_view value);
bool is_high_impact_risk_category(std::string_view label);

}  // namespace varnel
