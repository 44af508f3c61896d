#pragma once
// What a reader of a word-processing part sees of its elements: shared by
// the plain-text reader and the Markdown of the knowledge-base package, so
// both read the same characters out of the same runs.
#include <optional>
#include <string_view>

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

}  // namespace varnel::docx
