#include "varnel/results/result_file.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <sstream>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "varnel/models/iso_time.hpp"
#include "varnel/platform/directory_listing.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/input_file.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/results/json_writer.hpp"
#include "varnel/results/output_folder_name.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace varnel::results {
namespace {

// Deeper than any result file nests (four levels); nlohmann would follow a
// hostile file much deeper.
constexpr int MAX_NESTING = 16;

// Thrown inside parsing for a file whose shape is wrong; never leaves this unit.
struct Damaged {};

const json& member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) throw Damaged{};
  return *it;
}

std::string text_of(const json& object, std::string_view key) {
  const json& value = member(object, key);
  if (!value.is_string()) throw Damaged{};
  return value.get<std::string>();
}

std::int64_t count_of(const json& object, std::string_view key) {
  const json& value = member(object, key);
  if (!value.is_number_integer()) throw Damaged{};
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw Damaged{};
  const std::int64_t number = value.get<std::int64_t>();
  if (number < 0) throw Damaged{};
  return number;
}

const json& array_of(const json& object, std::string_view key) {
  const json& value = member(object, key);
  if (!value.is_array()) throw Damaged{};
  return value;
}

FileRecord record_from(const json& object) {
  if (!object.is_object()) throw Damaged{};
  FileRecord record;
  for (const RecordFieldMember& field : RECORD_FIELDS) {
    std::visit(
        [&](auto member) {
          using Value = std::remove_reference_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<Value, std::string>)
            record.*member = text_of(object, field.name);
          else
            record.*member = static_cast<Value>(count_of(object, field.name));
        },
        field.member);
  }
  return record;
}

KnowledgeBasePlan plan_from(const json& object) {
  if (!object.is_object()) throw Damaged{};
  return {text_of(object, "name"), text_of(object, "description"), count_of(object, "document_count"),
          text_of(object, "current_situation"), text_of(object, "main_issue")};
}

// Nesting depth outside strings, counted before nlohmann sees the text.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > MAX_NESTING) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

Refusal refused(std::string reason) { return Refusal{std::move(reason)}; }

fs::path normal_folder(const fs::path& folder) {
  std::error_code error;
  return platform::canonical_folder(folder, error);
}

}  // namespace

std::string current_scan_time() { return local_iso_time(static_cast<std::int64_t>(std::time(nullptr))); }

std::string result_file_text(const ResultParts& parts) {
  ExtraMembers extra;
  extra.leading = {
      {"format", std::string(RESULT_FORMAT)},
      {"format_version", parts.format_version},
      {"program_version", std::string(parts.program_version)},
      {"scanned_at", std::string(parts.scanned_at)},
      {"folder", platform::path_text(parts.result.root)},
  };
  // In record order, so the file reads like the records above it. The
  // ordered object finds a key by looking through all of them, so members
  // are appended to its list directly (a million of them took hours); a path
  // met again keeps its first place and digest. A record without a digest
  // (empty, changed under the scan) is left out: it is then matched by its
  // path alone.
  nlohmann::ordered_json hashes = nlohmann::ordered_json::object();
  auto& members = static_cast<std::vector<std::pair<const std::string, nlohmann::ordered_json>>&>(
      hashes.get_ref<nlohmann::ordered_json::object_t&>());
  std::unordered_set<std::string_view> added;
  for (const FileRecord& record : parts.result.records)
    if (record.content_digest && added.insert(record.relative_path).second)
      members.emplace_back(record.relative_path, platform::hex_text(*record.content_digest));
  extra.trailing = {{"content_hashes", std::move(hashes)}};
  std::ostringstream out;
  write_result_json(out, parts.result, extra);
  return std::move(out).str();
}

std::string result_file_text(const StoredResult& stored) { return result_file_text(ResultParts::of(stored)); }

fs::path write_result_file(const fs::path& folder, const ResultParts& parts) {
  const fs::path path = folder / platform::path_from_text(std::string(RESULT_FILE_NAME));
  platform::write_file_replacing(path, result_file_text(parts), "无法写入体检结果");
  return path;
}

fs::path write_result_file(const fs::path& folder, const StoredResult& stored) {
  return write_result_file(folder, ResultParts::of(stored));
}

ReadOutcome parse_result_file(std::string_view text) {
  constexpr std::string_view DAMAGED = "上次的体检结果已损坏，无法读取";
  if (nests_too_deep(text)) return refused(std::string(DAMAGED));
  const json document = json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) return refused(std::string(DAMAGED));
  try {
    if (!document.is_object()) throw Damaged{};
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string() || format->get<std::string>() != RESULT_FORMAT)
      return refused("这不是本工具写出的体检结果");
    const auto version = document.find("format_version");
    if (version == document.end() || !version->is_number_integer()) throw Damaged{};
    if (!version->is_number_unsigned() || version->get<std::uint64_t>() != RESULT_FORMAT_VERSION)
      return refused("上次的体检结果格式版本为 " + version->dump() + "，本版本只能读取版本 " +
                     std::to_string(RESULT_FORMAT_VERSION));
    StoredResult stored;
    stored.program_version = text_of(document, "program_version");
    stored.scanned_at = text_of(document, "scanned_at");
    const std::string folder = text_of(document, "folder");
    stored.result.root = platform::path_from_text(text_of(document, "root"));
    if (folder.empty() || platform::path_from_text(folder) != stored.result.root) throw Damaged{};
    stored.result.skipped_system_files = count_of(document, "skipped_system_files");
    for (const json& line : array_of(document, "access_errors")) {
      if (!line.is_string()) throw Damaged{};
      stored.result.access_errors.push_back(line.get<std::string>());
    }
    for (const json& record : array_of(document, "records")) stored.result.records.push_back(record_from(record));
    for (const json& plan : array_of(document, "knowledge_base_plans"))
      stored.result.knowledge_base_plans.push_back(plan_from(plan));
    const auto hashes = document.find("content_hashes");
    if (hashes != document.end()) {
      if (!hashes->is_object()) throw Damaged{};
      // A value of another form than the tool writes matches no digest: it
      // leaves its record to be matched by its path.
      std::unordered_map<std::string_view, platform::Digest> digests;
      for (const auto& [path, hash] : hashes->items()) {
        if (!hash.is_string()) throw Damaged{};
        if (const auto digest = platform::digest_from_hex(hash.get_ref<const std::string&>()))
          digests.emplace(path, *digest);
      }
      for (FileRecord& record : stored.result.records)
        if (const auto it = digests.find(record.relative_path); it != digests.end())
          record.content_digest = it->second;
    }
    return stored;
  } catch (const Damaged&) {
    return refused(std::string(DAMAGED));
  } catch (const json::exception&) {
    return refused(std::string(DAMAGED));
  }
}

ReadOutcome read_result_file(const fs::path& given) try {
  std::error_code error;
  fs::path path = given;
  const auto status = fs::status(path, error);
  if (!fs::exists(status)) return refused("找不到上次的体检结果：" + platform::path_text(given));
  if (fs::is_directory(status)) {
    path /= platform::path_from_text(std::string(RESULT_FILE_NAME));
    if (!fs::exists(fs::status(path, error)))
      return refused("文件夹中没有上次的体检结果（" + std::string(RESULT_FILE_NAME) +
                     "）：" + platform::path_text(given));
  }
  std::string text;
  try {
    // A pipe or a device is refused before any read, so none can block.
    platform::InputFile file(path);
    if (file.size() > MAX_RESULT_FILE_BYTES) return refused("上次的体检结果文件过大：" + platform::path_text(path));
    text = file.read_all(MAX_RESULT_FILE_BYTES);
  } catch (const std::length_error&) {
    return refused("上次的体检结果文件过大：" + platform::path_text(path));
  } catch (const std::exception&) {
    return refused("无法读取上次的体检结果：" + platform::path_text(path));
  }
  ReadOutcome outcome = parse_result_file(text);
  if (auto* refusal = std::get_if<Refusal>(&outcome)) refusal->reason += "：" + platform::path_text(path);
  return outcome;
} catch (const std::exception&) {
  // Out of memory for a huge document, or a path the system refuses: the
  // previous result is then unusable, and the scan goes on.
  return refused("无法读取上次的体检结果：" + platform::path_text(given));
}

ReadOutcome read_previous_result(const fs::path& path, const fs::path& scanned_folder) try {
  ReadOutcome outcome = read_result_file(path);
  if (const auto* stored = std::get_if<StoredResult>(&outcome)) {
    if (normal_folder(stored->result.root) != normal_folder(scanned_folder))
      return refused("上次的体检结果来自另一个文件夹（" + platform::path_text(stored->result.root) +
                     "），本次体检的是 " + platform::path_text(normal_folder(scanned_folder)));
  }
  return outcome;
} catch (const std::exception&) {
  return refused("无法读取上次的体检结果：" + platform::path_text(path));
}

std::optional<StoredResult> find_previous_result(const fs::path& scanned_folder) {
  return find_previous_result(scanned_folder, normal_folder(scanned_folder).parent_path());
}

std::optional<StoredResult> find_previous_result(const fs::path& scanned_folder, const fs::path& parent) try {
  const fs::path folder = normal_folder(scanned_folder);
  // (time stamp, counter, path): the greatest is the newest.
  std::vector<std::tuple<std::string, long, fs::path>> candidates;
  std::vector<platform::ListedEntry> entries;
  platform::list_directory(parent, entries);  // what could be listed is looked at
  for (const platform::ListedEntry& entry : entries) {
    if (!entry.directory || entry.link) continue;
    const fs::path path(entry.path);
    const auto name = OutputFolderName::parse(platform::path_text(path.filename()));
    if (name) candidates.emplace_back(name->time_stamp, name->counter, path);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  for (const auto& candidate : candidates) {
    ReadOutcome outcome = read_previous_result(std::get<2>(candidate), folder);
    if (auto* stored = std::get_if<StoredResult>(&outcome)) return std::move(*stored);
  }
  return std::nullopt;
} catch (const std::exception&) {
  // Looking for an earlier result never fails a scan: then there is none.
  return std::nullopt;
}

}  // namespace varnel::results
