// Presentation reader: the text of each slide's own shapes and tables, and
// a count of slides whose layout is hard to use for question answering
// (tables, charts and groups; many separate text boxes; pictures mixed with
// text). Layouts, masters, notes and the inside of groups are not read.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "varnel/models/issue_texts.hpp"
#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/parsers/presentation_parts.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/parsers/text_joiner.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

// Both mixed limits must be reached together: two pictures beside one text shape do not count, two
// pictures beside two text shapes do.
constexpr int MANY_TEXT_SHAPES = 5;
constexpr int MIXED_PICTURES = 2;
constexpr int MIXED_TEXT_SHAPES = 2;

// Collects the relationship ids of the slide list in document order. That order becomes the slide
// order, so ids are neither sorted nor deduplicated here.
class PresentationHandler : public ooxml::XmlHandler {
 public:
  std::vector<std::string> slide_ids;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    // The first element seen is the root, so a wrong main part is refused before any id is
    // collected.
    if (!seen_root_) {
      seen_root_ = true;
      if (ns != Ns::presentation || local != "presentation")
        fail_damaged(VALUE_ERROR, "main part is not a presentation");
    }
    if (ns == Ns::presentation && local == "sldIdLst") in_list_ = true;
    if (in_list_ && ns == Ns::presentation && local == "sldId") {
      // The relationship id is looked up by namespace because the element also carries a plain id
      // attribute, which is the slide's own number and names no part.
      const char* id = a.get(Ns::office_rels, "id");
      if (id == nullptr) fail_damaged(KEY_ERROR, "slide without relationship id");
      slide_ids.emplace_back(id);
    }
  }
  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::presentation && local == "sldIdLst") in_list_ = false;
  }

 private:
  bool seen_root_ = false;
  bool in_list_ = false;
};

// What one slide's shape tree showed. Only shapes with non-blank text count in text_shapes, and
// pictures inside groups are not counted, since groups are skipped whole.
struct SlideFacts {
  int text_shapes = 0;
  int pictures = 0;
  bool structured = false;
};

// Walks one slide. Shapes are the direct children of the slide's shape tree
// (or of the first choice of an alternate-content block standing there).
class SlideHandler : public ooxml::XmlHandler {
 public:
  // The joiner is held by reference and filled while the slide is parsed, so it must outlive the
  // handler.
  explicit SlideHandler(TextJoiner& out) : out_(out) {}
  SlideFacts facts;

  // Every start either pushes one frame or raises skip_depth_, and end undoes exactly that. A new
  // early return that does neither would shift the roles of all later elements.
  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return;
    }
    if (!seen_root_) {
      seen_root_ = true;
      if (ns != Ns::presentation || local != "sld") fail_damaged(VALUE_ERROR, "part is not a slide");
    }
    // The parent's role is read before this element's own frame is pushed. The root has no parent
    // and counts as other.
    Role parent = frames_.empty() ? Role::other : frames_.back().role;
    Role role = Role::other;
    if (parent == Role::tree) {
      role = start_shape(ns, local);
      if (role == Role::skip) {
        // The skipped element counts itself and gets no frame. A group holding one shape takes the
        // depth through 1, 2, 1 and 0, and normal reading resumes after the group's own end.
        skip_depth_ = 1;
        return;
      }
    } else if (ns == Ns::presentation && local == "spTree" && frames_.size() == 2 &&
               frames_[1].role == Role::common_slide) {
      role = Role::tree;
    } else if (ns == Ns::presentation && local == "cSld" && frames_.size() == 1) {
      role = Role::common_slide;
    } else if (parent == Role::alternate && ns == Ns::markup_compat && (local == "Choice" || local == "Fallback")) {
      // Here frames_.back() is still the alternate-content element. Its branches hold the same
      // content in different forms, so reading a second one would count shapes and text twice. A
      // Fallback is read only when no Choice came before it.
      if (frames_.back().choice_taken) {
        skip_depth_ = 1;
        return;
      }
      frames_.back().choice_taken = true;
      // Giving the branch the tree role makes its children go through start_shape like shapes
      // standing directly on the slide.
      role = Role::tree;
    } else if (in_shape_ != Shape::none) {
      role = start_in_shape(ns, local, a, parent);
    }
    frames_.push_back(Frame{role, false});
  }

  // The role on the stack decides what to close, so element names need no second check. A shape or
  // cell hands over its text only here, once all its runs have been appended.
  void end(Ns, std::string_view) override {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    Role role = frames_.back().role;
    frames_.pop_back();
    switch (role) {
      case Role::text_shape: {
        // Every text-capable shape gives a piece, even an empty one.
        out_.add(shape_text_);
        // Placeholders left empty or holding only white space do not push a slide towards the text
        // shape limits.
        if (!text::strip(shape_text_).empty()) ++facts.text_shapes;
        in_shape_ = Shape::none;
        break;
      }
      case Role::frame_shape:
        in_shape_ = Shape::none;
        break;
      // Each cell is a piece of its own, so non-empty cells end up on separate lines, in the order
      // they stand in the table.
      case Role::table_cell:
        out_.add(cell_text_);
        in_cell_ = false;
        break;
      case Role::text_body:
        in_body_ = false;
        break;
      default:
        break;
    }
  }

  // Only characters directly inside a run's text element count, which keeps out the white space
  // between tags. Appending also handles text that arrives in several calls.
  void text(std::string_view t) override {
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().role == Role::run_text) append(t);
  }

 private:
  // skip is only an answer from start_shape and never reaches the stack. The role other keeps the
  // stack balanced for elements that need no action.
  enum class Role {
    other, skip, common_slide, tree, alternate, text_shape, frame_shape, text_body, table_cell, paragraph,
    run, run_text
  };
  enum class Shape { none, text, frame };
  struct Frame {
    Role role;
    // Has a meaning only on an alternate frame; other frames leave it false.
    bool choice_taken;
  };

  // Classifies a direct child of the shape tree. Whatever is not a text shape, a graphic frame or
  // alternate content is skipped with everything in it, after groups and pictures have left their
  // mark in facts.
  Role start_shape(Ns ns, std::string_view local) {
    if (ns == Ns::markup_compat && local == "AlternateContent") return Role::alternate;
    if (ns != Ns::presentation) return Role::skip;
    if (local == "sp") {
      in_shape_ = Shape::text;
      shape_text_.clear();
      // The paragraph count starts again for each shape and each cell, so that neither begins with
      // a line feed.
      paragraphs_ = 0;
      return Role::text_shape;
    }
    if (local == "graphicFrame") {
      in_shape_ = Shape::frame;
      return Role::frame_shape;
    }
    if (local == "grpSp") {
      facts.structured = true;
      return Role::skip;
    }
    if (local == "pic") ++facts.pictures;
    return Role::skip;
  }

  Role start_in_shape(Ns ns, std::string_view local, const Attributes& a, Role parent) {
    // A shape's text body is in the presentation namespace, while a table cell's is in the drawing
    // namespace, hence the two separate tests for the same local name.
    if (in_shape_ == Shape::text && ns == Ns::presentation && local == "txBody" &&
        parent == Role::text_shape) {
      in_body_ = true;
      return Role::text_body;
    }
    if (in_shape_ == Shape::frame && ns == Ns::drawing) {
      if (local == "graphicData") {
        const char* uri = a.get("uri");
        // The URI tells what the frame holds before its content is read. A chart marks the slide
        // as structured but adds no text, because only table cells open a buffer inside a frame.
        if (uri != nullptr && (ooxml::is_table_uri(uri) || ooxml::is_chart_uri(uri))) facts.structured = true;
        return Role::other;
      }
      if (local == "tc") {
        in_cell_ = true;
        cell_text_.clear();
        paragraphs_ = 0;
        return Role::table_cell;
      }
      if (local == "txBody" && in_cell_) {
        in_body_ = true;
        return Role::text_body;
      }
    }
    if (!in_body_ || ns != Ns::drawing) return Role::other;
    if (local == "p") {
      // The line feed goes in front of the second and later paragraphs: three paragraphs give two
      // line feeds and no trailing one.
      if (paragraphs_++ > 0) append("\n");
      return Role::paragraph;
    }
    // Fields, such as a slide number, keep their displayed text in the same kind of child as
    // ordinary runs.
    if (local == "r" || local == "fld") return Role::run;
    if (local == "t" && parent == Role::run) return Role::run_text;
    if (local == "br") append("\n");
    return Role::other;
  }

  // Inside a frame but outside a cell there is no buffer, and the text is dropped.
  void append(std::string_view t) {
    if (in_shape_ == Shape::text) shape_text_ += t;
    else if (in_cell_) cell_text_ += t;
  }

  TextJoiner& out_;
  std::vector<Frame> frames_;
  bool seen_root_ = false;
  int skip_depth_ = 0;
  Shape in_shape_ = Shape::none;
  bool in_body_ = false;
  bool in_cell_ = false;
  int paragraphs_ = 0;
  std::string shape_text_;
  std::string cell_text_;
};

}  // namespace

std::vector<std::string> slide_parts(ooxml::Package& package) {
  const std::string main = package.main_part();
  PresentationHandler presentation;
  package.parse(main, presentation);
  const ooxml::RelationshipIndex rels(package.relationships(main));
  std::vector<std::string> parts;
  parts.reserve(presentation.slide_ids.size());
  for (const auto& id : presentation.slide_ids) {
    const ooxml::Relationship& rel = rels.by_id(id);
    // An external target is refused before the package is asked for it, as it names nothing inside
    // the package.
    if (rel.external || !package.has_part(rel.target)) fail_damaged(KEY_ERROR, "missing slide " + rel.target);
    parts.push_back(rel.target);
  }
  return parts;
}

namespace {

// Reads each distinct slide once, then adds its text and facts for every place it has in the slide
// list.
ParseResult parse_pptx_package(ooxml::Package& package) {
  // A slide part is read once however often the slide list names it: a
  // list that repeats one slide thousands of times costs one parse.
  struct ReadSlide {
    TextJoiner text;
    SlideFacts facts;
  };
  std::unordered_map<std::string, ReadSlide> read_slides;
  // The same limit bounds each slide's joiner and the whole document. Repeated slides cost no new
  // parse, but add_joined still counts their text each time.
  const std::uint64_t max_text = package.limits().max_text_bytes;
  TextJoiner text(max_text);
  std::set<std::int64_t> structured, multi_text, mixed;
  std::int64_t number = 0;
  for (const std::string& part : slide_parts(package)) {
    ++number;
    auto found = read_slides.find(part);
    if (found == read_slides.end()) {
      ReadSlide read{TextJoiner(max_text), {}};
      SlideHandler slide(read.text);
      package.parse(part, slide);
      // The facts are copied out before the move. The handler refers to read.text and must not be
      // used once read has moved into the map.
      read.facts = slide.facts;
      found = read_slides.emplace(part, std::move(read)).first;
    }
    const SlideFacts& facts = found->second.facts;
    text.add_joined(found->second.text);
    // Positions are stored rather than part names, so a troublesome slide listed twice counts
    // twice. One slide may also stand in several of the sets.
    if (facts.structured) structured.insert(number);
    if (facts.text_shapes >= MANY_TEXT_SHAPES) multi_text.insert(number);
    if (facts.pictures >= MIXED_PICTURES && facts.text_shapes >= MIXED_TEXT_SHAPES) mixed.insert(number);
  }

  ParseResult result = direct_result(text.take());
  result.document_scale = number;
  result.scale_unit = std::string(UNIT_PAGES);
  if (!structured.empty())
    result.layout_warnings.push_back(structured_slides_warning(structured.size()));
  if (!multi_text.empty())
    result.layout_warnings.push_back(multi_text_slides_warning(multi_text.size()));
  if (!mixed.empty()) result.layout_warnings.push_back(mixed_slides_warning(mixed.size()));
  return result;
}

}  // namespace

ParseResult parse_pptx(const std::filesystem::path& path) {
  ooxml::Package package(path);
  return parse_pptx_package(package);
}

ParseResult parse_pptx_bytes(const std::filesystem::path& path, std::string bytes) {
  ooxml::Package package(path, std::move(bytes));
  return parse_pptx_package(package);
}

}  // namespace varnel
