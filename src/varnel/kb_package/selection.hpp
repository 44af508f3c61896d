#pragma once
// Which records of a finished scan go into the knowledge-base package, and
// why each of the others stays out: the one rule every part of the package
// (files, chunks, list, note) follows.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/models/file_record.hpp"

namespace varnel::kb_package {

inline constexpr std::string_view PACKAGE_FOLDER = "知识库入库包";
inline constexpr std::string_view RESTRICTED_FOLDER = "受限资料";
inline constexpr std::string_view DUPLICATE_LEFT_OUT = "与保留的资料完全相同：";
inline constexpr std::string_view VERSION_LEFT_OUT_LEAD = "较早版本，已收入：";
inline constexpr std::string_view VERSION_LEFT_OUT_TAIL = "；请确认当前正式有效的版本";

// The decision for one record. A plain value.
struct Selection {
  bool included = false;
  std::string reason;       // why it stays out; "" when included
  bool restricted = false;  // salary, contract-amount or confidentiality hits
  bool operator==(const Selection&) const = default;
};

// One decision per record, in the order of `records`:
// - read directly and graded ready or needs-work;
// - of a duplicate group only the copy to keep; the others point to it;
// - of a version group only the newest of the members that would go in
//   (ties: not named like a copy, more content, greater case-folded path,
//   earlier record); the others point to it;
// - everything else gives its grade and issues.
std::vector<Selection> select_documents(std::span<const FileRecord> records);

// Whether the record's sensitive summary names a category that belongs in
// a restricted knowledge base.
bool is_restricted(const FileRecord& record);

// A record's relative path as the package writes it in its texts (front
// matter, chunks, list, reasons): "/" between the parts on every system, so
// a folder's package reads the same wherever it was made.
std::string package_path_text(std::string_view relative_path);

// "<knowledge base>/<relative path>.md", or ".../受限资料/..." when
// restricted, with "/" between the parts whatever the system's separator.
std::string package_file(const FileRecord& record, bool restricted);

// The name each included record's file gets in the package ("" for the
// others), in the order of `records`: package_file with its personal numbers
// masked, the mask written "＊" (Windows refuses "*" in a file name), and
// unique where the desktops' file systems compare names: masking can make
// two names equal, and names that differ only in case or Unicode form are
// one name on Windows and macOS. The first record holding a name keeps it;
// each later one, and a file whose name is another file's folder, gets
// " (2)", " (3)" … before ".md", the lowest number still free, so one scan
// always gives the same names. Every part of a name fits one component of
// the file systems (255 bytes, or UTF-16 units on Windows): a longer file
// name is cut by whole characters before its ".<suffix>.md" ending (and its
// number), then made unique as above.
std::vector<std::string> package_file_names(std::span<const FileRecord> records,
                                            std::span<const Selection> selections);

}  // namespace varnel::kb_package
