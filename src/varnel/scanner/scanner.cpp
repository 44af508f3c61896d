#include "varnel/scanner/scanner.hpp"

#include <algorithm>
#include <stdexcept>

#include "varnel/analyzers/findings.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/planner/planner.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel {

const SuffixTable SUPPORTED_DOCUMENTS = {
    {".docx", "Word"}, {".pdf", "PDF"}, {".xlsx", "Excel"},
    {".pptx", "PPT"},  {".txt", "文本"}, {".md", "文本"},
};
const SuffixTable LEGACY_DOCUMENTS = {
    {".doc", "Word（旧格式）"}, {".xls", "Excel（旧格式）"}, {".ppt", "PPT（旧格式）"},
};
const SuffixTable OTHER_BUSINESS_FILES = {
    {".csv", "表格数据"}, {".rtf", "富文本"}, {".odt", "开放文档"},
    {".ods", "开放表格"}, {".odp", "开放演示文稿"},
};
const std::vector<std::string_view> IGNORED_NAMES = {".ds_store", "thumbs.db", "desktop.ini"};
const std::vector<std::string_view> IGNORED_PREFIXES = {"~$", ".~lock."};
const std::vector<std::string_view> IGNORED_DIRECTORIES = {
    "$recycle.bin", "system volume information", "__pycache__"};

namespace {

const std::string_view* find_suffix(const SuffixTable& table, std::string_view suffix) {
  for (const auto& [key, value] : table)
    if (key == suffix) return &value;
  return nullptr;
}

template <typename Counted>
std::vector<std::pair<std::string, std::int64_t>> count_in_order(
    const std::vector<FileRecord>& records, Counted field) {
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (const auto& record : records) {
    const std::string& key = record.*field;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it == counts.end()) counts.emplace_back(key, 1);
    else ++it->second;
  }
  return counts;
}

struct Walk {
  std::vector<std::filesystem::directory_entry> kept;
  std::int64_t skipped = 0;
  std::vector<std::string> errors;
};

using WalkErrorCallback = std::function<void(const std::error_code&, const std::filesystem::path&)>;

// Lists one directory completely. A listing that fails, at its opening or
// part-way, is reported and loses the whole directory.
bool list_directory(const std::filesystem::path& dir,
                    std::vector<std::filesystem::directory_entry>& entries,
                    const WalkErrorCallback& on_walk_error) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  if (ec) {
    on_walk_error(ec, dir);
    entries.clear();
    return false;
  }
  return true;
}

// Top-down, depth-first, subdirectories in listing order; links are never followed.
Walk walk_tree(const std::filesystem::path& root) {
  Walk walk;
  const WalkErrorCallback on_walk_error = [&walk](const std::error_code& ec,
                                                  const std::filesystem::path& dir) {
    walk.errors.push_back(platform::system_error_text(ec, dir));
  };
  std::vector<std::filesystem::directory_entry> pending;
  std::error_code root_status;  // a root that vanished fails at its listing instead
  pending.emplace_back(root, root_status);
  std::vector<std::filesystem::directory_entry> entries;
  std::vector<std::filesystem::directory_entry> subdirectories;
  while (!pending.empty()) {
    const std::filesystem::directory_entry current = std::move(pending.back());
    pending.pop_back();
    const std::filesystem::path& dir = current.path();
    entries.clear();
    if (!list_directory(dir, entries, on_walk_error)) continue;
    subdirectories.clear();
    std::error_code ec;
    // Entries are moved out once used, so each path is built only once.
    std::vector<bool> directory(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto& entry = entries[i];
      const bool is_link = entry.is_symlink(ec);
      directory[i] = entry.is_directory(ec);
      if (!directory[i]) continue;
      if (is_link || should_ignore(entry.path())) ++walk.skipped;
      else subdirectories.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto& entry = entries[i];
      if (directory[i]) continue;
      if (entry.is_symlink(ec)) continue;  // links to files and broken links are dropped
      if (should_ignore(entry.path())) ++walk.skipped;
      else walk.kept.push_back(std::move(entry));
    }
    for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it)
      pending.push_back(std::move(*it));
  }
  return walk;
}

std::filesystem::path resolve_root(const std::filesystem::path& folder) {
  std::filesystem::path root = platform::expand_user(folder);
  std::error_code ec;
  root = std::filesystem::absolute(root, ec);
  if (ec) throw std::filesystem::filesystem_error("cannot resolve folder", folder, ec);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(root, ec);
  if (!ec) root = resolved;
  else root = root.lexically_normal();
  // No trailing separator, except for a file-system root.
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root;
}

// Sorts by case-folded relative path, then file name, comparing code points
// (UTF-8 byte order); stable. The records are permuted in place.
void sort_records(std::vector<FileRecord>& records) {
  std::vector<std::pair<std::pair<std::string, std::string>, std::size_t>> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    keys.push_back({{text::case_fold(records[i].relative_path), text::case_fold(records[i].file_name)}, i});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Position i receives the record at keys[i].second: follow each cycle once.
  std::vector<bool> placed(records.size(), false);
  for (std::size_t start = 0; start < records.size(); ++start) {
    if (placed[start]) continue;
    FileRecord held = std::move(records[start]);
    std::size_t at = start;
    while (keys[at].second != start) {
      records[at] = std::move(records[keys[at].second]);
      placed[at] = true;
      at = keys[at].second;
    }
    records[at] = std::move(held);
    placed[at] = true;
  }
}

std::string access_error_line(const std::filesystem::path& path, std::string_view error) {
  return platform::path_text(path) + ": " + std::string(error);
}

}  // namespace

std::uint64_t ScanResult::total_size_bytes() const {
  std::uint64_t total = 0;
  for (const auto& record : records) total += record.size_bytes;
  return total;
}

std::vector<std::pair<std::string, std::int64_t>> ScanResult::category_counts() const {
  return count_in_order(records, &FileRecord::category);
}

std::vector<std::pair<std::string, std::int64_t>> ScanResult::type_counts() const {
  return count_in_order(records, &FileRecord::display_type);
}

Classification classify_file(const std::filesystem::path& path) {
  const std::string suffix = name_suffix(platform::path_text(path.filename()));
  if (const auto* type = find_suffix(SUPPORTED_DOCUMENTS, suffix))
    return {std::string(CATEGORY_SUPPORTED), std::string(*type), ""};
  if (const auto* type = find_suffix(LEGACY_DOCUMENTS, suffix))
    return {std::string(CATEGORY_LEGACY), std::string(*type), "建议转换为常用格式"};
  if (const auto* type = find_suffix(OTHER_BUSINESS_FILES, suffix))
    return {std::string(CATEGORY_OTHER_BUSINESS), std::string(*type), "第一版暂不读取正文"};
  if (suffix.empty()) return {std::string(CATEGORY_OTHER), "无扩展名文件", "需要人工确认文件类型"};
  return {std::string(CATEGORY_OTHER), "其他", "第一版仅盘点，不读取正文"};
}

bool should_ignore(const std::filesystem::path& path) noexcept {
  try {
    const std::string name = text::to_lower(platform::path_text(path.filename()));
    if (name.starts_with('.')) return true;
    if (std::find(IGNORED_NAMES.begin(), IGNORED_NAMES.end(), name) != IGNORED_NAMES.end() ||
        std::find(IGNORED_DIRECTORIES.begin(), IGNORED_DIRECTORIES.end(), name) !=
            IGNORED_DIRECTORIES.end())
      return true;
    for (const auto prefix : IGNORED_PREFIXES)
      if (name.starts_with(prefix)) return true;
  } catch (...) {
    return false;  // an unreadable name is kept; its record will say what failed
  }
  const std::uint32_t attributes = platform::file_attributes(path);
  return (attributes & (platform::ATTRIBUTE_HIDDEN | platform::ATTRIBUTE_SYSTEM)) != 0;
}

ScanResult scan_folder(const std::filesystem::path& folder, const ScanOptions& options) {
  const std::filesystem::path root = resolve_root(folder);
  std::error_code ec;
  const auto root_status = std::filesystem::status(root, ec);
  if (!std::filesystem::exists(root_status))
    throw std::runtime_error("找不到待体检文件夹：" + platform::path_text(root));
  if (!std::filesystem::is_directory(root_status))
    throw std::runtime_error("请选择文件夹，而不是文件：" + platform::path_text(root));

  const auto report = [&](std::string_view phase, std::int64_t current, std::int64_t total) {
    if (options.progress_callback) options.progress_callback(phase, current, total);
  };

  Walk walk = walk_tree(root);
  ScanResult result;
  result.root = root;
  result.skipped_system_files = walk.skipped;
  result.access_errors = std::move(walk.errors);
  const auto total = static_cast<std::int64_t>(walk.kept.size());
  report(PHASE_INVENTORY, 0, total);

  std::vector<FileRecord> records;
  std::vector<AnalysisInput> inputs;
  if (options.parse_content) inputs.reserve(walk.kept.size());
  else records.reserve(walk.kept.size());
  platform::StatusReader status_reader;
  std::int64_t index = 0;
  for (const auto& kept : walk.kept) {
    const std::filesystem::path& path = kept.path();
    try {
      Classification classification = classify_file(path);
      FileRecord::Details details;
      details.category = std::move(classification.category);
      details.display_type = std::move(classification.display_type);
      details.scan_note = std::move(classification.note);
      if (options.parse_content) {
        ParseResult parsed = parse_document(path);
        details.parse_status = parsed.status;
        details.content_length = parsed.content_length;
        details.document_scale = parsed.document_scale;
        details.scale_unit = parsed.scale_unit;
        details.parse_issue = parsed.issue;
        // The assessment builds the records from these inputs.
        FileRecord record =
            FileRecord::from_status(path, root, status_reader.read(path), std::move(details));
        inputs.push_back(AnalysisInput{path, std::move(record), std::move(parsed)});
      } else {
        records.push_back(
            FileRecord::from_status(path, root, status_reader.read(path), std::move(details)));
      }
    } catch (const std::system_error& error) {  // file-system errors included
      result.access_errors.push_back(
          access_error_line(path, platform::system_error_text(error.code(), path)));
    } catch (const std::invalid_argument& error) {  // not under the root
      result.access_errors.push_back(access_error_line(path, error.what()));
    } catch (const std::out_of_range& error) {  // a time the platform cannot convert
      result.access_errors.push_back(access_error_line(path, error.what()));
    }
    report(PHASE_READING, ++index, total);
  }

  if (options.parse_content) {
    report(PHASE_GROUPS, total, total);
    records = analyze_documents(inputs);
    report(PHASE_PLANNING, total, total);
    PlanningResult planned = plan_knowledge_bases(inputs, records);
    records = std::move(planned.records);
    result.knowledge_base_plans = std::move(planned.plans);
  }

  sort_records(records);
  result.records = std::move(records);
  return result;
}

}  // namespace varnel
