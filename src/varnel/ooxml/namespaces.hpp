#pragma once
// Namespace families of Office Open XML. Each family has a transitional and
// a strict URI; readers compare families, never prefixes.
#include <string_view>

namespace varnel::ooxml {

enum class Ns {
  other,
  none,            // no namespace
  wordprocessing,  // w:
  spreadsheet,     // main spreadsheet namespace
  presentation,    // p:
  drawing,         // a:
  office_rels,     // r: (relationship ids in parts)
  package_rels,    // the relationships part itself
  markup_compat,   // mc:
  math,            // m:
};

Ns namespace_of(std::string_view uri);

// Relationship types, compared by their last path segment so that both the
// transitional and the strict forms match.
bool is_relationship_type(std::string_view type, std::string_view last_segment);

// The kind of content a drawing's graphicData names by its uri attribute.
bool is_table_uri(std::string_view uri);
bool is_chart_uri(std::string_view uri);

}  // namespace varnel::ooxml
