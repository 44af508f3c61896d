/*
 * Builds HTML by appending to one string in call order: tags, attributes and content go straight
 * into out_, and the building calls return the writer so that they chain. No record is kept of
 * which elements are open, so a caller has to pair open with close itself. Data passes through
 * escape on its way in, while tag names and fixed text are copied as they are.
 */
#include "varnel/report/html.hpp"

namespace varnel::report {

std::string escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // The five characters are ASCII and the bytes of a multi-byte UTF-8 character are not, so
  // Chinese text comes through unchanged although the loop works byte by byte.
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string escape(std::int64_t value) { return std::to_string(value); }

void HtmlWriter::start_tag(std::string_view tag, Attrs attrs) {
  out_ += '<';
  out_ += tag;
  for (const Attr& attr : attrs) {
    out_ += ' ';
    out_ += attr.name;
    if (attr.kind == Attr::Kind::flag) continue;
    out_ += "=\"";
    out_ += attr.kind == Attr::Kind::escaped ? escape(attr.value) : attr.value;
    out_ += '"';
  }
  out_ += '>';
}

HtmlWriter& HtmlWriter::open(std::string_view tag, Attrs attrs) {
  start_tag(tag, attrs);
  return *this;
}

HtmlWriter& HtmlWriter::close(std::string_view tag) {
  out_ += "</";
  out_ += tag;
  out_ += '>';
  return *this;
}

HtmlWriter& HtmlWriter::empty(std::string_view tag, Attrs attrs) {
  start_tag(tag, attrs);
  return close(tag);
}

HtmlWriter& HtmlWriter::void_element(std::string_view tag, Attrs attrs) {
  start_tag(tag, attrs);
  return *this;
}

HtmlWriter& HtmlWriter::text_element(std::string_view tag, Attrs attrs, std::string_view data) {
  start_tag(tag, attrs);
  text(data);
  return close(tag);
}

HtmlWriter& HtmlWriter::fixed_element(std::string_view tag, Attrs attrs, std::string_view fixed) {
  start_tag(tag, attrs);
  out_ += fixed;
  return close(tag);
}

HtmlWriter& HtmlWriter::text(std::string_view data) {
  out_ += escape(data);
  return *this;
}

HtmlWriter& HtmlWriter::fixed(std::string_view markup) {
  out_ += markup;
  return *this;
}

}  // namespace varnel::report
