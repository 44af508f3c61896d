#pragma once
// Builds the normalised text piece by piece, so large documents never hold
// a list of pieces next to the joined text: each piece is stripped, empty
// ones are skipped and neighbours are joined with one line feed.
#include <string>
#include <string_view>

#include "varnel/text/unicode.hpp"

namespace varnel {

class TextJoiner {
 public:
  void add(std::string_view piece) {
    std::string_view s = text::strip(piece);
    if (s.empty()) return;
    if (!text_.empty()) text_ += '\n';
    text_ += s;
  }
  // Appends everything another joiner collected, as if piece by piece.
  void add_joined(const TextJoiner& other) {
    if (other.text_.empty()) return;
    if (!text_.empty()) text_ += '\n';
    text_ += other.text_;
  }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace varnel
