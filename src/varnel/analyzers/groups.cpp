#include "varnel/analyzers/groups.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "varnel/analyzers/hashing.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

// ---------------------------------------------------------------- names

std::string name_text(const std::filesystem::path& path) {
  return platform::path_text(path.filename());
}

// Case-folded text of a path for comparisons. A name need not be valid
// text; its repaired text could make different names look equal, so its own
// bytes are kept beside it in that case.
std::string comparison_text(const std::filesystem::path& path) {
  std::string out = text::case_fold(platform::path_text(path));
  if (const std::string raw = platform::bytes_beyond_text(path); !raw.empty()) {
    out.push_back('\0');
    out += raw;
  }
  return out;
}

struct TitlePatterns {
  text::Pattern marker{VERSION_MARKER, text::Pattern::CASELESS};
  text::Pattern non_title{NON_TITLE_CHARACTERS};
};

TitleKey title_key_of(const std::filesystem::path& path, const TitlePatterns& patterns) {
  const std::string name = name_text(path);
  const std::string folded = text::normalized(name_stem(name));
  TitleKey result;
  std::string without_markers;
  without_markers.reserve(folded.size());
  std::size_t copied = 0;
  patterns.marker.for_each_match(folded, [&](const text::Match& m) {
    result.has_marker = true;
    without_markers.append(folded, copied, m.start - copied);
    copied = m.end;
  });
  without_markers.append(folded, copied, std::string::npos);
  result.key = patterns.non_title.replace_all(without_markers, "");
  return result;
}

// ---------------------------------------------------------------- digests

// ---------------------------------------------------------------- linking

// Disjoint sets over positions: union by size with path halving, so linking
// n documents costs close to n steps whatever the order of the links.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t n) : parent_(n), size_(n, 1) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
  }

  std::size_t find(std::size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  void unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

  std::size_t size_of(std::size_t x) { return size_[find(x)]; }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

std::vector<DocumentGroup> duplicate_groups(const std::vector<DocumentFacts>& items) {
  const std::size_t n = items.size();
  DisjointSets sets(n);
  // Signature → the first document filed under it; every later one is
  // linked to that one, which joins all documents sharing the signature.
  // The bytes and the texts keep a map each: the same digest of a file and
  // of a text is no link.
  std::unordered_map<platform::Digest, std::size_t, platform::DigestHash> first_by_bytes, first_by_text;
  auto file_under = [&](auto& first_holder, const platform::Digest& signature, std::size_t i) {
    const auto [it, inserted] = first_holder.emplace(signature, i);
    if (!inserted) sets.unite(it->second, i);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (items[i].record.content_digest) file_under(first_by_bytes, *items[i].record.content_digest, i);
    if (items[i].parsed.content_length >= MIN_TEXT_SIGNATURE_LENGTH && items[i].text_hash)
      file_under(first_by_text, *items[i].text_hash, i);
  }

  // Walking the positions in order fills every group in ascending order and
  // opens the groups in the order of their smallest member.
  std::vector<DocumentGroup> groups;
  std::unordered_map<std::size_t, std::size_t> group_of_root;
  for (std::size_t i = 0; i < n; ++i) {
    if (sets.size_of(i) < 2) continue;
    const auto [it, inserted] = group_of_root.emplace(sets.find(i), groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

std::vector<DocumentGroup> version_groups(const std::vector<DocumentFacts>& items) {
  struct Family {
    DocumentGroup members;
    bool any_marker = false;
  };
  std::vector<Family> families;  // in the order first filed
  std::unordered_map<std::string, std::size_t> family_of;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TitleKey& title = items[i].title_key;
    if (text::code_point_count(title.key) < MIN_TITLE_KEY_LENGTH) continue;
    // A title key holds no NUL, so the first NUL ends it.
    std::string filing = title.key;
    filing.push_back('\0');
    filing += comparison_text(std::filesystem::path(items[i].path).parent_path());
    const auto [it, inserted] = family_of.emplace(std::move(filing), families.size());
    if (inserted) families.emplace_back();
    Family& family = families[it->second];
    family.members.push_back(i);
    family.any_marker = family.any_marker || title.has_marker;
  }

  std::vector<DocumentGroup> groups;
  for (Family& family : families) {
    if (family.members.size() < 2 || !family.any_marker) continue;

    const auto name_of = [&](std::size_t member) {
      return comparison_text(std::filesystem::path(items[member].path).filename());
    };
    const std::string first_name = name_of(family.members.front());
    bool names_differ = false;
    for (std::size_t k = 1; k < family.members.size() && !names_differ; ++k)
      names_differ = name_of(family.members[k]) != first_name;
    if (!names_differ) continue;

    // Identical readable texts are copies, not versions: duplicate detection
    // deals with them.
    const platform::Digest* first_text = nullptr;
    bool texts_differ = false;
    for (std::size_t member : family.members) {
      if (!items[member].text_hash) continue;
      const platform::Digest& digest = *items[member].text_hash;
      if (!first_text) {
        first_text = &digest;
      } else if (digest != *first_text) {
        texts_differ = true;
        break;
      }
    }
    if (!texts_differ && first_text) continue;

    groups.push_back(std::move(family.members));
  }
  return groups;
}

// ---------------------------------------------------------------- primary

// The score from what a full record and the assessment's facts both hold.
template <typename Record>
PrimaryScore score_of(const Record& record, std::string_view file_name) {
  PrimaryScore score;
  score.readable = record.parse_status == DIRECT ? 1 : 0;
  score.not_copy = looks_like_copy_name(file_name) ? 0 : 1;
  score.modified = record.modified_instant();
  score.content_length = record.content_length;
  score.path_key = text::case_fold(record.relative_path);
  return score;
}

PrimaryScore primary_score(const DocumentFacts& item) {
  return primary_score(item.record, name_text(item.path));
}

}  // namespace

bool looks_like_copy_name(std::string_view file_name) {
  const std::string stem = text::case_fold(name_stem(file_name));
  for (std::string_view marker : DUPLICATE_COPY_MARKERS)
    if (stem.find(marker) != std::string::npos) return true;
  return false;
}

PrimaryScore primary_score(const FileRecord& record, std::string_view file_name) {
  return score_of(record, file_name);
}
PrimaryScore primary_score(const RecordFacts& record, std::string_view file_name) {
  return score_of(record, file_name);
}

std::optional<platform::Digest> normalized_text_hash(std::string_view text) {
  // Reading results carry valid UTF-8; anything else is repaired rather than
  // allowed to fail the whole assessment.
  std::string repaired;
  if (!text::is_valid_utf8(text)) {
    repaired = text::make_valid_utf8(text);
    text = repaired;
  }
  return hash_of_normalized_text(text::normalized(text));
}

std::optional<platform::Digest> hash_of_normalized_text(std::string_view folded) {
  std::string kept;
  kept.reserve(folded.size());
  // Runs between white space are kept whole.
  const auto* s = reinterpret_cast<const unsigned char*>(folded.data());
  const std::size_t n = folded.size();
  std::size_t run = 0;
  std::size_t pos = 0;
  // Only ASCII up to the blank and the lead bytes C2, E1, E2 and E3 begin a
  // white-space character; any other character is stepped over by its lead
  // byte's length, as next_code_point steps. Each step is a branch of its
  // own rather than a length looked up: the next byte's place then does not
  // wait for this byte to be read.
  while (pos < n) {
    const unsigned char b = s[pos];
    if (b > 0x20 && b < 0x80) {
      ++pos;
      continue;
    }
    if ((b >= 0xE4 && b <= 0xEF) || b == 0xE0) {
      pos += 3;
      continue;
    }
    if (b >= 0xF0) {
      pos += 4;
      continue;
    }
    if (b >= 0x80 && b < 0xE0 && b != 0xC2) {
      pos += 2;
      continue;
    }
    const std::size_t start = pos;
    // U+3001–U+303F (the punctuation of Chinese text) share E3 80 with
    // U+3000; the rest of E3 holds no white space.
    if (s[pos] == 0xE3 && pos + 2 < n && (s[pos + 1] != 0x80 || s[pos + 2] != 0x80)) {
      pos += 3;
      continue;
    }
    if (text::is_white_space(text::next_code_point(folded, pos))) {
      kept.append(folded, run, start - run);
      run = pos;
    }
  }
  kept.append(folded, run, n - run);
  if (kept.empty()) return std::nullopt;
  return sha256_of(kept);
}

platform::Digest binary_hash(const std::filesystem::path& path) { return *digest_regular_file(path).digest; }

std::vector<DocumentFacts> facts_with_file_digests(const std::vector<AnalysisInput>& items) {
  std::vector<DocumentFacts> documents = document_facts(items);
  for (DocumentFacts& document : documents)
    if (!document.record.content_digest)
      document.record.content_digest = recorded_file_digest(
          std::filesystem::path(document.path), document.record.size_bytes, document.record.modified_instant());
  return documents;
}

std::vector<DocumentGroup> find_duplicate_groups(const std::vector<AnalysisInput>& items) {
  return duplicate_groups(facts_with_file_digests(items));
}

std::vector<DocumentGroup> find_duplicate_groups(const std::vector<DocumentFacts>& documents) {
  return duplicate_groups(documents);
}

TitleKey version_title_key(const std::filesystem::path& path) {
  // Compiled once: compiling per name cost more than the rest of a small file's reading.
  static const TitlePatterns patterns;
  return title_key_of(path, patterns);
}

std::vector<DocumentGroup> find_version_groups(const std::vector<AnalysisInput>& items) {
  return version_groups(document_facts(items));
}

std::vector<DocumentGroup> find_version_groups(const std::vector<DocumentFacts>& documents) {
  return version_groups(documents);
}

std::size_t choose_primary(const std::vector<std::size_t>& indexes,
                           const std::vector<AnalysisInput>& items) {
  if (indexes.empty()) throw std::invalid_argument("choose_primary needs at least one member");
  return choose_primary(indexes, document_facts(items));
}

std::size_t choose_primary(const std::vector<std::size_t>& indexes,
                           const std::vector<DocumentFacts>& items) {
  if (indexes.empty()) throw std::invalid_argument("choose_primary needs at least one member");
  std::size_t best = indexes.front();
  PrimaryScore best_score = primary_score(items.at(best));
  for (std::size_t k = 1; k < indexes.size(); ++k) {
    const std::size_t candidate = indexes[k];
    PrimaryScore score = primary_score(items.at(candidate));
    // On equal scores the earlier position stays.
    if (score > best_score || (score == best_score && candidate < best)) {
      best = candidate;
      best_score = std::move(score);
    }
  }
  return best;
}

std::string group_id(std::string_view prefix, std::size_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03zu", number);
  return std::string(prefix) + digits;
}

void add_group_findings(const std::vector<AnalysisInput>& items, std::vector<Findings>& findings) {
  if (findings.size() != items.size())
    throw std::invalid_argument("group findings need one findings record per document");
  add_group_findings(facts_with_file_digests(items), findings);
}

std::vector<GroupMark> group_marks(const std::vector<DocumentFacts>& items) {
  std::vector<GroupMark> marks(items.size());
  const std::vector<DocumentGroup> duplicates = duplicate_groups(items);
  for (std::size_t g = 0; g < duplicates.size(); ++g) {
    const std::size_t primary = choose_primary(duplicates[g], items);
    for (std::size_t member : duplicates[g]) {
      marks[member].duplicate = g + 1;
      marks[member].primary = member == primary;
    }
  }
  const std::vector<DocumentGroup> versions = version_groups(items);
  for (std::size_t g = 0; g < versions.size(); ++g)
    for (std::size_t member : versions[g]) marks[member].version = g + 1;
  return marks;
}

void add_group_findings(Findings& f, const GroupMark& mark) {
  if (mark.duplicate != 0) {
    f.duplicate_group = group_id(DUPLICATE_GROUP_PREFIX, mark.duplicate);
    if (mark.primary)
      add_finding(f, DUPLICATE_PRIMARY_ISSUE, DUPLICATE_PRIMARY_RECOMMENDATION, NEEDS_WORK, MEDIUM);
    else
      add_finding(f, DUPLICATE_COPY_ISSUE, DUPLICATE_COPY_RECOMMENDATION, NOT_READY, MEDIUM);
  }
  if (mark.version != 0) {
    f.version_group = group_id(VERSION_GROUP_PREFIX, mark.version);
    add_finding(f, VERSION_ISSUE, VERSION_RECOMMENDATION, NEEDS_WORK, MEDIUM);
  }
}

void add_group_findings(const std::vector<DocumentFacts>& items, std::vector<Findings>& findings) {
  if (findings.size() != items.size())
    throw std::invalid_argument("group findings need one findings record per document");
  const std::vector<GroupMark> marks = group_marks(items);
  for (std::size_t i = 0; i < items.size(); ++i) add_group_findings(findings[i], marks[i]);
}

}  // namespace varnel
