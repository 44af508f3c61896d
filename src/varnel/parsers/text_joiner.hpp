#pragma once
// Builds the normalised text piece by piece, so large documents never hold
// a list of pieces next to the joined text: each piece is stripped, empty
// ones are skipped and neighbours are joined with one line feed.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "varnel/types/read_failure.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel {

class TextJoiner {
 public:
  // Joining beyond `max_bytes` fails with "MemoryError".
  explicit TextJoiner(std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max())
      : max_bytes_(max_bytes) {}

  void add(std::string_view piece) {
    std::string_view s = text::strip(piece);
    if (s.empty()) return;
    make_room(s.size());
    if (!text_.empty()) text_ += '\n';
    text_ += s;
  }
  // Appends everything another joiner collected, as if piece by piece.
  void add_joined(const TextJoiner& other) {
    if (other.text_.empty()) return;
    make_room(other.text_.size());
    if (!text_.empty()) text_ += '\n';
    text_ += other.text_;
  }
  const std::string& text() const { return text_; }
  std::uint64_t max_bytes() const { return max_bytes_; }
  std::string take() { return std::move(text_); }

 private:
  void make_room(std::size_t piece) {
    const std::uint64_t needed = std::uint64_t{text_.size()} + (text_.empty() ? 0 : 1) + piece;
    if (needed > max_bytes_) fail_other(MEMORY_ERROR, "extracted text too large");
  }

  std::string text_;
  std::uint64_t max_bytes_;
};

}  // namespace varnel
