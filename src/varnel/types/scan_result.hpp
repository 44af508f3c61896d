#pragma once
// The outcome of one scan, and the progress callback the scan reports to.
// Header-only so that the outputs (report, workbooks, window) read a result
// without linking any reader. A ScanResult is a plain value: once returned it
// is only read, so it may be shared between threads as const.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varnel/models/file_record.hpp"
#include "varnel/models/knowledge_base_plan.hpp"

namespace varnel {

// phase text, current, total.
using ProgressCallback = std::function<void(std::string_view, std::int64_t, std::int64_t)>;

// Counts keyed by text, keys in order of first occurrence.
using OrderedCounts = std::vector<std::pair<std::string, std::int64_t>>;

struct ScanResult {
  std::filesystem::path root;
  std::vector<FileRecord> records;
  std::int64_t skipped_system_files = 0;
  std::vector<std::string> access_errors;
  std::vector<KnowledgeBasePlan> knowledge_base_plans;

  std::size_t total_files() const { return records.size(); }

  std::uint64_t total_size_bytes() const {
    std::uint64_t total = 0;
    for (const auto& record : records) total += record.size_bytes;
    return total;
  }

  OrderedCounts category_counts() const { return count_in_order(&FileRecord::category); }
  OrderedCounts type_counts() const { return count_in_order(&FileRecord::display_type); }

 private:
  OrderedCounts count_in_order(std::string FileRecord::*field) const {
    OrderedCounts counts;
    std::unordered_map<std::string_view, std::size_t> slot;
    for (const auto& record : records) {
      const std::string& key = record.*field;
      const auto [it, inserted] = slot.try_emplace(key, counts.size());
      if (inserted) counts.emplace_back(key, 0);
      ++counts[it->second].second;
    }
    return counts;
  }
};

}  // namespace varnel
