// PowerPoint as Markdown: each slide a "## 第 N 页：<title>" section, its
// shapes' text as paragraphs and bullets with their levels (shapes inside
// groups included), tables as pipe tables, and the speaker notes as a
// "> 备注：" quote.
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "varnel/kb_package/markdown.hpp"
#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/presentation_parts.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel::kb_package {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

// One paragraph as the XML gives it; line breaks inside it stay as line feeds until the text is
// written out.
struct TextParagraph {
  std::string text;
  int level = 0;
  std::optional<bool> bullet;  // as the paragraph says; else the shape's kind decides
};

// The flags come from the shape's placeholder element. A plain text box has none, so all three
// stay false and its text becomes ordinary paragraphs.
struct ShapeText {
  bool title = false;
  bool body_placeholder = false;  // bullets unless a paragraph says otherwise
  bool notes_body = false;
  std::vector<TextParagraph> paragraphs;
};

// Reads the shapes of a slide or a notes page: text shapes with their
// paragraphs, and tables, in document order.
class ShapesHandler : public ooxml::XmlHandler {
 public:
  // Holds one of two things: a text shape when shape is set, otherwise a table.
  struct Block {
    std::optional<ShapeText> shape;
    std::vector<std::vector<std::string>> table;
  };
  std::vector<Block> blocks;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns == Ns::presentation && local == "sp") {
      // A fresh value drops the flags and paragraphs of the shape before it.
      shape_ = ShapeText{};
      in_shape_ = true;
    } else if (in_shape_ && ns == Ns::presentation && local == "ph") {
      const char* type = a.get("type");
      const std::string_view t = type != nullptr ? type : "";
      shape_.title = t == "title" || t == "ctrTitle";
      shape_.notes_body = t == "body";
      // A placeholder without a type counts as a body. The type "body" sets this flag and
      // notes_body; slides use the first and notes pages the second.
      shape_.body_placeholder = t.empty() || t == "body" || t == "obj";
    } else if (ns == Ns::drawing && local == "tbl") {
      in_table_ = true;
      table_.clear();
    } else if (in_table_ && ns == Ns::drawing && local == "tr") {
      table_.emplace_back();
    } else if (in_table_ && ns == Ns::drawing && local == "tc") {
      if (!table_.empty()) table_.back().emplace_back();
      // Counts afresh for each cell, so that end() can tell a cell's first paragraph from later
      // ones.
      cell_paragraphs_ = 0;
    } else if (ns == Ns::drawing && local == "p") {
      paragraph_ = TextParagraph{};
      in_paragraph_ = true;
    } else if (in_paragraph_ && ns == Ns::drawing && local == "pPr") {
      int level = 0;
      // A value that is not a number leaves the level at 0.
      if (const char* l = a.get("lvl")) std::from_chars(l, l + std::strlen(l), level);
      paragraph_.level = level;
    } else if (in_paragraph_ && ns == Ns::drawing && local == "buNone") {
      paragraph_.bullet = false;
    } else if (in_paragraph_ && ns == Ns::drawing && (local == "buChar" || local == "buAutoNum")) {
      paragraph_.bullet = true;
    } else if (in_paragraph_ && ns == Ns::drawing && local == "t") {
      // Characters are kept only inside this element, so white space between other elements stays
      // out of the text.
      in_text_ = true;
    } else if (in_paragraph_ && ns == Ns::drawing && local == "br") {
      paragraph_.text += '\n';
    }
  }

  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::drawing && local == "t") {
      in_text_ = false;
    } else if (ns == Ns::drawing && local == "p" && in_paragraph_) {
      in_paragraph_ = false;
      // The table is tested first, so a paragraph in a cell goes to that cell. One outside both a
      // table and a shape is dropped.
      if (in_table_) {
        if (!table_.empty() && !table_.back().empty()) {
          std::string& cell = table_.back().back();
          // The counter decides, not whether the cell is empty, so an empty first paragraph still
          // keeps its line. table_cell later turns the line feed into <br>.
          if (cell_paragraphs_++ > 0) cell += '\n';
          cell += paragraph_.text;
        }
      } else if (in_shape_) {
        shape_.paragraphs.push_back(std::move(paragraph_));
      }
    } else if (ns == Ns::drawing && local == "tbl") {
      in_table_ = false;
      blocks.push_back(Block{std::nullopt, std::move(table_)});
      // Brings the moved-from vector back to a known empty state.
      table_.clear();
    } else if (ns == Ns::presentation && local == "sp" && in_shape_) {
      in_shape_ = false;
      blocks.push_back(Block{std::move(shape_), {}});
    }
  }

  void text(std::string_view t) override {
    // Appending joins the several text runs of a paragraph without a gap.
    if (in_text_) paragraph_.text += t;
  }

 private:
  bool in_shape_ = false;
  bool in_paragraph_ = false;
  bool in_text_ = false;
  bool in_table_ = false;
  int cell_paragraphs_ = 0;
  ShapeText shape_;
  TextParagraph paragraph_;
  std::vector<std::vector<std::string>> table_;
};

// Keeps a heading, bullet or quote on one Markdown line: "A\nB" becomes "A B".
std::string one_line(std::string_view t) {
  std::string out;
  for (char c : text::strip(t)) out += (c == '\n' || c == '\r' || c == '\t' || c == '\v') ? ' ' : c;
  return out;
}

void write_shape(MarkdownWriter& out, const ShapeText& shape) {
  for (const TextParagraph& p : shape.paragraphs) {
    const std::string line = one_line(p.text);
    if (line.empty()) continue;
    // The paragraph's own bullet setting wins; without one, body placeholders give bullets and
    // other shapes give paragraphs.
    if (p.bullet.value_or(shape.body_placeholder)) {
      // Two spaces per level, so level 2 is indented by four. The max keeps a negative level from
      // becoming a huge count in the cast.
      out.list_item(std::string(static_cast<std::size_t>(std::max(0, p.level)) * 2, ' ') + "- " + line);
    } else {
      out.block(line);
    }
  }
}

// Takes the first internal notes relationship whose part is in the package; an empty name means
// the slide has no notes.
std::string notes_part(ooxml::Package& package, const std::string& slide) {
  for (const auto& r : package.relationships(slide))
    if (!r.external && ooxml::is_relationship_type(r.type, "notesSlide") && package.has_part(r.target))
      return r.target;
  return "";
}

}  // namespace

// Goes over a slide's blocks twice, because the heading must be written first while the title
// shape may stand anywhere among them. Slides are numbered from 1 in the order slide_parts gives.
std::string pptx_markdown(const std::filesystem::path& path) {
  ooxml::Package package(path);
  MarkdownWriter out;
  int number = 0;
  for (const std::string& part : slide_parts(package)) {
    ++number;
    ShapesHandler slide;
    package.parse(part, slide);
    std::string title;
    for (const auto& b : slide.blocks) {
      if (b.shape && b.shape->title) {
        for (const auto& p : b.shape->paragraphs) {
          const std::string line = one_line(p.text);
          if (line.empty()) continue;
          if (!title.empty()) title += ' ';
          title += line;
        }
        // Stops at the first title shape with text; an empty one lets the search go on.
        if (!title.empty()) break;
      }
    }
    out.block("## 第 " + std::to_string(number) + " 页" + (title.empty() ? "" : "：" + title));
    for (const auto& b : slide.blocks) {
      if (b.shape) {
        if (!b.shape->title) write_shape(out, *b.shape);
      } else {
        out.block(pipe_table(b.table));
      }
    }
    const std::string notes = notes_part(package, part);
    // The slide itself is already written, so this skips just the notes.
    if (notes.empty()) continue;
    ShapesHandler page;
    package.parse(notes, page);
    std::string quote;
    for (const auto& b : page.blocks) {
      // Keeps the body placeholder alone, so other shapes on the notes page, such as a page
      // number, stay out.
      if (!b.shape || !b.shape->notes_body) continue;
      for (const auto& p : b.shape->paragraphs) {
        const std::string line = one_line(p.text);
        if (line.empty()) continue;
        // Notes of "a" and "b" give "> 备注：a" and then "> b", one quote with the label on its first
        // line.
        quote += quote.empty() ? "> 备注：" + line : "\n> " + line;
      }
    }
    // With no notes text the quote is empty, and block ignores it.
    out.block(quote);
  }
  return out.take();
}

}  // namespace varnel::kb_package
