#pragma once
// Category scoring: which catalogue category one document belongs to.
//
// Keywords are counted in four texts of falling weight: the theme anchor
// (20), the folder names on the relative path (8), the file stem (5) and the
// start of the document's text (1 per keyword, at most 5). The keyword
// catalogue is built once and only read: every function here may run on
// several threads at once.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/types/analysis_input.hpp"

namespace varnel {

inline constexpr int ANCHOR_WEIGHT = 20;
inline constexpr int FOLDER_WEIGHT = 8;
inline constexpr int FILE_WEIGHT = 5;
inline constexpr int BODY_WEIGHT = 1;
inline constexpr int BODY_SCORE_CAP = 5;
// Only this many code points of a document's text are looked at.
inline constexpr std::size_t BODY_SCAN_LIMIT = 50'000;

// Scores a category needs; below MIN_CHOICE_SCORE nothing is chosen, and a
// tie for the best score below MIN_TIED_SCORE leaves the document pending.
inline constexpr int MIN_CHOICE_SCORE = 3;
inline constexpr int MIN_TIED_SCORE = 8;

// NFKC followed by full case folding.
std::string normalize(std::string_view value);

// Whether `keyword` occurs in `text`, both compared in normalised form. A
// keyword made only of ASCII letters and digits (IT, HR, API, ...) must stand
// as a word: no ASCII letter or digit right before or after it.
bool contains_keyword(std::string_view text, std::string_view keyword);

// `weight` times the number of distinct keywords found in `text`.
int keyword_score(std::string_view text, std::span<const std::string_view> keywords, int weight);

// The characters that separate components of a relative path here: the
// platform's separator, and on Windows also the slash it accepts as well.
std::string_view path_separators();

// Components of a relative path, split at any of `separators`; empty
// components are dropped.
std::vector<std::string> split_relative_path(std::string_view relative_path,
                                             std::string_view separators);
std::vector<std::string> split_relative_path(std::string_view relative_path);


// Whether a folder name says nothing about a theme (compared normalised).
bool is_generic_folder_name(std::string_view name);

// The name of the scanned folder: the ancestor of the document's path as many
// levels up as `relative` has components. Empty for a file-system root or when
// the path has no ancestor that far up.
std::string root_folder_name(const AnalysisInput& item, const std::vector<std::string>& relative);

// The scanned folder's name, or, when that is generic, the first-level folder
// holding the document ("" for a document directly in the scanned folder).
std::string theme_anchor_text(const AnalysisInput& item, const std::vector<std::string>& relative);

// Each category's score, in catalogue order.
using CategoryScores = std::vector<std::pair<std::string_view, int>>;
CategoryScores source_scores(const AnalysisInput& item);

// A category name from CATEGORIES, or PENDING.
std::string choose_category(const AnalysisInput& item);

// Turns the sales category into its dealer or store-assistant form when the
// theme anchor says so; any other name is returned unchanged.
std::string specialize_category(const AnalysisInput& item, std::string_view category_name);

// specialize_category(item, choose_category(item)), deriving the document's
// texts only once.
std::string assign_category(const AnalysisInput& item);
// The same with the body text already normalised by the caller: normalize()
// of the text's first BODY_SCAN_LIMIT code points.
std::string assign_category(const AnalysisInput& item, std::string_view normalized_body);

}  // namespace varnel
