#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/local_time.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/sha256.hpp"

namespace varnel {

// One file found by the scan. A plain value: stages never change a record in
// place, they return a copy with some fields changed.
struct FileRecord {
  std::string file_name;
  std::string relative_path;
  std::string category;
  std::string display_type;
  std::string extension;
  std::uint64_t size_bytes = 0;
  std::string modified_at;
  // The instant `modified_at` shows, as the file's status gave it; absent in
  // records made elsewhere (by hand, from saved text), whose instant is read
  // from `modified_at`. Not one of the record's fields by name.
  std::optional<std::int64_t> modified_seconds;
  std::string scan_status;
  std::string scan_note;
  std::string parse_status{NOT_PARSED};
  std::int64_t content_length = 0;
  std::int64_t document_scale = 0;
  std::string scale_unit;
  std::string parse_issue;
  std::string use_status{NOT_ASSESSED};
  std::string issues;
  std::string priority;
  std::string recommendation;
  std::string duplicate_group;
  std::string version_group;
  std::string sensitive_risks;
  std::int64_t sensitive_risk_count = 0;
  std::string suggested_knowledge_base{PENDING};
  // The relative path's own bytes where they are not valid UTF-8 (and the
  // text above shows U+FFFD), else empty: what tells two such files apart.
  // Not one of the record's fields by name.
  std::string native_path;
  // The SHA-256 of the file's bytes as the scan read them, which finds the
  // document again after a move or a rename; absent for an empty file, one
  // that changed under the scan, an inventory and a record made elsewhere.
  // No output shows it but the result file. Not one of the record's fields
  // by name.
  std::optional<platform::Digest> content_digest;

  bool operator==(const FileRecord&) const = default;

  // Fields that the scan fills from the reading result and the
  // classification; the rest of the record takes its defaults.
  struct Details {
    std::string category;
    std::string display_type;
    std::string scan_status{SCAN_STATUS_INVENTORIED};
    std::string scan_note;
    std::string parse_status{NOT_PARSED};
    std::int64_t content_length = 0;
    std::int64_t document_scale = 0;
    std::string scale_unit;
    std::string parse_issue;
  };

  // Why a record could not be built from a file's path and status: the path
  // is not under the root, or its time cannot be converted.
  struct Failure {
    enum class Kind { OUTSIDE_ROOT, UNCONVERTIBLE_TIME };
    Kind kind;
    std::string message;
    bool operator==(const Failure&) const = default;
  };

  // Reads the file's status once (following links) and derives name,
  // relative path, suffix, size and modification time. Throws
  // std::filesystem::filesystem_error when the status cannot be read,
  // std::invalid_argument when `path` does not lie under `root` and
  // std::out_of_range when its time cannot be converted.
  static FileRecord from_path(const std::filesystem::path& path,
                              const std::filesystem::path& root, Details details);
  // The same with the status already read by the caller (at this file's
  // turn); the two failures of the record itself come back as a value.
  static std::variant<FileRecord, Failure> from_status(const std::filesystem::path& path,
                                                       const std::filesystem::path& root,
                                                       const platform::FileStatus& status,
                                                       Details details);

  // The same for a path in native form, as a folder walk lists it: on POSIX
  // the name and the relative path come from the string itself, without
  // splitting it into components.
  // A scan's thread passes its clock (`clock`), which converts many times faster.
  static std::variant<FileRecord, Failure> from_native_status(const std::filesystem::path::string_type& path,
                                                              const std::filesystem::path& root,
                                                              const platform::FileStatus& status,
                                                              Details details,
                                                              platform::LocalClock* clock = nullptr);

  // Seconds since the epoch of the modification time: `modified_seconds`, or
  // else `modified_at` read back. Throws std::invalid_argument when only the
  // text is there and it is not ISO 8601.
  std::int64_t modified_instant() const;

  // A field's value: text, a signed count, or the size (unsigned, as wide as any file).
  using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t>;
  // Field names with their values; the names are static texts.
  using FieldList = std::vector<std::pair<std::string_view, FieldValue>>;

  // All 23 fields by name, in declared order.
  FieldList to_dict() const;

  // The same fields viewing this record's texts, without a copy (valid while
  // the record lives): what a writer of a million records reads.
  using FieldView = std::variant<std::string_view, std::int64_t, std::uint64_t>;
  using FieldViews = std::array<std::pair<std::string_view, FieldView>, 23>;
  FieldViews field_views() const;
};

// Where each of the 23 fields lives, by name, in declared order: the one
// list that the record's views and anything reading records back follow.
struct RecordFieldMember {
  std::string_view name;
  std::variant<std::string FileRecord::*, std::int64_t FileRecord::*, std::uint64_t FileRecord::*> member;
};
inline constexpr std::array<RecordFieldMember, 23> RECORD_FIELDS{{
    {"file_name", &FileRecord::file_name},
    {"relative_path", &FileRecord::relative_path},
    {"category", &FileRecord::category},
    {"display_type", &FileRecord::display_type},
    {"extension", &FileRecord::extension},
    {"size_bytes", &FileRecord::size_bytes},
    {"modified_at", &FileRecord::modified_at},
    {"scan_status", &FileRecord::scan_status},
    {"scan_note", &FileRecord::scan_note},
    {"parse_status", &FileRecord::parse_status},
    {"content_length", &FileRecord::content_length},
    {"document_scale", &FileRecord::document_scale},
    {"scale_unit", &FileRecord::scale_unit},
    {"parse_issue", &FileRecord::parse_issue},
    {"use_status", &FileRecord::use_status},
    {"issues", &FileRecord::issues},
    {"priority", &FileRecord::priority},
    {"recommendation", &FileRecord::recommendation},
    {"duplicate_group", &FileRecord::duplicate_group},
    {"version_group", &FileRecord::version_group},
    {"sensitive_risks", &FileRecord::sensitive_risks},
    {"sensitive_risk_count", &FileRecord::sensitive_risk_count},
    {"suggested_knowledge_base", &FileRecord::suggested_knowledge_base},
}};

// The suffix of a file name ("." included, Unicode lower-cased), or "" when
// the name has none: the last dot must be neither first nor last.
std::string name_suffix(std::string_view name);
// The suffix of a path's last component, by the same rule.
std::string path_suffix(const std::filesystem::path& path);
// The text of a native path's last component (invalid bytes as U+FFFD),
// as platform::path_text(path.filename()) gives it.
std::string native_file_name(const std::filesystem::path::string_type& path);
// The name without its suffix (the same rule: "a.tar.gz" → "a.tar", ".profile" stays).
std::string_view name_stem(std::string_view name);

inline constexpr std::string_view NO_EXTENSION = "无扩展名";

}  // namespace varnel
