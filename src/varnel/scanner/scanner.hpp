#pragma once
// The folder scan: walk, classify, read, assess, plan.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/models/file_record.hpp"
#include "varnel/models/knowledge_base_plan.hpp"

namespace varnel {

// phase text, current, total.
using ProgressCallback = std::function<void(std::string_view, std::int64_t, std::int64_t)>;

inline constexpr std::string_view PHASE_INVENTORY = "正在盘点资料";
inline constexpr std::string_view PHASE_READING = "正在检查资料能否读取";
inline constexpr std::string_view PHASE_GROUPS = "正在查找重复资料和多个版本";
inline constexpr std::string_view PHASE_PLANNING = "正在整理知识库建议";

inline constexpr std::string_view CATEGORY_SUPPORTED = "首批支持文档";
inline constexpr std::string_view CATEGORY_LEGACY = "待转换文档";
inline constexpr std::string_view CATEGORY_OTHER_BUSINESS = "其他业务文件";
inline constexpr std::string_view CATEGORY_OTHER = "其他文件";

using SuffixTable = std::vector<std::pair<std::string_view, std::string_view>>;
extern const SuffixTable SUPPORTED_DOCUMENTS;
extern const SuffixTable LEGACY_DOCUMENTS;
extern const SuffixTable OTHER_BUSINESS_FILES;
extern const std::vector<std::string_view> IGNORED_NAMES;
extern const std::vector<std::string_view> IGNORED_PREFIXES;
extern const std::vector<std::string_view> IGNORED_DIRECTORIES;

// The outcome of one scan of one folder.
struct ScanResult {
  std::filesystem::path root;
  std::vector<FileRecord> records;
  std::int64_t skipped_system_files = 0;
  std::vector<std::string> access_errors;
  std::vector<KnowledgeBasePlan> knowledge_base_plans;

  std::size_t total_files() const { return records.size(); }
  std::uint64_t total_size_bytes() const;
  // Keys in order of first occurrence in `records`.
  std::vector<std::pair<std::string, std::int64_t>> category_counts() const;
  std::vector<std::pair<std::string, std::int64_t>> type_counts() const;
};

struct Classification {
  std::string category;
  std::string display_type;
  std::string note;
};

Classification classify_file(const std::filesystem::path& path);
bool should_ignore(const std::filesystem::path& path) noexcept;

struct ScanOptions {
  bool parse_content = true;
  ProgressCallback progress_callback;
};

// Throws std::runtime_error "找不到待体检文件夹：…" / "请选择文件夹，而不是文件：…"
// before walking; every later failure of assessment or planning propagates.
ScanResult scan_folder(const std::filesystem::path& folder, const ScanOptions& options = {});

}  // namespace varnel
