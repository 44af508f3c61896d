#include "varnel/kb_package/selection.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/new_folder.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::kb_package {
namespace {

constexpr std::string_view REASON_SEPARATOR = "：";

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool fit_by_grade(const FileRecord& r) {
  return r.parse_status == DIRECT && (r.use_status == READY || r.use_status == NEEDS_WORK);
}

std::string grade_reason(const FileRecord& r) {
  std::string reason = r.use_status;
  if (!r.issues.empty()) reason.append(REASON_SEPARATOR).append(r.issues);
  else if (r.parse_status != DIRECT) reason.append(REASON_SEPARATOR).append(r.parse_status);
  return reason;
}

constexpr std::string_view MD_SUFFIX = ".md";

// The name as the desktops' file systems compare it: coarser than any of
// them (NFKC with case folding), so two names one of them takes for the
// same never pass as different here; a needless number is the worst case.
std::string name_key(std::string_view name) { return text::normalized(name); }

// The mask's "*" as a file name can hold it.
std::string file_name_text(std::string_view masked) {
  std::string out;
  out.reserve(masked.size());
  for (char c : masked) {
    if (c == '*') out += "＊";
    else out += c;
  }
  return out;
}

// `part` cut by whole characters until it and `units_after` more fit in one
// component of a name.
std::string_view cut_to_fit(std::string_view part, std::size_t units_after) {
  while (!part.empty() && platform::name_units(part) + units_after > platform::MAX_NAME_UNITS)
    part = part.substr(0, text::previous_code_point_start(part, part.size()));
  return part;
}

// `name` ("<folders>/<file>.md") with every part short enough for the file
// systems, leaving room for `reserved` (a number's " (2)") before ".md": a
// source's own name fits, but ".md" and the mask's wider "＊" may not. The
// file keeps its ".<suffix>.md" ending; only a suffix too long to keep is cut.
std::string fitted(std::string_view name, std::string_view reserved = {}) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', start)) {
    out.append(cut_to_fit(name.substr(start, slash - start), 0)).append("/");
    start = slash + 1;
  }
  const std::string_view file = name.substr(start, name.size() - start - MD_SUFFIX.size());
  std::string ending = std::string(reserved) + std::string(MD_SUFFIX);
  const std::size_t dot = file.rfind('.');
  std::string_view stem = file;
  if (dot != std::string_view::npos && dot > 0 &&
      platform::name_units(file.substr(dot)) + platform::name_units(ending) < platform::MAX_NAME_UNITS) {
    stem = file.substr(0, dot);
    ending.insert(0, file.substr(dot));
  }
  return out.append(cut_to_fit(stem, platform::name_units(ending))).append(ending);
}

// The number goes after the suffix, before ".md".
std::string numbered(std::string_view name, int number) {
  return fitted(name, " (" + std::to_string(number) + ")");
}

}  // namespace

bool is_restricted(const FileRecord& record) {
  for (std::string_view label : {SENSITIVE_LABEL_SALARY, SENSITIVE_LABEL_CONTRACT, SENSITIVE_LABEL_CONFIDENTIAL}) {
    std::string marker(label);
    marker.append(DETAIL_OPEN);
    if (holds(record.sensitive_risks, marker)) return true;
  }
  return false;
}

std::string package_path_text(std::string_view relative_path) {
  const std::string& separator = platform::separator_text();
  if (separator == "/") return std::string(relative_path);
  std::string out;
  for (std::size_t pos = 0;;) {
    const std::size_t at = relative_path.find(separator, pos);
    out.append(relative_path.substr(pos, at - pos));
    if (at == std::string_view::npos) return out;
    out += '/';
    pos = at + separator.size();
  }
}

std::string package_file(const FileRecord& record, bool restricted) {
  std::string out = record.suggested_knowledge_base;
  out += '/';
  if (restricted) out.append(RESTRICTED_FOLDER).append("/");
  for (char c : record.relative_path) out += c == '\\' ? '/' : c;
  return out + ".md";
}

std::vector<std::string> package_file_names(std::span<const FileRecord> records,
                                            std::span<const Selection> selections) {
  std::vector<std::string> names(records.size());
  std::set<std::string> taken;   // keys of the files' names
  std::set<std::string> folders;  // keys of every folder the files lie in
  std::vector<std::size_t> renamed;
  std::vector<std::string> keys(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!selections[i].included) continue;
    names[i] = fitted(file_name_text(mask_personal_data(package_file(records[i], selections[i].restricted)).text));
    const std::string& key = keys[i] = name_key(names[i]);
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      folders.insert(key.substr(0, slash));
    if (!taken.insert(key).second) renamed.push_back(i);
  }
  // A file's name that is also a folder's gives way, whichever came first.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!names[i].empty() && folders.contains(keys[i])) renamed.push_back(i);
  std::sort(renamed.begin(), renamed.end());
  renamed.erase(std::unique(renamed.begin(), renamed.end()), renamed.end());
  for (std::size_t i : renamed) {
    for (int number = 2;; ++number) {
      std::string candidate = numbered(names[i], number);
      const std::string key = name_key(candidate);
      if (folders.contains(key) || !taken.insert(key).second) continue;
      names[i] = std::move(candidate);
      break;
    }
  }
  return names;
}

std::vector<Selection> select_documents(std::span<const FileRecord> records) {
  std::vector<Selection> out(records.size());
  // The copy to keep of each duplicate group.
  std::map<std::string_view, std::size_t> kept_copy;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!records[i].duplicate_group.empty() && holds(records[i].issues, DUPLICATE_PRIMARY_ISSUE))
      kept_copy.try_emplace(records[i].duplicate_group, i);

  for (std::size_t i = 0; i < records.size(); ++i) {
    const FileRecord& r = records[i];
    Selection& s = out[i];
    s.restricted = is_restricted(r);
    const auto copy_of = r.duplicate_group.empty() ? kept_copy.end() : kept_copy.find(r.duplicate_group);
    if (copy_of != kept_copy.end() && copy_of->second != i) {
      s.reason = std::string(DUPLICATE_LEFT_OUT) + package_path_text(records[copy_of->second].relative_path);
    } else if (!fit_by_grade(r)) {
      s.reason = grade_reason(r);
    } else {
      s.included = true;
    }
  }

  // Of each version group, the newest member still in; ties as for duplicates.
  struct Best {
    std::size_t index;
    std::int64_t modified;
    PrimaryScore score;
  };
  std::map<std::string_view, Best> newest;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FileRecord& r = records[i];
    if (!out[i].included || r.version_group.empty()) continue;
    Best candidate{i, r.modified_instant(), primary_score(r, r.file_name)};
    auto [it, inserted] = newest.try_emplace(r.version_group, candidate);
    if (!inserted && std::tie(candidate.modified, candidate.score) > std::tie(it->second.modified, it->second.score))
      it->second = std::move(candidate);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FileRecord& r = records[i];
    if (!out[i].included || r.version_group.empty()) continue;
    const std::size_t best = newest.at(r.version_group).index;
    if (best == i) continue;
    out[i].included = false;
    out[i].reason = std::string(VERSION_LEFT_OUT_LEAD) + package_path_text(records[best].relative_path) + std::string(VERSION_LEFT_OUT_TAIL);
  }
  return out;
}

}  // namespace varnel::kb_package
