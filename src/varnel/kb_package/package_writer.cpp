/*
 * Builds the package folder from a finished scan: it picks the records to include, converts and
 * masks their documents on worker threads, and writes one Markdown file per document. The chunk
 * lines go back to a shared map under a lock, from which they are written to one file in record
 * order. When all tasks are done, the outcomes are walked once to produce the manifest, the
 * summary counts and the import note. Folder preparation and file naming must come before the
 * workers start, because they write straight into those folders.
 */
#include "varnel/kb_package/package_writer.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "varnel/analyzers/hashing.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/kb_package/markdown.hpp"
#include "varnel/kb_package/selection.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/library_names.hpp"
#include "varnel/platform/new_folder.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/remove_folder.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/scanner/work_pool.hpp"

namespace varnel::kb_package {
namespace {

using json = nlohmann::ordered_json;
using Counts = std::vector<std::pair<std::string, std::int64_t>>;

constexpr std::string_view YES = "是";
constexpr std::string_view NO = "否";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A JSON string is also a valid double-quoted YAML scalar, so quotes, colons or line breaks in a
// title cannot break the front matter. Invalid UTF-8 is replaced instead of making dump throw.
std::string yaml_string(std::string_view s) { return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace); }

// A YAML flow mapping on one line: counts of a 2 and b 1 give {"a": 2, "b": 1}, and no counts give
// {}.
std::string counts_yaml(const Counts& counts) {
  std::string out = "{";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) out += ", ";
    out += yaml_string(counts[i].first) + ": " + std::to_string(counts[i].second);
  }
  return out + "}";
}

std::vector<std::string> issues_of(std::string_view issues) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // Empty input gives no issues, not one empty issue. After the last part pos lies beyond the end,
  // which stops the loop.
  while (!issues.empty() && pos <= issues.size()) {
    std::size_t end = issues.find(ISSUE_SEPARATOR, pos);
    if (end == std::string_view::npos) end = issues.size();
    out.emplace_back(issues.substr(pos, end - pos));
    pos = end + ISSUE_SEPARATOR.size();
  }
  return out;
}

// Quotes a field when it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c".
std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A name as it is written anywhere in the package: a file name can hold a
// phone number.
std::string masked_name(std::string_view name) { return mask_personal_data(name).text; }

std::int64_t total(const Counts& counts) {
  std::int64_t n = 0;
  for (const auto& [label, count] : counts) n += count;
  return n;
}

// Files and folders of the package through the names the system's calls
// take at any length: a knowledge base's folder, 受限资料 and a document's own
// relative path go deep.
std::ofstream open_output(const std::filesystem::path& path) {
  // Binary mode keeps line feeds as they are on Windows too, and trunc drops what a file of that
  // name held.
  std::ofstream out(platform::system_path(path), std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::filesystem::filesystem_error("无法写入知识库入库包", path,
                                            std::make_error_code(std::errc::permission_denied));
  return out;
}

// An existing folder is fine: names a case-blind system takes for one.
void create_folder(const std::filesystem::path& path) {
  if (platform::create_new_folder(path) == platform::NewFolder::NAME_TOO_LONG)
    throw std::filesystem::filesystem_error("无法写入知识库入库包", path,
                                            std::make_error_code(std::errc::filename_too_long));
}

// What one document adds to the package, made on a reading thread.
struct Written {
  // Stays false until the document's file is written; when reading fails, failure holds the
  // reader's message instead.
  bool ok = false;
  std::string failure;
  Counts masked;
  std::vector<std::string> chunk_lines;  // until written to 分段.jsonl
  std::size_t chunk_count = 0;
};

// Holds references, so what they refer to must outlive the tasks; write_kb_package keeps it all in
// scope until run_tasks returns.
struct Context {
  const ScanResult& result;
  const std::filesystem::path& folder;
  const PackageOptions& options;
  const std::vector<std::string>& files;  // each record's file in the package
};

// The digest the scan took, or for a record without one (an empty file,
// one that changed under the scan) the file's digest now.
std::string digest_of(const FileRecord& record, const std::filesystem::path& source) {
  if (record.content_digest) return platform::hex_text(*record.content_digest);
  const std::optional<platform::Digest> now = digest_regular_file(source).digest;
  // Empty when the file cannot be hashed now either.
  return now ? platform::hex_text(*now) : std::string();
}

// Runs on a worker thread and touches no shared mutable state: the context is read, and the result
// goes back by value. A document that cannot be read comes back with ok false, so the rest of the
// package goes on, while a file that cannot be written throws.
Written write_document(const Context& c, std::size_t i, const Selection& s) {
  const FileRecord& r = c.result.records[i];
  const std::filesystem::path source = c.result.root / platform::path_from_text(r.relative_path);
  Written w;
  std::string body;
  std::string digest;
  try {
    body = document_markdown(source);
    digest = digest_of(r, source);
  } catch (const std::exception& error) {
    w.failure = error.what();
    return w;
  }
  // Masking comes before splitting, so the Markdown file and the chunks carry the same masked
  // text, and a number is found before a chunk boundary could cut it in two.
  MaskedText masked = mask_personal_data(body);
  // A file name can hold a phone number too; its counts join the text's.
  MaskedText title = mask_personal_data(std::string(name_stem(r.file_name)));
  MaskedText path = mask_personal_data(package_path_text(r.relative_path));
  add_risk_counts(masked.masked, title.masked);
  add_risk_counts(masked.masked, path.masked);
  const std::string& relative_file = c.files[i];

  std::string out = "---\n";
  out += "title: " + yaml_string(title.text) + "\n";
  out += "source: " + yaml_string(path.text) + "\n";
  out += "knowledge_base: " + yaml_string(r.suggested_knowledge_base) + "\n";
  out += "grade: " + yaml_string(r.use_status) + "\n";
  out += "issues: [";
  const auto issues = issues_of(r.issues);
  for (std::size_t k = 0; k < issues.size(); ++k) out += (k > 0 ? ", " : "") + yaml_string(issues[k]);
  out += "]\n";
  out += "modified: " + yaml_string(r.modified_at) + "\n";
  out += "size_bytes: " + std::to_string(r.size_bytes) + "\n";
  out += "sha256: " + yaml_string(digest) + "\n";
  out += "sensitive: " + counts_yaml(sensitive_counts(r.sensitive_risks)) + "\n";
  out += "masked: " + counts_yaml(masked.masked) + "\n";
  out += std::string("restricted: ") + (s.restricted ? "true" : "false") + "\n";
  out += "---\n\n";
  out += masked.text;

  const std::filesystem::path target = c.folder / platform::path_from_text(relative_file);
  {
    std::ofstream file = open_output(target);
    file << out;
    // Closed before the check, because buffered output may fail to reach the disk only when it is
    // flushed here.
    file.close();
    if (!file)
      throw std::filesystem::filesystem_error("无法写入知识库入库包", target,
                                              std::make_error_code(std::errc::io_error));
  }

  const std::vector<Chunk> chunks = split_into_chunks(masked.text, c.options.chunk_size);
  // The metadata every chunk of the document shares, serialised once; the
  // keys keep their order around the chunk's own.
  const auto members = [](const json& object) {
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace);
    // Cuts the outer braces, so {"a":1} becomes "a":1 and can be spliced into a larger object.
    return text.substr(1, text.size() - 2);
  };
  // The braced pairs become a JSON object because each one starts with a string; an element of
  // another shape would turn the whole list into an array, and members would cut its brackets
  // instead.
  const std::string before_trail =
      ",\"metadata\":{" +
      members({{"knowledge_base", r.suggested_knowledge_base}, {"source", path.text}, {"file", relative_file},
               {"title", title.text}}) +
      ",\"heading_trail\":";
  const std::string after_trail = "," +
                                  members({{"grade", r.use_status},
                                           {"issues", issues},
                                           {"restricted", s.restricted},
                                           {"modified", r.modified_at}}) +
                                  ",\"chunk\":";
  const auto string_json = [](const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  w.chunk_lines.reserve(chunks.size());
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    // A line is joined from ready JSON pieces: id, text, then metadata with the shared members
    // around the heading trail and the chunk's own numbers. The closing "}}" ends metadata and the
    // line's object. Chunks count from 1, so the first id ends in "-1".
    std::string line = "{\"id\":" + string_json(digest + "-" + std::to_string(k + 1));
    line += ",\"text\":" + string_json(chunks[k].text);
    line += before_trail + string_json(chunks[k].heading_trail) + after_trail + std::to_string(k + 1);
    line += ",\"chunk_count\":" + std::to_string(chunks.size());
    line += ",\"body_start\":" + std::to_string(chunks[k].body_start) + "}}";
    w.chunk_lines.push_back(std::move(line));
  }
  // The counts are moved out last, after the front matter has used them.
  w.masked = std::move(masked.masked);
  w.ok = true;
  return w;
}

// The manifest is what marks a folder as a package. It is looked for before anything is removed,
// so a folder without it is left untouched.
void prepare_folder(const std::filesystem::path& folder) {
  if (std::filesystem::exists(folder)) {
    if (!std::filesystem::exists(folder / platform::path_from_text(std::string(MANIFEST_FILE))))
      throw std::runtime_error("输出文件夹中已有同名的文件夹，且不是知识库入库包：" + platform::path_text(folder));
    platform::remove_folder_tree(folder);
  }
  std::filesystem::create_directories(folder.parent_path());
  create_folder(folder);
}

// The folders the documents' files lie in, made before any is written,
// each parent before its children.
void create_folders(const std::filesystem::path& package, const std::vector<std::string>& files) {
  // The set sorts a path before the longer paths that begin with it, which puts parents first, and
  // drops repeats. "A/B/c.md" adds "A" and "A/B"; a file without a slash adds nothing.
  std::set<std::string> folders;
  for (const std::string& file : files)
    for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
      folders.insert(file.substr(0, slash));
  for (const std::string& folder : folders) create_folder(package / platform::path_from_text(folder));
}

}  // namespace

PackageSummary write_kb_package(const ScanResult& result, const std::filesystem::path& output_dir,
                                const PackageOptions& options) {
  // Checked before prepare_folder, so a bad option cannot cost the user an earlier package.
  if (options.chunk_size < MIN_CHUNK_SIZE || options.chunk_size > MAX_CHUNK_SIZE)
    throw std::invalid_argument("chunk size must lie between 200 and 4000");
  PackageSummary summary;
  summary.folder = output_dir / platform::path_from_text(std::string(PACKAGE_FOLDER));
  prepare_folder(summary.folder);
  // Selections, file names and outcomes are all indexed by record, so index i means the same
  // document in each of them.
  const std::vector<Selection> selections = select_documents(result.records);
  const std::vector<std::string> files = package_file_names(result.records, selections);
  create_folders(summary.folder, files);

  // Maps a task's number to its record index, so progress and order count just the included
  // documents.
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < selections.size(); ++i)
    if (selections[i].included) chosen.push_back(i);

  std::ofstream chunks_file = open_output(summary.folder / platform::path_from_text(std::string(CHUNKS_FILE)));
  const Context context{result, summary.folder, options, files};
  // Finished documents wait here until those before them are written, so
  // the chunks keep the records' order whatever thread finishes first.
  std::mutex lock;
  // Keyed by position in chosen, not by record index, and guarded by lock.
  std::map<std::size_t, Written> finished;
  // An entry stays empty for a record that was not chosen, which the manifest loop relies on.
  std::vector<std::optional<Written>> outcome(result.records.size());
  std::size_t next = 0;  // position in `chosen` of the next document to write out
  std::int64_t done = 0;
  // Writes the unbroken run of finished documents from next on. With tasks 0 and 2 finished it
  // writes 0 and stops; once 1 arrives, it writes 1 and 2.
  const auto drain = [&] {
    std::lock_guard guard(lock);
    while (next < chosen.size()) {
      auto it = finished.find(next);
      if (it == finished.end()) break;
      Written w = std::move(it->second);
      finished.erase(it);
      for (const auto& line : w.chunk_lines) chunks_file << line << '\n';
      // The count is taken before the lines are released, as the manifest still needs it.
      w.chunk_count = w.chunk_lines.size();
      summary.chunks += static_cast<std::int64_t>(w.chunk_count);
      // Swapping with an empty vector frees the memory, where clear would keep the capacity for
      // every document until the end.
      std::vector<std::string>().swap(w.chunk_lines);
      outcome[chosen[next]] = std::move(w);
      ++next;
      // A document that failed to read counts too, with no chunks, so done still reaches the
      // number chosen.
      ++done;
    }
  };
  const unsigned workers = worker_count(options.jobs, chosen.size());
  const bool completed = run_tasks(
      chosen.size(), workers, options.stop,
      [&](std::size_t k, unsigned) {
        // The slow work is done outside the lock; a worker holds it just to hand over the result.
        Written w = write_document(context, chosen[k], selections[chosen[k]]);
        std::lock_guard guard(lock);
        finished.emplace(k, std::move(w));
      },
      [&] {
        drain();
        if (options.progress) options.progress(done, static_cast<std::int64_t>(chosen.size()));
      });
  if (!completed) throw ScanCancelled();
  // Takes the documents that finished after the last progress call; without it their chunks and
  // outcomes would be missing.
  drain();
  chunks_file.close();
  if (!chunks_file)
    throw std::filesystem::filesystem_error("无法写入知识库入库包", summary.folder,
                                            std::make_error_code(std::errc::io_error));

  // The list of every record, and the counts for the note.
  std::string csv(BOM);
  csv += "路径,知识库,是否入库,入库文件,未入库原因,已遮盖数量,分段数量\n";
  struct BaseCount {
    std::int64_t in = 0;
    std::int64_t restricted = 0;
  };
  std::vector<std::pair<std::string, BaseCount>> bases;  // in order of first appearance
  std::vector<std::pair<std::string, std::int64_t>> reasons;
  for (std::size_t i = 0; i < result.records.size(); ++i) {
    const FileRecord& r = result.records[i];
    const Selection& s = selections[i];
    const std::optional<Written>& w = outcome[i];
    // Being selected is not enough: the document must also have been read and written in this run.
    const bool in = s.included && w && w->ok;
    std::string reason = s.reason;
    // UNREADABLE_NOW ends with "：", so the grouping below counts all read failures as one kind,
    // whatever the message after it says.
    if (s.included && w && !w->ok) reason = std::string(UNREADABLE_NOW) + w->failure;
    // The reason is masked like the path, since a reader's message can name the file, as the one
    // from document_markdown does.
    csv += csv_field(masked_name(package_path_text(r.relative_path))) + "," + csv_field(r.suggested_knowledge_base) + "," +
           std::string(in ? YES : NO) + "," + (in ? csv_field(files[i]) : "") + "," +
           csv_field(masked_name(reason)) + "," + std::to_string(in ? total(w->masked) : 0) + "," +
           std::to_string(in ? w->chunk_count : 0) + "\n";
    if (in) {
      ++summary.documents;
      auto it = std::find_if(bases.begin(), bases.end(), [&](const auto& b) { return b.first == r.suggested_knowledge_base; });
      // Insertion may move the vector's storage, so the iterator it returns replaces the old one.
      if (it == bases.end()) it = bases.insert(bases.end(), {r.suggested_knowledge_base, {}});
      ++it->second.in;
      if (s.restricted) ++it->second.restricted;
    } else {
      ++summary.left_out;
      // Reasons by their kind: the part before the first "：".
      const std::string kind = reason.substr(0, reason.find("："));
      // A linear search over a vector keeps the kinds in order of first appearance, which is the
      // order the note lists them in. A reason without "：" is its own kind.
      auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& e) { return e.first == kind; });
      if (it == reasons.end()) reasons.emplace_back(kind, 1);
      else ++it->second;
    }
  }
  {
    std::ofstream file = open_output(summary.folder / platform::path_from_text(std::string(MANIFEST_FILE)));
    file << csv;
  }

  std::string note = "# 知识库入库包\n\n";
  note += "本文件夹由资料体检生成：可以直接入库的资料已转换为 Markdown，按建议的知识库分好文件夹，"
          "手机号、身份证号、银行卡号和电子邮箱已遮盖。\n\n";
  note += "## 各知识库的资料\n\n| 知识库 | 资料数量 | 其中受限资料 |\n| --- | --- | --- |\n";
  // Names go through table_cell so that a "|" or a line break in one cannot break the row.
  for (const auto& [name, count] : bases)
    note += "| " + table_cell(name) + " | " + std::to_string(count.in) + " | " + std::to_string(count.restricted) + " |\n";
  note += "\n共收入 " + std::to_string(summary.documents) + " 份资料，" + std::to_string(summary.chunks) + " 个分段。\n\n";
  note += "## 未收入的资料\n\n";
  if (reasons.empty()) note += "没有未收入的资料。\n";
  for (const auto& [kind, count] : reasons) note += "- " + kind + "：" + std::to_string(count) + " 份\n";
  note += "\n每份资料是否收入、未收入的原因，见 入库清单.csv。\n\n";
  note += "## 如何导入\n\n";
  note += "- 知识库平台：新建与文件夹同名的知识库，把该文件夹里的 .md 文件全部上传；"
          "“受限资料”文件夹里的资料含薪酬、合同金额或密级标识，请放入限制可见范围的知识库。\n";
  note += "- 自建检索流程：分段.jsonl 每行一个分段（id、text、metadata），可直接读入。\n";
  {
    std::ofstream file = open_output(summary.folder / platform::path_from_text(std::string(NOTE_FILE)));
    file << note;
  }
  return summary;
}

}  // namespace varnel::kb_package
