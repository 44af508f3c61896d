#pragma once
// What a later check-up keeps of an earlier one: per document only what the
// comparison reads, so that a previous result of a million documents costs a
// few hundred bytes each rather than a whole scan.
// Threads: plain values; share as const.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <optional>

#include "varnel/platform/sha256.hpp"

namespace varnel {

// One document of the earlier scan. The field names are those of FileRecord,
// so that code reading either kind of record reads both.
struct PreviousRecord {
  std::string relative_path;  // as shown
  std::string native_path;    // the path's own bytes where they are not valid UTF-8, else empty
  std::string use_status;
  std::string issues;
  std::string sensitive_risks;
  std::optional<platform::Digest> content_digest;
  bool operator==(const PreviousRecord&) const = default;
};

struct PreviousResult {
  std::int64_t format_version = 0;
  std::string program_version;
  std::string scanned_at;      // ISO 8601 local time with offset
  std::filesystem::path root;  // the scanned folder, absolute, by its exact name
  std::vector<PreviousRecord> records;
  // Counted as the records were read: distinct non-empty groups, plans with a name.
  std::int64_t duplicate_groups = 0, version_groups = 0, knowledge_bases = 0;
  bool operator==(const PreviousResult&) const = default;
};

}  // namespace varnel
