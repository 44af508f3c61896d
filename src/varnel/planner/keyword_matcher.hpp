#pragma once
// Finds which of a fixed set of keywords occur in a text, in one pass over the
// text (an Aho–Corasick automaton over UTF-8 bytes). Scoring a document's body
// against the whole catalogue this way costs one scan instead of one per
// keyword.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class KeywordMatcher {
 public:
  // `keywords` must already be normalised. A keyword made only of ASCII
  // letters and digits matches only as a word (see contains_keyword).
  explicit KeywordMatcher(std::vector<std::string> keywords);

  std::size_t size() const { return keywords_.size(); }

  // found[i] becomes true for every keyword i that occurs in the normalised
  // `text`; entries already true stay true. `found` must have size() entries.
  void find(std::string_view text, std::vector<bool>& found) const;

 private:
  std::vector<std::string> keywords_;
  std::vector<bool> whole_word_;
  // Bytes that occur in no keyword share class 0; the transition table is
  // indexed by class, which keeps it small enough to stay in cache.
  std::array<std::uint16_t, 256> byte_class_{};
  std::uint32_t classes_ = 1;
  // Row start of a state + class -> row start of the next state. States at
  // which keywords end come first, below output_rows_.
  std::vector<std::uint32_t> next_;
  std::uint32_t start_row_ = 0;
  std::uint32_t output_rows_ = 0;
  std::vector<std::uint32_t> output_start_;  // per output state, into outputs_
  std::vector<std::uint32_t> outputs_;       // keyword ids ending at each output state
  bool matches_empty_ = false;
  std::size_t longest_ = 0;  // bytes of the longest keyword
};

// Whether a normalised keyword must stand as a whole word.
bool is_word_keyword(std::string_view normalized_keyword);

// Whether the occurrence at bytes [start, end) of `text` stands as a word:
// no ASCII lower-case letter or digit right before or after it.
bool is_word_occurrence(std::string_view text, std::size_t start, std::size_t end);

}  // namespace varnel
