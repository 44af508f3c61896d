/*
 * Decides which catalogue category a document belongs to. The document is reduced to four
 * normalised texts, one shared matcher finds the catalogue's keywords in each, and the weighted
 * hits become one score per category. The scores are sorted to pick a winner or leave the document
 * pending, and a sales result may then be narrowed by the theme anchor. Matcher and generic folder
 * names are built on first use and only read afterwards. contains_keyword and keyword_score search
 * directly instead of using the matcher.
 */
#include "varnel/planner/scoring.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "varnel/planner/categories.hpp"
#include "varnel/planner/keyword_matcher.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

// Both arguments must already be normalised, because the word test treats only lower-case letters
// and digits as part of a word.
bool contains_normalized(std::string_view text, std::string_view keyword) {
  if (!is_word_keyword(keyword)) return text.find(keyword) != std::string_view::npos;
  // An occurrence inside a longer word does not end the search. For "it" in "with it", the hit at
  // byte 1 is refused because "w" precedes it, and the one at byte 5 is accepted.
  for (auto pos = text.find(keyword); pos != std::string_view::npos;
       pos = text.find(keyword, pos + 1))
    if (is_word_occurrence(text, pos, pos + keyword.size())) return true;
  return false;
}

// The catalogue's keywords, each normalised once, as one matcher; keyword ids
// shared between categories ("报销", "财经") are matched once.
struct Catalogue {
  KeywordMatcher matcher;
  // One list per category, in the order of CATEGORIES; each id is a keyword's position in the
  // vector the matcher was built from.
  std::array<std::vector<std::size_t>, CATEGORIES.size()> keyword_ids;
};

Catalogue build_catalogue() {
  std::vector<std::string> distinct;
  std::array<std::vector<std::size_t>, CATEGORIES.size()> ids;
  for (std::size_t c = 0; c < CATEGORIES.size(); ++c) {
    for (auto keyword : CATEGORIES[c].keywords) {
      auto normalized = normalize(keyword);
      auto it = std::find(distinct.begin(), distinct.end(), normalized);
      // insert returns an iterator to the new element, so `it` stays usable for the id below even
      // when the vector has reallocated.
      if (it == distinct.end()) it = distinct.insert(distinct.end(), std::move(normalized));
      ids[c].push_back(static_cast<std::size_t>(it - distinct.begin()));
    }
  }
  return Catalogue{KeywordMatcher(std::move(distinct)), std::move(ids)};
}

const Catalogue& catalogue() {
  // Initialisation of a local static is thread-safe, so threads that arrive together wait for one
  // build.
  static const Catalogue instance = build_catalogue();
  return instance;
}

const std::vector<std::string>& normalized_generic_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (auto name : GENERIC_FOLDER_NAMES) out.push_back(normalize(name));
    return out;
  }();
  return names;
}

bool is_generic_normalized(std::string_view normalized_name) {
  const auto& names = normalized_generic_names();
  // Compares whole names: a folder that merely contains a generic name still counts as a theme.
  return std::find(names.begin(), names.end(), normalized_name) != names.end();
}

// The four texts a document is scored on, each normalised once. The body is
// a view: of the caller's normalised text when it has one (a copy of up to
// 50,000 code points per document saved), else of `own_body`.
struct ScoringTexts {
  std::string anchor;
  std::string folders;
  std::string file;
  // Stays empty when the caller supplies the normalised body.
  std::string own_body;
  std::string_view body;
  ScoringTexts() = default;
  ScoringTexts(const ScoringTexts&) = delete;  // `body` may view `own_body`
  ScoringTexts& operator=(const ScoringTexts&) = delete;
};

// Fills `texts` with those of `item`; the body's normalised text when the caller has it.
void scoring_texts(ScoringTexts& texts, const AnalysisInput& item,
                   std::optional<std::string_view> normalized_body = {}) {
  const auto relative = split_relative_path(item.record.relative_path);
  texts.anchor = normalize(theme_anchor_text(item, relative));
  // The last component is the file itself and is left out. Writing i + 1 < size() rather than i <
  // size() - 1 keeps an empty path from wrapping round. A first-level folder serving as the anchor
  // is counted here as well, so a keyword in it can bring 20 + 8 points.
  for (std::size_t i = 0; i + 1 < relative.size(); ++i) {
    auto folder = normalize(relative[i]);
    if (is_generic_normalized(folder)) continue;
    // Blanks keep keywords from matching across two folder names.
    if (!texts.folders.empty()) texts.folders += ' ';
    texts.folders += folder;
  }
  if (!relative.empty()) texts.file = normalize(name_stem(relative.back()));
  if (normalized_body) {
    // Only a view is kept, so the caller's buffer must outlive the use of `texts`.
    texts.body = *normalized_body;
  } else {
    // Cut first, normalised second: the limit applies to code points of the original text, and a
    // caller passing its own body has to follow the same order to get the same scores.
    texts.own_body = normalize(text::slice(item.parsed.text, 0, BODY_SCAN_LIMIT));
    texts.body = texts.own_body;
  }
}

// Number of the category's keywords found, per category, in catalogue order.
std::array<int, CATEGORIES.size()> category_hits(std::string_view normalized_text) {
  const auto& cat = catalogue();
  // Starts all false for each text, because find only sets entries and never clears them.
  std::vector<bool> found(cat.matcher.size(), false);
  cat.matcher.find(normalized_text, found);
  std::array<int, CATEGORIES.size()> hits{};
  for (std::size_t c = 0; c < CATEGORIES.size(); ++c)
    for (auto id : cat.keyword_ids[c])
      if (found[id]) ++hits[c];
  return hits;
}

CategoryScores scores_of(const ScoringTexts& texts) {
  const auto anchor = category_hits(texts.anchor);
  const auto folders = category_hits(texts.folders);
  const auto file = category_hits(texts.file);
  const auto body = category_hits(texts.body);
  CategoryScores scores;
  scores.reserve(CATEGORIES.size());
  for (std::size_t c = 0; c < CATEGORIES.size(); ++c) {
    // One anchor keyword, one in the file name and seven in the body give 20 + 0 + 5 + min(7, 5) =
    // 30. The cap keeps a long body from outweighing a single folder keyword.
    const int score = ANCHOR_WEIGHT * anchor[c] + FOLDER_WEIGHT * folders[c] +
                      FILE_WEIGHT * file[c] + std::min(BODY_WEIGHT * body[c], BODY_SCORE_CAP);
    scores.emplace_back(CATEGORIES[c].name, score);
  }
  return scores;
}

// Takes the scores by value because it reorders them. At least two entries are needed, as the best
// two are compared.
std::string choose_from(CategoryScores scores) {
  // Best score first; equal scores by name in code-point order (byte order
  // of UTF-8 is code-point order).
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  const int best = scores[0].second;
  const int second = scores[1].second;
  if (best < MIN_CHOICE_SCORE) return std::string(PENDING);
  // Two categories at 5 leave the document pending, while two at 8 go to the name that sorts
  // first. A lead of one point is enough from 3 upwards, so 4 against 3 is decided.
  if (best == second && best < MIN_TIED_SCORE) return std::string(PENDING);
  return std::string(scores[0].first);
}

// Expects an anchor that is already normalised. Names other than the sales category, PENDING
// included, pass through before any search.
std::string specialize_with_anchor(std::string_view normalized_anchor,
                                   std::string_view category_name) {
  if (category_name != SALES_CATEGORY) return std::string(category_name);
  // The dealer test comes first: an anchor naming both is a dealer theme.
  if (contains_normalized(normalized_anchor, normalize("经销商"))) return std::string(DEALER_CATEGORY);
  if (contains_normalized(normalized_anchor, normalize("销售助手")))
    return std::string(STORE_ASSISTANT_CATEGORY);
  return std::string(category_name);
}

}  // namespace

std::string normalize(std::string_view value) { return text::normalized(value); }

bool contains_keyword(std::string_view text, std::string_view keyword) {
  return contains_normalized(normalize(text), normalize(keyword));
}

// Normalises the text once for all keywords. The result is not capped, unlike the body part of a
// category score.
int keyword_score(std::string_view text, std::span<const std::string_view> keywords, int weight) {
  const auto normalized_text = normalize(text);
  int count = 0;
  for (auto keyword : keywords)
    if (contains_normalized(normalized_text, normalize(keyword))) ++count;
  return weight * count;
}

std::string_view path_separators() {
  // Static because the function returns a view of it, which must stay valid after the call.
  static const std::string separators = [] {
    std::string s = platform::separator_text();
    if (s.find('/') == std::string::npos) s += '/';
    return s;
  }();
  return separators;
}

std::vector<std::string> split_relative_path(std::string_view relative_path,
                                             std::string_view separators) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <=, a path ending in a separator gets one more round that adds nothing, and start then
  // moves past the end. "a//b/" gives "a" and "b"; an empty path gives no components.
  while (start <= relative_path.size()) {
    auto end = relative_path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = relative_path.size();
    if (end > start) parts.emplace_back(relative_path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string> split_relative_path(std::string_view relative_path) {
  return split_relative_path(relative_path, path_separators());
}

bool is_generic_folder_name(std::string_view name) {
  return is_generic_normalized(normalize(name));
}

// For /data/sales/q1/a.txt with the components q1 and a.txt, two steps up reach /data/sales, and
// the result is "sales".
std::string root_folder_name(const AnalysisInput& item, const std::vector<std::string>& relative) {
  std::filesystem::path ancestor = item.path;
  for (std::size_t level = 0; level < relative.size(); ++level) {
    if (!ancestor.has_relative_path()) return "";  // a root has no parent
    ancestor = ancestor.parent_path();
  }
  // A root ("/", "C:\") has an empty file name, so it gives "".
  return platform::path_text(ancestor.filename());
}

std::string theme_anchor_text(const AnalysisInput& item, const std::vector<std::string>& relative) {
  auto root_name = root_folder_name(item, relative);
  if (!is_generic_folder_name(root_name)) return root_name;
  // Two components are the least that include a folder. That folder is returned as it stands,
  // without a second test for generic names.
  return relative.size() >= 2 ? relative.front() : std::string();
}

// The scores may outlive `texts`: they hold views of the catalogue's names, not of the document's
// texts.
CategoryScores source_scores(const AnalysisInput& item) {
  ScoringTexts texts;
  scoring_texts(texts, item);
  return scores_of(texts);
}

std::string choose_category(const AnalysisInput& item) { return choose_from(source_scores(item)); }

// Checks the name first, so the path is split and normalised only for the sales category.
std::string specialize_category(const AnalysisInput& item, std::string_view category_name) {
  if (category_name != SALES_CATEGORY) return std::string(category_name);
  const auto relative = split_relative_path(item.record.relative_path);
  return specialize_with_anchor(normalize(theme_anchor_text(item, relative)), category_name);
}

std::string assign_category(const AnalysisInput& item) {
  ScoringTexts texts;
  scoring_texts(texts, item);
  // Reuses the anchor prepared for scoring, so choice and narrowing look at the same text.
  return specialize_with_anchor(texts.anchor, choose_from(scores_of(texts)));
}

// `normalized_body` is read only during the call, and item.parsed.text is not scanned at all.
std::string assign_category(const AnalysisInput& item, std::string_view normalized_body) {
  ScoringTexts texts;
  scoring_texts(texts, item, normalized_body);
  return specialize_with_anchor(texts.anchor, choose_from(scores_of(texts)));
}

}  // namespace varnel
