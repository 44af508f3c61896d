#pragma once
// A small HTML writer: the report's fragments are built through it, so data
// text is escaped by default and fixed markup has to be asked for by name.
// Elements follow each other with no white space in between.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace varnel::report {

// Text safe inside HTML text and inside a double-quoted attribute: & < > " '
// become entities ("&" first, so no entity is escaped twice).
std::string escape(std::string_view value);
std::string escape(std::int64_t value);

// One attribute. `escaped` attributes pass their value through `escape`;
// `fixed` ones are written unchanged and are only for values the program
// itself composes from constants and numbers; `flag` has no value.
struct Attr {
  enum class Kind { escaped, fixed, flag };
  std::string_view name;
  std::string value;
  Kind kind = Kind::fixed;

  static Attr data(std::string_view name, std::string_view value) {
    return {name, std::string(value), Kind::escaped};
  }
  static Attr flag(std::string_view name) { return {name, {}, Kind::flag}; }
};

class HtmlWriter {
 public:
  using Attrs = std::initializer_list<Attr>;

  HtmlWriter& open(std::string_view tag, Attrs attrs = {});
  HtmlWriter& close(std::string_view tag);
  // A start tag immediately followed by its end tag.
  HtmlWriter& empty(std::string_view tag, Attrs attrs = {});
  // A start tag only (br, meta, img).
  HtmlWriter& void_element(std::string_view tag, Attrs attrs = {});
  // An element whose content is data text, escaped.
  HtmlWriter& text_element(std::string_view tag, Attrs attrs, std::string_view data);
  HtmlWriter& text_element(std::string_view tag, std::string_view data) {
    return text_element(tag, {}, data);
  }
  // An element whose content is fixed text, written unchanged.
  HtmlWriter& fixed_element(std::string_view tag, Attrs attrs, std::string_view fixed);
  HtmlWriter& fixed_element(std::string_view tag, std::string_view fixed) {
    return fixed_element(tag, {}, fixed);
  }

  HtmlWriter& text(std::string_view data);    // escaped
  HtmlWriter& fixed(std::string_view markup);  // unchanged: constants, fragments, style, script

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void start_tag(std::string_view tag, Attrs attrs);
  std::string out_;
};

}  // namespace varnel::report
