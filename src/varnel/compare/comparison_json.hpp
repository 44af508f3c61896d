#pragma once
// The comparison as a JSON object, for `varnel-scan --compare … --json`.
#include <string_view>

#include <nlohmann/json.hpp>

#include "varnel/compare/comparison.hpp"

namespace varnel::compare {

// {"previous_scanned_at", "totals": {...}, "moved", "unchanged", "lists": {...}}.
nlohmann::ordered_json comparison_json(const Comparison& comparison, std::string_view previous_scanned_at);

}  // namespace varnel::compare
