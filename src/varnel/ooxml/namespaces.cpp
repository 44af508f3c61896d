/*
 * Sorts namespace and type URIs into families, so that readers can treat transitional and strict
 * documents alike. namespace_of strips one of two known prefixes and compares the rest exactly,
 * while the other functions answer yes or no about a URI. Nothing here keeps state.
 */
#include "varnel/ooxml/namespaces.hpp"

namespace varnel::ooxml {
namespace {

constexpr std::string_view TRANSITIONAL = "http://schemas.openxmlformats.org/";
constexpr std::string_view STRICT = "http://purl.oclc.org/ooxml/";

}  // namespace

Ns namespace_of(std::string_view uri) {
  if (uri.empty()) return Ns::none;
  if (uri.starts_with(TRANSITIONAL)) {
    std::string_view rest = uri.substr(TRANSITIONAL.size());
    if (rest == "wordprocessingml/2006/main") return Ns::wordprocessing;
    if (rest == "spreadsheetml/2006/main") return Ns::spreadsheet;
    if (rest == "presentationml/2006/main") return Ns::presentation;
    if (rest == "drawingml/2006/main") return Ns::drawing;
    if (rest == "officeDocument/2006/relationships") return Ns::office_rels;
    if (rest == "package/2006/relationships") return Ns::package_rels;
    if (rest == "markup-compatibility/2006") return Ns::markup_compat;
    if (rest == "officeDocument/2006/math") return Ns::math;
    // A known prefix with an unlisted tail is still a namespace, so it must not come back as none.
    return Ns::other;
  }
  // Strict tails carry no year, "drawingml/main" against "drawingml/2006/main", so they need a
  // list of their own. package_rels and markup_compat are matched only under the transitional
  // prefix.
  if (uri.starts_with(STRICT)) {
    std::string_view rest = uri.substr(STRICT.size());
    if (rest == "wordprocessingml/main") return Ns::wordprocessing;
    if (rest == "spreadsheetml/main") return Ns::spreadsheet;
    if (rest == "presentationml/main") return Ns::presentation;
    if (rest == "drawingml/main") return Ns::drawing;
    if (rest == "officeDocument/relationships") return Ns::office_rels;
    if (rest == "officeDocument/math") return Ns::math;
    return Ns::other;
  }
  return Ns::other;
}

bool is_relationship_type(std::string_view type, std::string_view last_segment) {
  // The prefix is checked first, so an unrelated URI that merely ends in the same word is
  // rejected.
  if (!type.starts_with(TRANSITIONAL) && !type.starts_with(STRICT)) return false;
  auto slash = type.rfind('/');
  return slash != std::string_view::npos && type.substr(slash + 1) == last_segment;
}

bool is_table_uri(std::string_view uri) {
  return uri == "http://schemas.openxmlformats.org/drawingml/2006/table" ||
         uri == "http://purl.oclc.org/ooxml/drawingml/table";
}

bool is_chart_uri(std::string_view uri) {
  // The last form holds the chart types added later (waterfall, treemap,
  // histogram, funnel and the like); office software writes them as the
  // first choice of an alternate-content block.
  return uri == "http://schemas.openxmlformats.org/drawingml/2006/chart" ||
         uri == "http://purl.oclc.org/ooxml/drawingml/chart" ||
         uri == "http://schemas.microsoft.com/office/drawing/2014/chartex";
}

}  // namespace varnel::ooxml
