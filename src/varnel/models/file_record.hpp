#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/file_status.hpp"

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

  // Reads the file's status once (following links) and derives name,
  // relative path, suffix, size and modification time. Throws
  // std::filesystem::filesystem_error when the status cannot be read and
  // std::invalid_argument when `path` does not lie under `root`.
  static FileRecord from_path(const std::filesystem::path& path,
                              const std::filesystem::path& root, Details details);
  // The same with the status already read by the caller (at this file's turn).
  static FileRecord from_status(const std::filesystem::path& path,
                                const std::filesystem::path& root,
                                const platform::FileStatus& status, Details details);

  // A field's value: text, a signed count, or the size (unsigned, as wide as any file).
  using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t>;
  // Field names with their values; the names are static texts.
  using FieldList = std::vector<std::pair<std::string_view, FieldValue>>;

  // All 23 fields by name, in declared order.
  FieldList to_dict() const;
};

// The suffix of a file name ("." included, Unicode lower-cased), or "" when
// the name has none: the last dot must be neither first nor last.
std::string name_suffix(std::string_view name);
// The name without its suffix (the same rule: "a.tar.gz" → "a.tar", ".profile" stays).
std::string_view name_stem(std::string_view name);

inline constexpr std::string_view NO_EXTENSION = "无扩展名";

}  // namespace varnel
