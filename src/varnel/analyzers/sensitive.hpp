#pragma once
// Sensitive-information detection. Only labels and counts leave this unit:
// matched text is never returned, stored, logged or shown. The patterns are
// compiled once and shared read-only: every function here may run on several
// threads at once.
#include <string>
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

// A text with its personal numbers masked, and how many of each kind were
// masked (labels in the order of detect_sensitive_risks, counts above 0).
struct MaskedText {
  std::string text;
  RiskCounts masked;
};

// Masks every mobile number, identity card number, bank card number and
// e-mail address that detect_sensitive_risks counts, found by the same
// patterns and checks: a mobile number keeps its first 3 and last 4 digits
// (138****5678), an identity number its first 6 and last 4, a bank card its
// first 4 and last 4 digits and its separators, an e-mail address the first
// character of its local part and its domain (z***@example.com). Repeated
// until the result holds none of the four kinds. Invalid UTF-8 is repaired
// first.
MaskedText mask_personal_data(std::string_view text);

// Adds `more` to `into`: counts of a label already there add up, new labels
// come last.
void add_risk_counts(RiskCounts& into, const RiskCounts& more);

}  // namespace varnel
