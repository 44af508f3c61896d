/*
 * Resolves exact, case-sensitive category names by linear search over both constant tables.
 */
#include "varnel/planner/categories.hpp"

namespace varnel {

const KnowledgeCategory* find_category(std::string_view name) {
  // Bound by reference, since the address of a loop copy would dangle after return.
  for (const auto& category : CATEGORIES)
    if (category.name == name) return &category;
  for (const auto& category : SPECIALIZED_CATEGORIES)
    if (category.name == name) return &category;
  return nullptr;
}

}  // namespace varnel
