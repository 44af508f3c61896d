/*
 * Pins how the report turns data into markup, first escape() alone and then one HtmlWriter chain
 * compared with its full output.
 */
#include <gtest/gtest.h>

#include "varnel/report/html.hpp"

namespace varnel::report {
namespace {

// If "&" were replaced after "<", the "&lt;" just written for "<p>" would become "&amp;lt;".
TEST(Escape, ReplacesTheFiveCharactersAmpersandFirst) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain 文本", "plain 文本"},
      {"a&b", "a&amp;b"},
      {"<p>", "&lt;p&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&#x27;s"},
      {"&lt;", "&amp;lt;"},  // an existing entity is escaped, not kept
      {"A&B <公司> \"x\" 'y'", "A&amp;B &lt;公司&gt; &quot;x&quot; &#x27;y&#x27;"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(escape(input), expected) << input;
  EXPECT_EQ(escape(std::int64_t{-1234}), "-1234");
}

TEST(HtmlWriter, EscapesDataButNotFixedMarkup) {
  HtmlWriter html;
  // Values given as data are escaped, while "&times;" from fixed_element passes through untouched.
  // The flag attribute is written without a value, and empty() writes an end tag where
  // void_element() writes none.
  html.open("div", {{"class", "a"}, Attr::data("title", "x\"<y"), Attr::flag("data-close")})
      .text_element("span", "<b>&")
      .fixed_element("i", "&times;")
      .void_element("br")
      .empty("circle", {{"r", "70"}})
      .close("div");
  EXPECT_EQ(html.str(),
            "<div class=\"a\" title=\"x&quot;&lt;y\" data-close><span>&lt;b&gt;&amp;</span>"
            "<i>&times;</i><br><circle r=\"70\"></circle></div>");
}

}  // namespace
}  // namespace varnel::report
