// Word reader: the paragraphs that stand in the document body, then the
// cells of the body's tables row by row. A paragraph's text is what a reader
// sees in it: runs in order, including those inside hyperlinks, fields,
// content controls, smart tags and tracked insertions; deleted text,
// field instructions and text boxes anchored in the paragraph are left out.
#include <string>
#include <vector>

#include "varnel/ooxml/package.hpp"
#include "varnel/parsers/docx_elements.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/types/read_failure.hpp"
#include "varnel/parsers/readers.hpp"
#include "varnel/parsers/text_joiner.hpp"

namespace varnel {
namespace {

using ooxml::Attributes;
using ooxml::Ns;

class DocumentHandler : public ooxml::XmlHandler {
 public:
  explicit DocumentHandler(std::uint64_t max_text_bytes) : body(max_text_bytes), cells(max_text_bytes) {}
  TextJoiner body;
  TextJoiner cells;

  void start(Ns ns, std::string_view local, const Attributes&) override {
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
    Kind parent = frames_.empty() ? Kind::transparent : frames_.back().kind;
    if (ns == Ns::wordprocessing) {
      if (local == "body") {
        kind = Kind::body;
        ++body_depth_;
      } else if (local == "p") {
        kind = Kind::paragraph;
        if (++paragraph_depth_ == 1) paragraph_.clear();
      } else if (local == "r") {
        kind = Kind::run;
      } else if (parent == Kind::run && local == "t") {
        kind = Kind::text;
      } else if (parent == Kind::run && docx::run_character(local)) {
        append(*docx::run_character(local));
      } else if (local == "tbl") {
        kind = Kind::table;
        ++table_depth_;
      } else if (local == "tc") {
        kind = Kind::cell;
        if (table_depth_ == 1) {
          cell_.clear();
          cell_paragraphs_ = 0;
        }
      } else if (is_skipped(local)) {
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
    Kind kind = frames_.back().kind;
    frames_.pop_back();
    switch (kind) {
      case Kind::body:
        --body_depth_;
        break;
      case Kind::paragraph:
        if (--paragraph_depth_ == 0) finish_paragraph();
        break;
      case Kind::table:
        --table_depth_;
        break;
      case Kind::cell:
        if (table_depth_ == 1) cells.add(cell_);
        break;
      default:
        break;
    }
  }

  void text(std::string_view t) override {
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().kind == Kind::text) append(t);
  }

 private:
  enum class Kind { transparent, body, paragraph, run, text, table, cell, alternate };
  struct Frame {
    Kind kind;
    bool choice_taken;
  };

  static bool is_skipped(std::string_view local) {
    return docx::is_hidden_element(local) || local == docx::TEXT_BOX_CONTENT;
  }

  void append(std::string_view t) {
    if (paragraph_depth_ > 0 && body_depth_ > 0) paragraph_ += t;
  }

  void finish_paragraph() {
    if (body_depth_ == 0) return;
    if (table_depth_ == 0) {
      body.add(paragraph_);
    } else {
      // Paragraphs of tables nested in a cell belong to that cell's text.
      if (cell_paragraphs_++ > 0) cell_ += '\n';
      cell_ += paragraph_;
    }
  }

  std::vector<Frame> frames_;
  bool seen_root_ = false;
  int skip_depth_ = 0;
  int body_depth_ = 0;
  int paragraph_depth_ = 0;
  int table_depth_ = 0;
  std::string paragraph_;
  std::string cell_;
  int cell_paragraphs_ = 0;
};

}  // namespace

namespace {

ParseResult parse_docx_package(ooxml::Package& package) {
  std::string main = package.main_part();
  DocumentHandler handler(package.limits().max_text_bytes);
  package.parse(main, handler);
  // All body paragraphs come first, then the cells of all tables.
  handler.body.add_joined(handler.cells);
  std::string text = handler.body.take();
  return direct_result(std::move(text));
}

}  // namespace

ParseResult parse_docx(const std::filesystem::path& path) {
  ooxml::Package package(path);
  return parse_docx_package(package);
}

ParseResult parse_docx_bytes(const std::filesystem::path& path, std::string bytes) {
  ooxml::Package package(path, std::move(bytes));
  return parse_docx_package(package);
}

}  // namespace varnel
