#pragma once
// What a reader of a word-processing part sees of its elements: shared by
// the plain-text reader and the Markdown of the knowledge-base package, so
// both read the same characters out of the same runs.
#include <optional>
#include <string_view>
#include <vector>

#include "varnel/ooxml/namespaces.hpp"

namespace varnel::docx {

// Elements whose content a reader does not see as paragraph text (ruby text
// is a pronunciation guide over the base text, which is kept; properties,
// deleted text and field instructions are never shown). Text boxes are
// listed apart: the plain text leaves them out, the Markdown keeps them.
inline bool is_hidden_element(std::string_view local) {
  return local == "del" || local == "moveFrom" || local == "delText" || local == "delInstrText" ||
         local == "instrText" || local == "pPr" || local == "rPr" || local == "sdtPr" ||
         local == "sdtEndPr" || local == "sectPr" || local == "tblPr" || local == "trPr" ||
         local == "tcPr" || local == "tblGrid" || local == "rt" || local == "rubyPr";
}
inline constexpr std::string_view TEXT_BOX_CONTENT = "txbxContent";

// The text that an empty element inside a run stands for, if any.
inline std::optional<std::string_view> run_character(std::string_view local) {
  if (local == "tab" || local == "ptab") return "\t";
  if (local == "br" || local == "cr") return "\n";
  if (local == "noBreakHyphen") return "-";
  return std::nullopt;
}

// The kind of frame a math or markup-compatibility element opens, for a
// handler whose frames hold a `kind` (an enum with `run`, `text` and
// `alternate`) and a `choice_taken`: a math run and its text read as a
// run's, and of the alternative renderings of one thing only the first
// choice is read. `kind` for an element of any other namespace; nothing
// when the element is to be skipped with its content.
template <class Frame, class Kind = decltype(Frame::kind)>
std::optional<Kind> shared_element_kind(ooxml::Ns ns, std::string_view local, std::vector<Frame>& frames,
                                        Kind kind) {
  const auto under = [&frames](Kind parent) { return !frames.empty() && frames.back().kind == parent; };
  if (ns == ooxml::Ns::math) {
    if (local == "r") return Kind::run;
    if (local == "t" && under(Kind::run)) return Kind::text;
  } else if (ns == ooxml::Ns::markup_compat) {
    if (local == "AlternateContent") return Kind::alternate;
    if ((local == "Choice" || local == "Fallback") && under(Kind::alternate)) {
      if (frames.back().choice_taken) return std::nullopt;
      frames.back().choice_taken = true;
    }
  }
  return kind;
}

}  // namespace varnel::docx
