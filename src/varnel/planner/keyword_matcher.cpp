#include "varnel/planner/keyword_matcher.hpp"

#include <algorithm>
#include <array>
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
    longest_ = std::max(longest_, k.size());
    if (k.empty()) matches_empty_ = true;
  }
  for (const auto& k : keywords_)
    for (unsigned char b : k)
      if (byte_class_[b] == 0) byte_class_[b] = static_cast<std::uint16_t>(classes_++);
  if (capacity >= NO_STATE / classes_) throw std::length_error("keyword set too large");

  // Trie.
  next_.assign(capacity * classes_, NO_STATE);
  std::vector<std::vector<std::uint32_t>> ends(capacity);
  std::uint32_t states = 1;
  for (std::uint32_t id = 0; id < keywords_.size(); ++id) {
    std::uint32_t s = 0;
    for (unsigned char b : keywords_[id]) {
      auto& t = next_[s * classes_ + byte_class_[b]];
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
  for (std::uint32_t c = 0; c < classes_; ++c) {
    auto& t = next_[c];
    if (t == NO_STATE || c == 0) {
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
    for (std::uint32_t c = 0; c < classes_; ++c) {
      auto& t = next_[s * classes_ + c];
      if (t == NO_STATE) {
        t = next_[fail[s] * classes_ + c];
      } else {
        fail[t] = next_[fail[s] * classes_ + c];
        queue.push_back(t);
      }
    }
  }
  // Renumber the states so that those with outputs come first, and store
  // each transition as the start of the target's row: the search then needs
  // neither a multiplication nor a look-up to know that nothing ends here.
  std::vector<std::uint32_t> order;  // new number -> old number
  order.reserve(states);
  for (std::uint32_t st = 0; st < states; ++st)
    if (!ends[st].empty()) order.push_back(st);
  const auto output_states = static_cast<std::uint32_t>(order.size());
  for (std::uint32_t st = 0; st < states; ++st)
    if (ends[st].empty()) order.push_back(st);
  std::vector<std::uint32_t> renumbered(states);
  for (std::uint32_t n = 0; n < states; ++n) renumbered[order[n]] = n;
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(states) * classes_);
  for (std::uint32_t n = 0; n < states; ++n)
    for (std::uint32_t c = 0; c < classes_; ++c)
      rows[n * classes_ + c] = renumbered[next_[order[n] * classes_ + c]] * classes_;
  next_ = std::move(rows);
  start_row_ = renumbered[0] * classes_;
  output_rows_ = output_states * classes_;

  output_start_.reserve(output_states + 1);
  for (std::uint32_t n = 0; n < output_states; ++n) {
    output_start_.push_back(static_cast<std::uint32_t>(outputs_.size()));
    outputs_.insert(outputs_.end(), ends[order[n]].begin(), ends[order[n]].end());
  }
  output_start_.push_back(static_cast<std::uint32_t>(outputs_.size()));
}

void KeywordMatcher::find(std::string_view text, std::vector<bool>& found) const {
  if (matches_empty_)
    for (std::size_t id = 0; id < keywords_.size(); ++id)
      if (keywords_[id].empty()) found[id] = true;
  const std::uint32_t* next = next_.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The keywords that end just before byte `end`, at the state of `row`.
  const auto report = [&](std::uint32_t row, std::size_t end) {
    const std::uint32_t state = row / classes_;
    const std::uint32_t first = output_start_[state], last = output_start_[state + 1];
    for (std::uint32_t o = first; o < last; ++o) {
      const std::uint32_t id = outputs_[o];
      if (found[id]) continue;
      if (whole_word_[id] && !is_word_occurrence(text, end - keywords_[id].size(), end)) continue;
      found[id] = true;
    }
  };
  // The text is cut into LANES parts, scanned side by side: each step of one
  // scan waits for the one before, the steps of several scans do not. A lane
  // starts (longest keyword - 1) bytes before its part, from the start
  // state, so it finds whole every keyword that ends within its part.
  constexpr std::size_t LANES = 8;
  const std::size_t part = text.size() / LANES;
  const std::size_t lead = longest_ > 0 ? longest_ - 1 : 0;
  std::array<std::size_t, LANES> at{};
  std::array<std::size_t, LANES> end{};
  end[0] = text.size();
  if (part > lead) {
    for (std::size_t l = 0; l < LANES; ++l) {
      at[l] = l == 0 ? 0 : l * part - lead;
      end[l] = l + 1 == LANES ? text.size() : (l + 1) * part;
    }
  }
  std::array<std::uint32_t, LANES> row;
  row.fill(start_row_);
  std::size_t together = end[0] - at[0];
  for (std::size_t l = 1; l < LANES; ++l) together = std::min(together, end[l] - at[l]);
  for (std::size_t i = 0; i < together; ++i) {
    for (std::size_t l = 0; l < LANES; ++l) {
      row[l] = next[row[l] + byte_class_[bytes[at[l] + i]]];
      if (row[l] < output_rows_) report(row[l], at[l] + i + 1);
    }
  }
  for (std::size_t l = 0; l < LANES; ++l) {
    for (std::size_t i = at[l] + together; i < end[l]; ++i) {
      row[l] = next[row[l] + byte_class_[bytes[i]]];
      if (row[l] < output_rows_) report(row[l], i + 1);
    }
  }
}

}  // namespace varnel
