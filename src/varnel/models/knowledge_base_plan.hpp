/*
 * Holds plain data with no checks of its own; two plans are equal when every field matches.
 */
#pragma once
#include <cstdint>
#include <string>

namespace varnel {

// One suggested knowledge base.
struct KnowledgeBasePlan {
  std::string name;
  std::string description;
  std::int64_t document_count = 0;
  std::string current_situation;
  std::string main_issue;

  bool operator==(const KnowledgeBasePlan&) const = default;
};

}  // namespace varnel
