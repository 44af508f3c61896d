#pragma once
// Duplicate and version groups across the documents of one scan.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/analyzers/findings.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/models/issue_texts.hpp"  // group-id prefixes and group findings

namespace varnel {

// Positions in the list of inputs, ascending. Lists of groups are ordered by
// their smallest position.
using DocumentGroup = std::vector<std::size_t>;

// A stem holding one of these (case-folded) looks like a spare copy.
inline constexpr std::array<std::string_view, 7> DUPLICATE_COPY_MARKERS = {
    "副本", "复件", "备份", "copy", "旧版", "历史版", "废弃"};

// Version, date and status markers in a file name, with the separators around them.
inline constexpr std::string_view VERSION_MARKER =
    R"re((?ix)(?:[\s_\-（(\[]*(?:最终|最新版|新版本|修订版?|更新版|定稿|草稿|送审稿|发布版|正式版|旧版|历史版|废弃版|备份|副本|复件|copy|final)\s*\d*|[\s_\-（(\[]*v(?:er(?:sion)?)?\.?\s*\d+(?:\.\d+)*|[\s_\-（(\[]*(?:19|20)\d{2}(?:[-_.年]\d{1,2})?(?:[-_.月]\d{1,2})?日?版?|[\s_\-（(\[]*第?\d+(?:\.\d+)*版)[\s_\-）)\]]*)re";
// Everything that is not a CJK ideograph, an ASCII letter or an ASCII digit.
// (The escapes are the compiler's: the pattern holds the characters themselves.)
inline constexpr std::string_view NON_TITLE_CHARACTERS = "[^\u3400-\u9fffA-Za-z0-9]+";

// Texts shorter than this (in content characters) take part in duplicate
// detection by their bytes only.
inline constexpr std::int64_t MIN_TEXT_SIGNATURE_LENGTH = 20;
// Shorter title keys are too generic to tie versions together.
inline constexpr std::size_t MIN_TITLE_KEY_LENGTH = 3;

// SHA-256 of the text after NFKC, full case folding and removal of all
// white space; nothing when nothing is left.
std::optional<platform::Digest> normalized_text_hash(std::string_view text);
// The same for a text already passed through text::normalized.
std::optional<platform::Digest> hash_of_normalized_text(std::string_view normalized);

// SHA-256 of the file's bytes. Throws std::system_error (a
// std::filesystem::filesystem_error) when the file cannot be opened or read
// or is not a regular file.
platform::Digest binary_hash(const std::filesystem::path& path);

// The facts of inputs whose records were made by hand, without the digest the
// scan takes where it reads a file: each missing one is taken from the file
// now (recorded_file_digest).
std::vector<DocumentFacts> facts_with_file_digests(const std::vector<AnalysisInput>& items);

// Groups of documents linked, directly or through others, by equal file
// bytes (the records' content digests) or equal normalised text (of at least
// MIN_TEXT_SIGNATURE_LENGTH content characters). A file without a digest
// only takes part through its text.
std::vector<DocumentGroup> find_duplicate_groups(const std::vector<AnalysisInput>& items);
std::vector<DocumentGroup> find_duplicate_groups(const std::vector<DocumentFacts>& documents);

TitleKey version_title_key(const std::filesystem::path& path);

// Families of differently named files in one folder that share a title key,
// at least one of them with an explicit marker, whose texts differ (or none
// of which has a text).
std::vector<DocumentGroup> find_version_groups(const std::vector<AnalysisInput>& items);
std::vector<DocumentGroup> find_version_groups(const std::vector<DocumentFacts>& documents);

// The member of `indexes` to keep: readable, not named like a copy, newest,
// longest, then the greatest case-folded relative path; the earliest position
// on a full tie. Throws std::invalid_argument when `indexes` is empty and
// std::out_of_range for a position outside `items`.
std::size_t choose_primary(const std::vector<std::size_t>& indexes,
                           const std::vector<AnalysisInput>& items);
std::size_t choose_primary(const std::vector<std::size_t>& indexes,
                           const std::vector<DocumentFacts>& documents);

// Whether a file name's stem, case-folded, holds one of DUPLICATE_COPY_MARKERS.
bool looks_like_copy_name(std::string_view file_name);

// What choose_primary compares, greatest first: readable, not named like a
// copy, newest, longest, then the greatest case-folded relative path.
struct PrimaryScore {
  int readable = 0;
  int not_copy = 0;
  std::int64_t modified = 0;
  std::int64_t content_length = 0;
  std::string path_key;  // UTF-8 byte order is code-point order
  auto operator<=>(const PrimaryScore&) const = default;
};
// The score of a record whose file is named `file_name`. Throws
// std::invalid_argument as FileRecord::modified_instant.
PrimaryScore primary_score(const FileRecord& record, std::string_view file_name);
PrimaryScore primary_score(const RecordFacts& record, std::string_view file_name);

// "重复组001" … "重复组999", "重复组1000": at least three digits.
std::string group_id(std::string_view prefix, std::size_t number);

// A document's part in the groups of a scan: group numbers count from 1,
// 0 where the document is in no group.
struct GroupMark {
  std::size_t duplicate = 0;
  bool primary = false;  // the member of its duplicate group to keep
  std::size_t version = 0;
  bool operator==(const GroupMark&) const = default;
};

// The duplicate and version groups, as one mark per document.
std::vector<GroupMark> group_marks(const std::vector<DocumentFacts>& documents);
// The findings of one document's groups, added as add_group_findings adds them.
void add_group_findings(Findings& findings, const GroupMark& mark);

// Forms the duplicate groups, then the version groups, and adds their
// findings to `findings` (one per item, same order). Numbering follows the
// order of `items`. Throws std::invalid_argument when the sizes differ.
void add_group_findings(const std::vector<AnalysisInput>& items, std::vector<Findings>& findings);
void add_group_findings(const std::vector<DocumentFacts>& documents, std::vector<Findings>& findings);

}  // namespace varnel
