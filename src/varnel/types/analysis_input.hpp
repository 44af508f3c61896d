#pragma once
#include <filesystem>

#include "varnel/models/file_record.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel {

// One document that was read: its path, its record as the scan built it and
// its reading result (text included).
struct AnalysisInput {
  std::filesystem::path path;
  FileRecord record;
  ParseResult parsed;
};

}  // namespace varnel
