// The whole page stays well-formed HTML whatever the file, folder, company
// and plan names hold: markup characters, entity look-alikes, a script end
// tag and characters outside the Basic Multilingual Plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_fixture.hpp"
#include "varnel/report/page.hpp"

namespace varnel::report {
namespace {

using testing::record;
using testing::scan;
using testing::with_issues;

// What the checker saw: every text node and attribute value, decoded.
struct Parsed {
  std::vector<std::string> texts;
  std::vector<std::string> attribute_values;
  std::size_t elements = 0;
};

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Decodes the character references the page may hold; anything else after
// "&" is a fault (an unescaped ampersand).
std::string decode(std::string_view raw, std::string& error) {
  static constexpr std::pair<std::string_view, std::string_view> REFERENCES[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#x27;", "'"}, {"&times;", "\u00d7"}};
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    const auto* known = std::find_if(std::begin(REFERENCES), std::end(REFERENCES),
                                     [&](const auto& ref) { return raw.substr(i).starts_with(ref.first); });
    if (known == std::end(REFERENCES)) {
      error = "bare & before: " + std::string(raw.substr(i, 20));
      return out;
    }
    out += known->second;
    i += known->first.size();
  }
  return out;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Checks the page against the syntax the report writes: the doctype, then
// start tags with double-quoted or valueless attributes, end tags that close
// the innermost open element, the void elements meta, br and img, raw style
// and script content, and text without "<" or ">". Returns "" when it holds.
std::string check_well_formed(std::string_view page, Parsed& parsed) {
  if (!valid_utf8(page)) return "not valid UTF-8";
  constexpr std::string_view DOCTYPE = "<!doctype html>";
  if (!page.starts_with(DOCTYPE)) return "no doctype";
  std::vector<std::string> open;
  std::size_t i = DOCTYPE.size();
  std::string error;
  while (i < page.size()) {
    if (page[i] != '<') {
      const std::size_t end = std::min(page.find('<', i), page.size());
      const std::string_view raw = page.substr(i, end - i);
      if (open.empty()) return "text outside the root element";
      if (raw.find('>') != std::string_view::npos) return "bare > in text: " + std::string(raw);
      parsed.texts.push_back(decode(raw, error));
      if (!error.empty()) return error;
      i = end;
      continue;
    }
    if (page.substr(i).starts_with("</")) {
      std::size_t j = i + 2;
      while (j < page.size() && is_name_char(page[j])) ++j;
      const std::string name(page.substr(i + 2, j - i - 2));
      if (j >= page.size() || page[j] != '>') return "bad end tag at " + std::string(page.substr(i, 30));
      if (open.empty() || open.back() != name) return "end tag </" + name + "> does not close <" + (open.empty() ? "" : open.back()) + ">";
      open.pop_back();
      i = j + 1;
      continue;
    }
    std::size_t j = i + 1;
    while (j < page.size() && is_name_char(page[j])) ++j;
    const std::string name(page.substr(i + 1, j - i - 1));
    if (name.empty()) return "bare < at " + std::string(page.substr(i, 30));
    if (open.empty() && (name != "html" || parsed.elements > 0)) return "second root element <" + name + ">";
    while (j < page.size() && page[j] == ' ') {
      std::size_t k = j + 1;
      while (k < page.size() && is_name_char(page[k])) ++k;
      if (k == j + 1) return "empty attribute name in <" + name + ">";
      if (page.substr(k).starts_with("=\"")) {
        const std::size_t close = page.find('"', k + 2);
        if (close == std::string_view::npos) return "unterminated attribute in <" + name + ">";
        const std::string_view raw = page.substr(k + 2, close - k - 2);
        if (raw.find('<') != std::string_view::npos) return "bare < in attribute: " + std::string(raw);
        parsed.attribute_values.push_back(decode(raw, error));
        if (!error.empty()) return error;
        k = close + 1;
      }
      j = k;
    }
    if (j >= page.size() || page[j] != '>') return "bad start tag <" + name + ">";
    ++parsed.elements;
    i = j + 1;
    if (name == "meta" || name == "br" || name == "img") continue;
    if (name == "style" || name == "script") {
      // Raw text: it ends at the first "</name", which must be its own end tag.
      const std::size_t end = page.find("</" + name, i);
      if (end == std::string_view::npos) return "unterminated <" + name + ">";
      i = end;
    }
    open.push_back(name);
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return "";
}

bool has(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

TEST(WellFormed, CheckerRejectsTheFaultsItLooksFor) {
  const std::pair<std::string_view, std::string_view> broken[] = {
      {"<!doctype html><html><p>a & b</p></html>", "bare &"},
      {"<!doctype html><html><p>a < b</p></html>", "bare <"},
      {"<!doctype html><html><p>a > b</p></html>", "bare >"},
      {"<!doctype html><html><p title=\"a\"b\">x</p></html>", "bad start tag"},
      {"<!doctype html><html><p><span></p></span></html>", "does not close"},
      {"<!doctype html><html><script>x</script>y</script></html>", "does not close"},
      {"<!doctype html><html><p>\xed\xa0\x80</p></html>", "UTF-8"},
      {"<!doctype html><html></html><html></html>", "second root"},
  };
  for (const auto& [page, expected] : broken) {
    Parsed parsed;
    EXPECT_NE(check_well_formed(page, parsed).find(expected), std::string::npos) << page;
  }
  Parsed parsed;
  EXPECT_EQ(check_well_formed("<!doctype html><html><p a=\"&amp;\" b>&lt;&#x27;<br>&times;</p></html>", parsed), "");
  EXPECT_EQ(parsed.texts, (std::vector<std::string>{"<'", "\u00d7"}));
}

TEST(WellFormed, PageWithMarkupAndAstralCharactersInEveryName) {
  // U+1F600, U+20000 (CJK extension B), U+1D11E and U+1D49C: four-byte UTF-8.
  const std::string tricky_path = "R&D/<草稿> \"引号\" '单引号' \U0001F600\U00020000.docx";
  const std::string script_path = "a&amp;b/\U0001D11E </script><!-- x.txt";
  const std::string folder = "R&D <\"'\U0001D11E'\">";
  const std::string company = "<b>星辰&\"'\U0001D49C</b>";

  auto sensitive = with_issues(record(tricky_path, "Word", DIRECT, NOT_READY), "内容较短；可能包含敏感信息");
  sensitive.sensitive_risks = "身份证号（1处）<&>";
  auto version = with_issues(record(script_path, "文本", DIRECT, NEEDS_WORK), "疑似存在多个版本");
  version.version_group = "版本组<1>&\U0001F600";
  ScanResult result = scan({sensitive, version}, "/data/" + folder);
  result.knowledge_base_plans = {{"R&D<知识>\U0001F600", "说明\"'", 2, "现状<>", "问题&"}};

  const std::string page = render_report_on(result, "  " + company + "\u3000", "2026年05月01日");
  Parsed parsed;
  ASSERT_EQ(check_well_formed(page, parsed), "");

  // Every name comes back whole, one text node each, after decoding.
  const std::string whole_texts[] = {
      company + "Varnel报告", company, "体检范围：" + folder, tricky_path, script_path, "身份证号（1处）<&>",
      "疑似存在多个版本；所属版本组<1>&\U0001F600", "R&D<知识>\U0001F600", "说明\"'", "现状<>", "问题&",
      "内容较短；可能包含敏感信息（身份证号（1处）<&>），当前不建议入库。"};
  for (const std::string& text : whole_texts)
    EXPECT_TRUE(has(parsed.texts, text)) << text;
  EXPECT_TRUE(has(parsed.texts, "建议规划知识库：R&D<知识>\U0001F600。"));
  // The only script on the page is the dialog's own: a path holding
  // "</script>" is text, not markup.
  std::size_t scripts = 0;
  for (auto at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 1u);
  EXPECT_TRUE(page.ends_with("</script></body></html>"));
}

TEST(WellFormed, EmptyScanAndRootFolder) {
  Parsed parsed;
  ASSERT_EQ(check_well_formed(render_report_on(scan({}, "/"), std::nullopt, "2026年05月01日"), parsed), "");
  EXPECT_TRUE(has(parsed.texts, "体检范围："));
  EXPECT_TRUE(has(parsed.texts, "企业Varnel报告"));
}

}  // namespace
}  // namespace varnel::report
