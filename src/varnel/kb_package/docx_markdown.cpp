// Word as Markdown: headings from the paragraph styles (built-in and Chinese
// names, styles based on them, outline levels), numbered and bulleted lists
// with their nesting, tables as pipe tables and text boxes after the
// paragraph that anchors them. Runs are read as the plain-text reader reads
// them (docx_elements.hpp); footnotes, comments, headers and footers live in
// other parts and are not read; images leave no text.
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "varnel/kb_package/markdown.hpp"
#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/docx_elements.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::kb_package {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

// Markdown has six heading levels, so Word levels 7 to 9 are written with six marks too.
constexpr int MAX_HEADING = 6;

// Accepts a value only when the whole of it is a number that fits an int: "12" gives 12, while
// "12a", "" and a null pointer give nothing. Callers can therefore pass a missing attribute
// straight in.
std::optional<int> number_of(const char* value) {
  if (value == nullptr) return std::nullopt;
  int n = 0;
  const char* end = value + std::strlen(value);
  auto [p, ec] = std::from_chars(value, end, n);
  if (ec != std::errc() || p != end) return std::nullopt;
  return n;
}

// The two parts are optional separately because a paragraph may take its list from one style in
// the chain and its level from another. A stored num_id of 0 differs from an unset one: it stops
// inheritance and means no list.
struct NumberingRef {
  std::optional<int> num_id;
  std::optional<int> level;
};

// Holds only what the style itself states; what it inherits through based_on is worked out by
// BodyHandler::resolve.
struct Style {
  std::string name;
  std::string based_on;
  std::optional<int> outline;  // 0-based, as stored
  NumberingRef numbering;
};

// Heading level a style's own name gives: "heading 1" … "heading 9" (any
// case, as Word stores the built-in names), "标题 1" and "标题1".
std::optional<int> level_by_name(std::string_view name) {
  const std::string folded = text::case_fold(text::strip(name));
  std::string_view rest;
  for (std::string_view lead : {"heading", "标题"}) {
    if (std::string_view(folded).starts_with(lead)) {
      rest = text::strip(std::string_view(folded).substr(lead.size()));
      break;
    }
  }
  // Exactly one digit may follow the lead: "Heading 2" gives 2, "heading 10" gives nothing. A name
  // with neither lead leaves `rest` empty and fails here too.
  if (rest.size() != 1 || rest[0] < '1' || rest[0] > '9') return std::nullopt;
  return rest[0] - '0';
}

class StylesHandler : public ooxml::XmlHandler {
 public:
  // Keyed by style id, not by name; std::less<> lets resolve look up a string_view without
  // building a string.
  std::map<std::string, Style, std::less<>> styles;
  std::string default_paragraph;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns != Ns::wordprocessing) return;
    if (local == "style") {
      const char* type = a.get(Ns::wordprocessing, "type");
      const char* id = a.get(Ns::wordprocessing, "styleId");
      // Character, table and other styles leave this false, which also keeps their inner elements
      // from being written into the paragraph style read before.
      in_style_ = type != nullptr && std::string_view(type) == "paragraph" && id != nullptr;
      if (in_style_) {
        // A std::map never moves its elements, so this pointer stays valid while later styles are
        // inserted.
        current_ = &styles[id];
        const char* is_default = a.get(Ns::wordprocessing, "default");
        if (is_default != nullptr && (std::string_view(is_default) == "1" || std::string_view(is_default) == "true"))
          default_paragraph = id;
      }
      return;
    }
    if (!in_style_) return;
    const char* val = a.get(Ns::wordprocessing, "val");
    // The null checks are needed here because a std::string cannot be assigned from a null
    // pointer; number_of does its own check for the numeric properties.
    if (local == "name" && val != nullptr) current_->name = val;
    else if (local == "basedOn" && val != nullptr) current_->based_on = val;
    else if (local == "outlineLvl") current_->outline = number_of(val);
    else if (local == "numId") current_->numbering.num_id = number_of(val);
    else if (local == "ilvl") current_->numbering.level = number_of(val);
  }
  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::wordprocessing && local == "style") in_style_ = false;
  }

 private:
  bool in_style_ = false;
  Style* current_ = nullptr;
};

// The defaults, a numbered level starting at 1, also serve where a list exists but its level is
// not defined.
struct Level {
  bool bullet = false;
  int start = 1;
};

// Word defines lists in two steps: a paragraph names a num, which points to an abstractNum that
// holds the levels. Both maps are filled in one pass and joined only in level_of, so the order of
// the definitions does not matter.
class NumberingHandler : public ooxml::XmlHandler {
 public:
  std::map<int, std::map<int, Level>> abstracts;
  std::map<int, int> nums;  // numId → abstractNumId

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns != Ns::wordprocessing) return;
    const char* val = a.get(Ns::wordprocessing, "val");
    if (local == "abstractNum") {
      // At most one of abstract_ and num_ is set at a time. It tells which definition the
      // following elements belong to, so level settings inside a num are passed over.
      abstract_ = number_of(a.get(Ns::wordprocessing, "abstractNumId")).value_or(-1);
      num_ = -1;
    } else if (local == "num") {
      num_ = number_of(a.get(Ns::wordprocessing, "numId")).value_or(-1);
      abstract_ = -1;
    } else if (local == "lvl" && abstract_ >= 0) {
      level_ = number_of(a.get(Ns::wordprocessing, "ilvl")).value_or(0);
      abstracts[abstract_][level_];
    } else if (local == "numFmt" && abstract_ >= 0 && val != nullptr) {
      abstracts[abstract_][level_].bullet = std::string_view(val) == "bullet";
    } else if (local == "start" && abstract_ >= 0) {
      abstracts[abstract_][level_].start = number_of(val).value_or(1);
    } else if (local == "abstractNumId" && num_ >= 0) {
      if (auto id = number_of(val)) nums[num_] = *id;
    }
  }
  void end(Ns, std::string_view) override {}

  // Returns nothing only for an unknown num_id, and emit then writes the paragraph as plain text.
  // A known list lacking its abstract definition or this level still gives the default level.
  std::optional<Level> level_of(int num_id, int level) const {
    auto n = nums.find(num_id);
    if (n == nums.end()) return std::nullopt;
    auto a = abstracts.find(n->second);
    if (a == abstracts.end()) return Level{};
    auto l = a->second.find(level);
    return l == a->second.end() ? Level{} : l->second;
  }

 private:
  int abstract_ = -1;
  int num_ = -1;
  int level_ = 0;
};

// A paragraph being read. They form a stack, since a text box inside one paragraph holds
// paragraphs of its own.
struct Paragraph {
  std::string text;
  std::string style;
  std::optional<int> outline;
  NumberingRef numbering;
  std::vector<std::string> boxes;  // paragraphs of text boxes anchored here
  int box_depth = 0;               // text boxes open inside this paragraph
};

struct Cell {
  std::string text;
  int span = 1;
  bool continued = false;  // a vertically merged cell below its first
  int paragraphs = 0;
};

// Turns the XML events into Markdown in one pass. Each element that is read pushes a frame, text
// gathers in the innermost open paragraph, and the end of a paragraph or outermost table decides
// where the result goes.
class BodyHandler : public ooxml::XmlHandler {
 public:
  BodyHandler(const StylesHandler& styles, const NumberingHandler& numbering)
      : styles_(styles), numbering_(numbering) {}

  MarkdownWriter out;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    // Inside a skipped element only the depth is counted, and no frames are pushed; end counts
    // back the same way.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return;
    }
    if (!seen_root_) {
      seen_root_ = true;
      if (ns != Ns::wordprocessing || local != "document")
        fail_damaged(VALUE_ERROR, "main part is not a word-processing document");
    }
    Kind kind = Kind::transparent;
    const Kind parent = frames_.empty() ? Kind::transparent : frames_.back().kind;
    if (ns == Ns::wordprocessing) {
      // This test comes first so that whatever lies inside properties stays properties. That is
      // how numId, nested in numPr, reaches read_property, and why nothing in there is taken for
      // content.
      if (parent == Kind::properties) {
        read_property(local, a);
        kind = Kind::properties;
      } else if (local == "body") {
        kind = Kind::body;
        ++body_depth_;
      } else if (local == "p") {
        kind = Kind::paragraph;
        paragraphs_.emplace_back();
      } else if (local == "pPr" && parent == Kind::paragraph) {
        kind = Kind::properties;
        property_owner_ = Kind::paragraph;
      } else if (local == "tcPr" && parent == Kind::cell) {
        kind = Kind::properties;
        property_owner_ = Kind::cell;
      } else if (local == "r") {
        kind = Kind::run;
      } else if (parent == Kind::run && local == "t") {
        kind = Kind::text;
      } else if (parent == Kind::run && docx::run_character(local)) {
        // The kind stays transparent, yet a frame is still pushed below for the matching end to
        // pop.
        append(*docx::run_character(local));
      } else if (local == docx::TEXT_BOX_CONTENT) {
        kind = Kind::text_box;
        // Marks the innermost open paragraph as the anchor, which finish_paragraph checks when a
        // paragraph inside the box ends.
        if (!paragraphs_.empty()) ++paragraphs_.back().box_depth;
      } else if (local == "tbl") {
        kind = Kind::table;
        // Only the outermost table builds rows and cells. The text of a nested table goes into the
        // outer cell that contains it.
        if (++table_depth_ == 1) rows_.clear();
      } else if (local == "tr") {
        kind = Kind::row;
        if (table_depth_ == 1) rows_.emplace_back();
      } else if (local == "tc") {
        kind = Kind::cell;
        if (table_depth_ == 1 && !rows_.empty()) rows_.back().emplace_back();
      } else if (docx::is_hidden_element(local)) {
        skip_depth_ = 1;
        return;
      }
    } else if (const auto shared = docx::shared_element_kind(ns, local, frames_, kind)) {
      kind = *shared;
    } else {
      skip_depth_ = 1;
      return;
    }
    frames_.push_back(Frame{kind, false});
  }

  void end(Ns, std::string_view) override {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    // The frame, not the element's name, says what is being closed, so start and end must stay
    // balanced.
    const Kind kind = frames_.back().kind;
    frames_.pop_back();
    switch (kind) {
      case Kind::body: --body_depth_; break;
      case Kind::paragraph: finish_paragraph(); break;
      case Kind::text_box:
        if (!paragraphs_.empty()) --paragraphs_.back().box_depth;
        break;
      case Kind::table:
        if (--table_depth_ == 0) finish_table();
        break;
      default: break;
    }
  }

  void text(std::string_view t) override {
    // White space between elements is dropped here, because only text directly inside a text
    // element counts.
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().kind == Kind::text) append(t);
  }

 private:
  enum class Kind { transparent, body, paragraph, properties, run, text, text_box, table, row, cell, alternate };
  struct Frame {
    Kind kind;
    bool choice_taken;
  };

  void read_property(std::string_view local, const Attributes& a) {
    const char* val = a.get(Ns::wordprocessing, "val");
    if (property_owner_ == Kind::paragraph && !paragraphs_.empty()) {
      Paragraph& p = paragraphs_.back();
      if (local == "pStyle" && val != nullptr) p.style = val;
      else if (local == "outlineLvl") p.outline = number_of(val);
      else if (local == "numId") p.numbering.num_id = number_of(val);
      else if (local == "ilvl") p.numbering.level = number_of(val);
      return;
    }
    if (property_owner_ == Kind::cell && table_depth_ == 1 && !rows_.empty() && !rows_.back().empty()) {
      Cell& c = rows_.back().back();
      // A missing, zero or negative span counts as one column. A vMerge without a value continues
      // the cell above; only "restart" begins a merged cell.
      if (local == "gridSpan") c.span = std::max(1, number_of(val).value_or(1));
      else if (local == "vMerge") c.continued = val == nullptr || std::string_view(val) != "restart";
    }
  }

  void append(std::string_view t) {
    if (body_depth_ > 0 && !paragraphs_.empty()) paragraphs_.back().text += t;
  }

  // The style's heading level and numbering, through the styles it is based on.
  void resolve(const Paragraph& p, std::optional<int>& level, NumberingRef& numbering) const {
    // The paragraph's own settings come first, then each style fills only what is still unset, so
    // the nearest one wins.
    std::string_view id = p.style.empty() ? std::string_view(styles_.default_paragraph) : std::string_view(p.style);
    std::optional<int> outline = p.outline;
    numbering = p.numbering;
    // The bound ends the walk when styles are based on each other in a circle.
    for (int guard = 0; guard < 32 && !id.empty(); ++guard) {
      auto it = styles_.styles.find(id);
      if (it == styles_.styles.end()) break;
      const Style& s = it->second;
      // A level from a name beats any outline level: a paragraph with outline 0 whose style is
      // based on "heading 2" becomes level 2, not 1.
      if (!level) level = level_by_name(s.name);
      if (!outline) outline = s.outline;
      if (!numbering.num_id) numbering.num_id = s.numbering.num_id;
      if (!numbering.level) numbering.level = s.numbering.level;
      id = s.based_on;
    }
    // Outline levels 0 to 8 are headings; 9 is body text.
    if (!level && outline && *outline >= 0 && *outline <= 8) level = *outline + 1;
  }

  void finish_paragraph() {
    // Taken off the stack first, so that paragraphs_.back() below is the enclosing paragraph, if
    // there is one.
    Paragraph p = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    if (body_depth_ == 0) return;
    std::vector<std::string> texts;
    texts.push_back(std::move(p.text));
    for (auto& box : p.boxes) texts.push_back(std::move(box));
    // Inside a text box: the anchor paragraph takes it after its own text.
    if (!paragraphs_.empty() && paragraphs_.back().box_depth > 0) {
      // This test precedes the table test, so a box anchored in a cell reaches the cell through
      // its anchor. Only the text is passed on; style and numbering are dropped.
      for (auto& t : texts) paragraphs_.back().boxes.push_back(std::move(t));
      return;
    }
    if (table_depth_ > 0) {
      if (rows_.empty() || rows_.back().empty()) return;
      Cell& cell = rows_.back().back();
      for (const auto& t : texts) {
        const std::string_view s = text::strip(t);
        if (s.empty()) continue;
        // Counts non-empty paragraphs only, so "a", "" and "b" become "a", a line feed and "b".
        if (cell.paragraphs++ > 0) cell.text += '\n';
        cell.text += s;
      }
      return;
    }
    std::optional<int> level;
    NumberingRef numbering;
    resolve(p, level, numbering);
    emit(texts.front(), level, numbering);
    for (std::size_t i = 1; i < texts.size(); ++i) emit(texts[i], std::nullopt, {});
  }

  // Headings and list items must stay on one line, since a line break would end a Markdown
  // heading.
  static std::string one_line(std::string_view t) {
    std::string out;
    for (char c : text::strip(t)) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return out;
  }

  void emit(std::string_view raw, std::optional<int> level, const NumberingRef& numbering) {
    const std::string_view t = text::strip(raw);
    // An empty paragraph writes nothing and leaves the open list levels as they are, so items
    // after it keep their nesting.
    if (t.empty()) return;
    if (level) {
      // Ends the nesting but not the counters: a list resumed after a heading goes on counting. A
      // heading's own numbering is not written.
      list_.clear();
      out.block(std::string(static_cast<std::size_t>(std::min(*level, MAX_HEADING)), '#') + " " + one_line(t));
      return;
    }
    if (numbering.num_id && *numbering.num_id != 0) {
      const int depth = std::max(0, numbering.level.value_or(0));
      if (auto lvl = numbering_.level_of(*numbering.num_id, depth)) {
        list_item(t, *numbering.num_id, depth, *lvl);
        return;
      }
    }
    list_.clear();
    std::string block;
    for (char c : t) block += c == '\r' ? '\n' : c;
    out.block(block);
  }

  void list_item(std::string_view t, int num_id, int depth, const Level& lvl) {
    // Open levels of the current list, each with its marker's width, so
    // that a nested item is indented to its parent's text.
    while (!list_.empty() && list_.back().depth >= depth) {
      // The same list at the same depth goes on; another list at that depth replaces it. Depths in
      // list_ therefore strictly increase.
      if (list_.back().depth == depth && list_.back().num_id == num_id) break;
      list_.pop_back();
    }
    if (list_.empty() || list_.back().depth < depth) list_.push_back({depth, num_id, 0});
    std::size_t indent = 0;
    // Leaves out the item's own level, the last one. Under a parent marked "10. " an item is
    // indented by 4, and one below its "- " by 6.
    for (std::size_t i = 0; i + 1 < list_.size(); ++i) indent += list_[i].width;
    std::string marker;
    if (lvl.bullet) {
      marker = "- ";
    } else {
      // A counter new to the map is 0, so the first item takes the level's start: with a start of
      // 3 the items get 3, 4, 5.
      auto& counter = counters_[{num_id, depth}];
      if (counter == 0) counter = lvl.start;
      else ++counter;
      // Deeper levels start again under a new item.
      for (auto it = counters_.upper_bound({num_id, depth}); it != counters_.end() && it->first.first == num_id;)
        it = counters_.erase(it);
      marker = std::to_string(counter) + ". ";
    }
    // Set anew for each item because the marker can grow: "9. " takes 3 characters, "10. " takes
    // 4.
    list_.back().width = marker.size();
    out.list_item(std::string(indent, ' ') + marker + one_line(t));
  }

  void finish_table() {
    std::vector<std::vector<std::string>> grid;
    for (const auto& row : rows_) {
      std::vector<std::string> line;
      for (const auto& cell : row) {
        // A merged area becomes its text followed by empty cells, which keeps later columns in
        // line: a span of 3 gives the text and two empty cells.
        line.push_back(cell.continued ? std::string() : cell.text);
        for (int i = 1; i < cell.span; ++i) line.emplace_back();
      }
      grid.push_back(std::move(line));
    }
    rows_.clear();
    list_.clear();
    out.block(pipe_table(grid));
  }

  struct OpenLevel {
    int depth;
    int num_id;
    std::size_t width;
  };

  // Held by reference: both handlers must outlive this one and be fully parsed before the body is.
  const StylesHandler& styles_;
  const NumberingHandler& numbering_;
  std::vector<Frame> frames_;
  bool seen_root_ = false;
  int skip_depth_ = 0;
  Kind property_owner_ = Kind::paragraph;  // whose properties are open
  int body_depth_ = 0;
  int table_depth_ = 0;
  std::vector<Paragraph> paragraphs_;
  std::vector<std::vector<Cell>> rows_;
  std::vector<OpenLevel> list_;
  // Keyed by num_id, then depth, so the deeper levels of a list directly follow the current one
  // and can be erased as a range.
  std::map<std::pair<int, int>, int> counters_;
};

}  // namespace

// Styles and numbering are parsed before the main part because each paragraph is resolved as soon
// as it ends. When either part is absent its handler stays empty and the text is still read.
std::string docx_markdown(const std::filesystem::path& path) {
  ooxml::Package package(path);
  const std::string main = package.main_part();
  StylesHandler styles;
  NumberingHandler numbering;
  for (const auto& r : package.relationships(main)) {
    if (r.external || !package.has_part(r.target)) continue;
    if (ooxml::is_relationship_type(r.type, "styles")) package.parse(r.target, styles);
    else if (ooxml::is_relationship_type(r.type, "numbering")) package.parse(r.target, numbering);
  }
  BodyHandler body(styles, numbering);
  package.parse(main, body);
  return body.out.take();
}

}  // namespace varnel::kb_package
