#include "varnel/planner/keyword_matcher.hpp"

#include <deque>
#include <limits>
#include <stdexcept>

namespace varnel {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Normalised text holds no upper-case ASCII, so only these bind a word.
bool binds_word(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr std::uint32_t NO_STATE = std::numeric_limits<std::uint32_t>::max();

}  // namespace

bool is_word_keyword(std::string_view normalized_keyword) {
  if (normalized_keyword.empty()) return false;
  for (char c : normalized_keyword)
    if (!is_ascii_alnum(c)) return false;
  return true;
}

// UTF-8 keeps ASCII bytes out of multi-byte sequences, so the neighbouring
// byte is ASCII exactly when the neighbouring character is.
bool is_word_occurrence(std::string_view text, std::size_t start, std::size_t end) {
  if (start > 0 && binds_word(text[start - 1])) return false;
  if (end < text.size() && binds_word(text[end])) return false;
  return true;
}

KeywordMatcher::KeywordMatcher(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {
  whole_word_.reserve(keywords_.size());
  std::size_t capacity = 1;
  for (const auto& k : keywords_) {
    whole_word_.push_back(is_word_keyword(k));
    capacity += k.size();
    if (k.empty()) matches_empty_ = true;
  }
  if (capacity >= NO_STATE / 256) throw std::length_error("keyword set too large");

  // Trie.
  next_.assign(capacity * 256, NO_STATE);
  std::vector<std::vector<std::uint32_t>> ends(capacity);
  std::uint32_t states = 1;
  for (std::uint32_t id = 0; id < keywords_.size(); ++id) {
    std::uint32_t s = 0;
    for (unsigned char b : keywords_[id]) {
      auto& t = next_[s * 256 + b];
      if (t == NO_STATE) t = states++;
      s = t;
    }
    if (!keywords_[id].empty()) ends[s].push_back(id);
  }

  // Failure links in breadth-first order; missing transitions borrow those of
  // the failure state, and each state inherits the outputs of its failure
  // state, so the search follows one transition per byte.
  std::vector<std::uint32_t> fail(states, 0);
  std::deque<std::uint32_t> queue;
  for (unsigned b = 0; b < 256; ++b) {
    auto& t = next_[b];
    if (t == NO_STATE) {
      t = 0;
    } else {
      fail[t] = 0;
      queue.push_back(t);
    }
  }
  while (!queue.empty()) {
    const std::uint32_t s = queue.front();
    queue.pop_front();
    for (auto id : ends[fail[s]]) ends[s].push_back(id);
    for (unsigned b = 0; b < 256; ++b) {
      auto& t = next_[s * 256 + b];
      if (t == NO_STATE) {
        t = next_[fail[s] * 256 + b];
      } else {
        fail[t] = next_[fail[s] * 256 + b];
        queue.push_back(t);
      }
    }
  }
  next_.resize(static_cast<std::size_t>(states) * 256);

  output_start_.reserve(states + 1);
  for (std::uint32_t s = 0; s < states; ++s) {
    output_start_.push_back(static_cast<std::uint32_t>(outputs_.size()));
    outputs_.insert(outputs_.end(), ends[s].begin(), ends[s].end());
  }
  output_start_.push_back(static_cast<std::uint32_t>(outputs_.size()));
}

void KeywordMatcher::find(std::string_view text, std::vector<bool>& found) const {
  if (matches_empty_)
    for (std::size_t id = 0; id < keywords_.size(); ++id)
      if (keywords_[id].empty()) found[id] = true;
  std::uint32_t s = 0;
  const std::uint32_t* next = next_.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    s = next[s * 256 + static_cast<unsigned char>(text[i])];
    const std::uint32_t first = output_start_[s], last = output_start_[s + 1];
    for (std::uint32_t o = first; o < last; ++o) {
      const std::uint32_t id = outputs_[o];
      if (found[id]) continue;
      const std::size_t end = i + 1;
      if (whole_word_[id] && !is_word_occurrence(text, end - keywords_[id].size(), end)) continue;
      found[id] = true;
    }
  }
}

}  // namespace varnel
