/*
 * Builds FileRecord and ScanResult values in memory, so the report can be tested without scanning
 * a folder.
 */
#pragma once
// Small records for the report tests: only the fields the report reads.
#include <string>
#include <utility>

#include "varnel/models/vocabulary.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::report::testing {

// The defaults describe a problem-free Word file. file_name receives the full relative path,
// folders included.
inline FileRecord record(std::string relative_path, std::string display_type = "Word",
                         std::string_view parse_status = DIRECT, std::string_view use_status = READY) {
  FileRecord r;
  r.relative_path = std::move(relative_path);
  r.file_name = r.relative_path;
  r.display_type = std::move(display_type);
  r.parse_status = std::string(parse_status);
  r.use_status = std::string(use_status);
  return r;
}

// Works on its own copy and replaces the issue text rather than adding to it.
inline FileRecord with_issues(FileRecord r, std::string issues) {
  r.issues = std::move(issues);
  return r;
}

// Knowledge base plans are left for the test to fill in.
inline ScanResult scan(std::vector<FileRecord> records, std::string root = "/data/资料") {
  ScanResult result;
  result.root = root;
  result.records = std::move(records);
  return result;
}

}  // namespace varnel::report::testing
