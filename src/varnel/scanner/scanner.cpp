#include "varnel/scanner/scanner.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "varnel/analyzers/findings.hpp"
#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/hashing.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/planner/planner.hpp"
#include "varnel/platform/directory_listing.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/scanner/work_pool.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"
#include "varnel/types/release.hpp"

namespace varnel {

// Keys carry the leading dot and are matched exactly by find_suffix, so a new entry must be
// spelled in lower case like these.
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
// should_ignore lower-cases a name before comparing it with this list and the two below; an entry
// containing a capital would never match.
const std::vector<std::string_view> IGNORED_NAMES = {".ds_store", "thumbs.db", "desktop.ini"};
const std::vector<std::string_view> IGNORED_PREFIXES = {"~$", ".~lock."};
const std::vector<std::string_view> IGNORED_DIRECTORIES = {
    "$recycle.bin", "system volume information", "__pycache__"};

namespace {

// Returns a pointer into the table, valid as long as the table, and null when no key equals the
// suffix.
const std::string_view* find_suffix(const SuffixTable& table, std::string_view suffix) {
  for (const auto& [key, value] : table)
    if (key == suffix) return &value;
  return nullptr;
}

}  // namespace

namespace {

// Whether a listed entry is one the scan leaves out by its name alone
// (hidden, system and lock files and folders).
bool ignored_name(const std::string& name_text) {
  const std::string name = text::to_lower(name_text);
  if (name.starts_with('.')) return true;
  if (std::find(IGNORED_NAMES.begin(), IGNORED_NAMES.end(), name) != IGNORED_NAMES.end() ||
      std::find(IGNORED_DIRECTORIES.begin(), IGNORED_DIRECTORIES.end(), name) != IGNORED_DIRECTORIES.end())
    return true;
  for (const auto prefix : IGNORED_PREFIXES)
    if (name.starts_with(prefix)) return true;
  return false;
}

// Whether a name could be one that ignored_name leaves out, judged by its
// first byte: every such name begins, once lower-cased, with one of
// ".~$_dst", and no other character lower-cases to one of those. Most names
// of a large tree are passed without being lower-cased at all.
bool may_be_ignored(platform::NativeView native_name) {
  if (native_name.empty()) return true;
  const auto first = static_cast<std::make_unsigned_t<platform::NativeView::value_type>>(native_name.front());
  return first < 0x80 && std::string_view(".~$_dDsStT").find(static_cast<char>(first)) != std::string_view::npos;
}

// should_ignore with the attributes the listing already holds.
bool ignored_entry(const platform::ListedEntry& entry) {
  return entry.hidden_or_system ||
         (may_be_ignored(platform::native_name(entry.path)) && ignored_name(native_file_name(entry.path)));
}

}  // namespace

FolderWalk walk_folder(const std::filesystem::path& root, const WalkProgress& progress) {
  FolderWalk walk;
  // Folders by path: a root that has vanished fails at its listing, which
  // must name it.
  std::vector<std::filesystem::path::string_type> pending{root.native()};
  std::vector<platform::ListedEntry> entries;
  std::vector<std::filesystem::path::string_type> subdirectories;
  std::int64_t reported = 0;
  // "/体检结果.json": how an output folder of this tool is recognised.
  const std::filesystem::path::string_type result_file_tail =
      std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator) +
      results::result_file_path({}).native();
  bool is_root = true;  // the first folder listed; the root itself is always scanned
  while (!pending.empty()) {
    const std::filesystem::path dir(std::move(pending.back()));
    pending.pop_back();
    entries.clear();
    // A listing that fails, at its opening or part-way, is reported and
    // loses the whole directory.
    if (const std::error_code ec = platform::list_directory(dir, entries)) {
      walk.access_errors.push_back({dir, ec});
      continue;
    }
    // An output folder of this tool below the root (-o inside it, or the
    // window's folder inside a drive root) holds no company documents: left
    // out like a system folder, whatever its name.
    if (!is_root && std::any_of(entries.begin(), entries.end(), [&](const platform::ListedEntry& entry) {
          return !entry.directory && !entry.link && entry.path.ends_with(result_file_tail);
        }) && results::is_output_folder(dir)) {
      ++walk.skipped_system_files;
      continue;
    }
    is_root = false;
    subdirectories.clear();
    // Entries are moved out once used, so each path is built only once.
    for (auto& entry : entries) {
      if (!entry.directory) continue;
      if (entry.link || ignored_entry(entry)) ++walk.skipped_system_files;
      else subdirectories.push_back(std::move(entry.path));
    }
    for (auto& entry : entries) {
      if (entry.directory) continue;
      if (entry.link) continue;  // links to files and broken links are dropped
      if (ignored_entry(entry)) ++walk.skipped_system_files;
      else walk.kept.push_back(entry.path);
    }
    for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it)
      pending.push_back(std::move(*it));
    const auto found = static_cast<std::int64_t>(walk.kept.size());
    if (progress && found - reported >= WALK_PROGRESS_STEP) {
      progress(found);
      reported = found;
    }
  }
  if (progress) progress(static_cast<std::int64_t>(walk.kept.size()));
  return walk;
}

namespace {

// Documents examined between two takings of their outcomes: large enough
// that the workers rarely wait for the slowest of a batch.
constexpr std::size_t OUTCOME_BATCH = 4096;
// Files of an inventory taken by one task: a run of neighbours in walk order
// keeps each worker's folder open across them, where single files handed
// out in turn made every worker open and close a folder per file.
constexpr std::size_t INVENTORY_TASK_FILES = 256;
// Fewest sort keys worth a thread of their own.
constexpr std::size_t SORT_RUN_KEYS = 8192;

std::filesystem::path resolved_path(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path root = platform::canonical_folder(platform::expand_user(folder), ec);
  if (ec) throw std::filesystem::filesystem_error("cannot resolve folder", folder, ec);
  return root;
}

// Sorts by case-folded relative path, then file name, comparing code points
// (UTF-8 byte order); stable. The records are permuted in place. The file
// name is the relative path's last component, and folding never makes a
// separator, so the relative path alone decides; a folded copy is kept only
// where folding changes the text.
void sort_records(std::vector<FileRecord>& records, unsigned jobs) {
  // Folded copies first, so that no view below points into a moved buffer.
  std::vector<std::pair<std::size_t, std::string>> folded_texts;  // (position, folded text)
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!text::is_case_folded(records[i].relative_path))
      folded_texts.emplace_back(i, text::case_fold(records[i].relative_path));
  // The keys hold their texts as views: comparing them then reads no record.
  std::vector<std::pair<std::string_view, std::size_t>> keys;
  keys.reserve(records.size());
  auto folded = folded_texts.begin();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (folded != folded_texts.end() && folded->first == i) keys.push_back({(folded++)->second, i});
    else keys.push_back({records[i].relative_path, i});
  }
  // Runs of the keys are sorted on threads of their own and then merged in
  // pairs: on one core the sort of a million paths was a tenth of an
  // inventory. Still stable: each run is, and a merge puts the earlier run's
  // key first among equals.
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  const unsigned runs = worker_count(jobs, keys.size() / SORT_RUN_KEYS);
  std::vector<std::size_t> bounds(runs + 1);
  for (unsigned r = 0; r <= runs; ++r) bounds[r] = keys.size() * r / runs;
  const auto at = [&](std::size_t bound) { return keys.begin() + static_cast<std::ptrdiff_t>(bounds[bound]); };
  run_tasks(runs, runs, {}, [&](std::size_t r, unsigned) { std::stable_sort(at(r), at(r + 1), by_key); });
  for (std::size_t width = 1; width < runs; width *= 2) {
    const std::size_t merges = (runs + 2 * width - 1) / (2 * width);
    run_tasks(merges, worker_count(jobs, merges), {}, [&](std::size_t m, unsigned) {
      const std::size_t first = m * 2 * width;
      const std::size_t middle = std::min<std::size_t>(first + width, runs);
      const std::size_t last = std::min<std::size_t>(first + 2 * width, runs);
      if (middle < last) std::inplace_merge(at(first), at(middle), at(last), by_key);
    });
  }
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

namespace {

Classification classification_of(const std::string& suffix) {
  if (const auto* type = find_suffix(SUPPORTED_DOCUMENTS, suffix))
    return {std::string(CATEGORY_SUPPORTED), std::string(*type), ""};
  if (const auto* type = find_suffix(LEGACY_DOCUMENTS, suffix))
    return {std::string(CATEGORY_LEGACY), std::string(*type), "建议转换为常用格式"};
  if (const auto* type = find_suffix(OTHER_BUSINESS_FILES, suffix))
    return {std::string(CATEGORY_OTHER_BUSINESS), std::string(*type), "第一版暂不读取正文"};
  if (suffix.empty()) return {std::string(CATEGORY_OTHER), "无扩展名文件", "需要人工确认文件类型"};
  return {std::string(CATEGORY_OTHER), "其他", "第一版仅盘点，不读取正文"};
}

}  // namespace

Classification classify_file(const std::filesystem::path& path) { return classification_of(path_suffix(path)); }

bool should_ignore(const std::filesystem::path& path) noexcept {
  try {
    if (ignored_name(platform::path_text(path.filename()))) return true;
  } catch (...) {
    return false;  // an unreadable name is kept; its record will say what failed
  }
  const std::uint32_t attributes = platform::file_attributes(path);
  return (attributes & (platform::ATTRIBUTE_HIDDEN | platform::ATTRIBUTE_SYSTEM)) != 0;
}

std::filesystem::path resolve_scan_root(const std::filesystem::path& folder) {
  // An empty name names no folder; resolving it would only give the file
  // system's own message.
  if (folder.empty()) throw std::runtime_error(std::string(MISSING_FOLDER));
  const std::filesystem::path root = resolved_path(folder);
  std::error_code ec;
  const auto root_status = std::filesystem::status(root, ec);
  if (!std::filesystem::exists(root_status))
    throw std::runtime_error(std::string(MISSING_FOLDER) + platform::path_text(root));
  if (!std::filesystem::is_directory(root_status))
    throw std::runtime_error("请选择文件夹，而不是文件：" + platform::path_text(root));
  return root;
}

namespace {

// examine_document for a path in native form, as the walk keeps them: an
// inventory never splits the path into components.
// The examination of a known file from what was kept of it, its record
// built from its path and status as a reading would build it; nothing when
// the file is not known as it is now or its status cannot be read (then the
// reading says what is wrong).
std::optional<ExaminedDocument> examine_known(const std::filesystem::path::string_type& native,
                                              const std::filesystem::path& root, const KnownDocuments& known,
                                              platform::StatusReader& status_reader, platform::LocalClock* clock) {
  platform::FileStatus status;
  try {
    status = status_reader.read(native);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!status.regular) return std::nullopt;
  std::optional<KnownDocuments::Known> kept = known.find(native, status);
  // A file that could not be opened then (held by another program, no
  // permission) may be readable now with its size and time unchanged.
  if (!kept || kept->details.parse_issue == ISSUE_ACCESS_DENIED) return std::nullopt;
  auto built = FileRecord::from_native_status(native, root, status, std::move(kept->details), clock);
  if (!std::holds_alternative<FileRecord>(built)) return std::nullopt;
  ExaminedDocument examined;
  examined.record = std::get<FileRecord>(std::move(built));
  examined.record.content_digest = kept->content_digest;
  examined.facts.path = native;
  examined.facts.record = RecordFacts::of(examined.record);
  examined.facts.parsed = std::move(kept->parsed);
  examined.facts.garbled_ratio = kept->garbled_ratio;
  examined.facts.sensitive_risks = std::move(kept->sensitive_risks);
  examined.facts.text_hash = kept->text_hash;
  examined.facts.title_key = std::move(kept->title_key);
  examined.knowledge_base = std::move(kept->knowledge_base);
  return examined;
}

DocumentOutcome examine_native(const std::filesystem::path::string_type& native,
                               const std::filesystem::path& root, bool parse_content,
                               platform::StatusReader& status_reader, const KnownDocuments* known,
                               platform::LocalClock* clock) {
  if (parse_content && known)
    if (std::optional<ExaminedDocument> examined = examine_known(native, root, *known, status_reader, clock))
      return std::move(*examined);
  std::optional<AnalysisInput> item;
  std::optional<ReadDigest> read;  // the file's digest, where it was read whole
  try {
    Classification classification = classification_of(name_suffix(native_file_name(native)));
    FileRecord::Details details;
    details.category = std::move(classification.category);
    details.display_type = std::move(classification.display_type);
    details.scan_note = std::move(classification.note);
    if (!parse_content) {
      auto built =
          FileRecord::from_native_status(native, root, status_reader.read(native), std::move(details), clock);
      if (auto* failure = std::get_if<FileRecord::Failure>(&built))
        return AccessError{access_error_line(std::filesystem::path(native), failure->message)};
      return std::get<FileRecord>(std::move(built));
    }
    std::filesystem::path path(native);
    ParseResult parsed = parse_document(path, read);
    details.parse_status = parsed.status;
    details.content_length = parsed.content_length;
    details.document_scale = parsed.document_scale;
    details.scale_unit = parsed.scale_unit;
    details.parse_issue = parsed.issue;
    auto built = FileRecord::from_native_status(native, root, status_reader.read(path), std::move(details), clock);
    if (auto* failure = std::get_if<FileRecord::Failure>(&built))
      return AccessError{access_error_line(path, failure->message)};
    FileRecord record = std::get<FileRecord>(std::move(built));
    // The file's digest is taken where the file is read, while its bytes
    // are those the record describes: the digest of the bytes just read
    // when the reading took the file whole (no second reading; fewer or more
    // of them than the record says is a file that changed in between), else
    // from the file now.
    if (read)
      record.content_digest = record.size_bytes > 0 && read->size == record.size_bytes
                                  ? std::optional<platform::Digest>(read->digest)
                                  : std::nullopt;
    else
      record.content_digest = recorded_file_digest(path, record.size_bytes, record.modified_instant());
    item = AnalysisInput{std::move(path), std::move(record), std::move(parsed)};
  } catch (const std::system_error& error) {  // file-system errors included
    const std::filesystem::path path(native);
    return AccessError{access_error_line(path, platform::system_error_text(error.code(), path))};
  }
  // Everything the later stages need of the text is taken here, while it is
  // in hand; failures from here on are not the file's and end the scan.
  ExaminedDocument examined;
  const std::string& text = item->parsed.text;
  // A text within the planner's body limit is normalised once, for the
  // planner's body text and for the text hash alike (both normalise the
  // same valid text then). parse_document hands over valid UTF-8, and a
  // text has no more code points than bytes: only a text longer in bytes
  // than the limit is counted.
  if (text.size() <= BODY_SCAN_LIMIT ||
      (text.size() <= BODY_SCAN_LIMIT * 4 && text::code_point_count(text) <= BODY_SCAN_LIMIT)) {
    const std::string normalized = text::normalized(text);
    examined.knowledge_base = assign_category(*item, normalized);
    examined.facts = document_facts(std::move(*item), normalized);
  } else {
    examined.knowledge_base = assign_category(*item);
    examined.facts = document_facts(std::move(*item));
  }
  examined.record = std::move(item->record);
  return examined;
}

}  // namespace

DocumentOutcome examine_document(const std::filesystem::path& path,
                                 const std::filesystem::path& root, bool parse_content,
                                 platform::StatusReader& status_reader, const KnownDocuments* known) {
  return examine_native(path.native(), root, parse_content, status_reader, known, nullptr);
}

// Creates a reader for this single call; scan_folder instead keeps one per worker and reuses it
// from file to file.
DocumentOutcome examine_document(const std::filesystem::path& path,
                                 const std::filesystem::path& root, bool parse_content) {
  platform::StatusReader status_reader;
  return examine_document(path, root, parse_content, status_reader);
}

namespace {

// What one scan's stages share: its options, its root, its size, the
// progress report and its pool of threads.
struct ScanRun {
  const ScanOptions& options;
  std::filesystem::path root;
  std::int64_t total = 0;

  void report(std::string_view phase, std::int64_t current) const {
    if (options.progress_callback) options.progress_callback(phase, current, total);
  }
  void report(std::string_view phase) const { report(phase, total); }
  // `task` for every index on `workers` threads; a stop request ends the scan.
  void run(std::size_t count, unsigned workers, const std::function<void(std::size_t, unsigned)>& task,
           const std::function<void()>& done = {}) const {
    if (!run_tasks(count, workers, options.stop, task, done)) throw ScanCancelled();
  }
  // The same on as many threads as the options allow.
  void for_each(std::size_t count, const std::function<void(std::size_t)>& task) const {
    run(count, worker_count(options.jobs, count), [&](std::size_t i, unsigned) { task(i); });
  }
};

// What the examination of every walked file leaves, in walk order.
struct Examination {
  std::vector<FileRecord> records;
  std::vector<DocumentFacts> documents;  // of the records that were read, in the same order
  // Each document's knowledge base as a number into the few names met: the
  // texts themselves are made only for planning, after the facts are gone.
  std::vector<std::string> assignment_names;
  std::vector<std::uint32_t> assignments;
  std::vector<std::string> access_errors;
};

// Stage 1: every walked file classified, read when content is read, and
// recorded, on the scan's threads, one progress report per file in order.
// The walk's paths are released once examined.
Examination examine(FolderWalk& walk, const ScanRun& scan) {
  const ScanOptions& options = scan.options;
  const std::size_t count = walk.kept.size();
  const unsigned workers = worker_count(options.jobs, count);
  std::vector<std::unique_ptr<platform::StatusReader>> status_readers;
  for (unsigned w = 0; w < workers; ++w)
    status_readers.push_back(std::make_unique<platform::StatusReader>());
  std::vector<platform::LocalClock> clocks(workers);
  Examination examined;
  examined.records.reserve(count);
  if (options.parse_content) {
    examined.documents.reserve(count);
    examined.assignments.reserve(count);
  }
  // Each outcome lands in its walk-order slot, so everything after this
  // point sees the documents in walk order whatever the threads did. The
  // slots serve one batch at a time and are emptied before the next, so
  // they never hold a whole large folder beside the records taken from them.
  std::vector<DocumentOutcome> outcomes;
  std::int64_t handled = 0;
  for (std::size_t first = 0; first < count; first += OUTCOME_BATCH) {
    outcomes.clear();
    outcomes.resize(std::min(OUTCOME_BATCH, count - first));
    const std::size_t per_task = options.parse_content ? 1 : INVENTORY_TASK_FILES;
    std::atomic<std::int64_t> finished = handled;
    scan.run(
        (outcomes.size() + per_task - 1) / per_task, workers,
        [&](std::size_t task, unsigned worker) {
          const std::size_t end = std::min(outcomes.size(), (task + 1) * per_task);
          for (std::size_t i = task * per_task; i < end; ++i)
            outcomes[i] = examine_native(PathList::String(walk.kept[first + i]), scan.root, options.parse_content,
                                         *status_readers[worker], options.known, &clocks[worker]);
          finished += static_cast<std::int64_t>(end - task * per_task);
        },
        // Still one report per file, in order: a document's task is its
        // own, an inventory's reports catch up with the files finished.
        [&] {
          const std::int64_t upto = per_task == 1 ? handled + 1 : finished.load();
          while (handled < upto) scan.report(PHASE_READING, ++handled);
        });
    for (DocumentOutcome& outcome : outcomes) {
      if (auto* error = std::get_if<AccessError>(&outcome)) {
        examined.access_errors.push_back(std::move(error->line));
      } else if (auto* record = std::get_if<FileRecord>(&outcome)) {
        examined.records.push_back(std::move(*record));
      } else {
        auto& document = std::get<ExaminedDocument>(outcome);
        if (options.examined) options.examined(document);
        examined.records.push_back(std::move(document.record));
        examined.documents.push_back(std::move(document.facts));
        auto& names = examined.assignment_names;
        const auto known = std::find(names.begin(), names.end(), document.knowledge_base);
        examined.assignments.push_back(static_cast<std::uint32_t>(known - names.begin()));
        if (known == names.end()) names.push_back(std::move(document.knowledge_base));
      }
    }
  }
  release(outcomes);
  release(walk.kept);
  return examined;
}

// Stage 2: the records assessed on all cores, the documents' facts freed.
void assess(Examination& examined, const ScanRun& scan) {
  examined.records = analyze_documents(std::move(examined.records), std::move(examined.documents), std::nullopt,
                                       [&scan](std::size_t count, const std::function<void(std::size_t)>& task) {
                                         scan.for_each(count, task);
                                       });
}

// Stage 3: each record's suggested knowledge base, and the plans.
std::vector<KnowledgeBasePlan> plan(Examination& examined) {
  std::vector<std::string> named;
  named.reserve(examined.assignments.size());
  for (const std::uint32_t a : examined.assignments) named.push_back(examined.assignment_names[a]);
  release(examined.assignments);
  PlanningResult planned = plan_from_assignments(std::move(named), std::move(examined.records));
  examined.records = std::move(planned.records);
  return std::move(planned.plans);
}

}  // namespace

ScanResult scan_folder(const std::filesystem::path& folder, const ScanOptions& options) {
  ScanRun scan{options, resolve_scan_root(folder)};
  FolderWalk walk = walk_folder(scan.root, options.walk_progress);
  ScanResult result;
  result.root = scan.root;
  result.skipped_system_files = walk.skipped_system_files;
  for (const WalkError& error : walk.access_errors)
    result.access_errors.push_back(platform::system_error_text(error.error, error.directory));
  scan.total = static_cast<std::int64_t>(walk.kept.size());
  scan.report(PHASE_INVENTORY, 0);

  Examination examined = examine(walk, scan);
  for (std::string& line : examined.access_errors) result.access_errors.push_back(std::move(line));
  if (options.parse_content) {
    scan.report(PHASE_GROUPS);
    assess(examined, scan);
    scan.report(PHASE_PLANNING);
    result.knowledge_base_plans = plan(examined);
  }
  // Stage 4.
  sort_records(examined.records, options.jobs);
  result.records = std::move(examined.records);
  return result;
}

}  // namespace varnel
