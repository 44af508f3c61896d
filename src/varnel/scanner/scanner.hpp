#pragma once
// The folder scan: walk, classify, read, assess, plan. Documents are read on
// several threads; results never depend on how many.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "varnel/analyzers/document_facts.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel {

inline constexpr std::string_view PHASE_INVENTORY = "正在盘点资料";
inline constexpr std::string_view PHASE_READING = "正在检查资料能否读取";
inline constexpr std::string_view PHASE_GROUPS = "正在查找重复资料和多个版本";
inline constexpr std::string_view PHASE_PLANNING = "正在整理知识库建议";
// Followed by the folder's absolute path (also where the window is given one).
inline constexpr std::string_view MISSING_FOLDER = "找不到待体检文件夹：";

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

struct Classification {
  std::string category;
  std::string display_type;
  std::string note;
};

Classification classify_file(const std::filesystem::path& path);
bool should_ignore(const std::filesystem::path& path) noexcept;

// How many files the walk has found so far.
using WalkProgress = std::function<void(std::int64_t found)>;

// Files found between two reports of the walk's count: a million files give
// a few hundred reports, which no window's queue notices.
inline constexpr std::int64_t WALK_PROGRESS_STEP = 2048;

struct ExaminedDocument;
class KnownDocuments;

struct ScanOptions {
  bool parse_content = true;
  // Called on the thread that called scan_folder, never on a worker.
  ProgressCallback progress_callback;
  // Called on the same thread while the folder is walked, before the first
  // progress report: after every WALK_PROGRESS_STEP files found and once
  // with the walk's total. It adds to the progress, which it leaves as it is.
  WalkProgress walk_progress;
  // Threads that examine documents: 0 takes one per core, 1 examines them
  // one after another on the caller's thread. Outputs do not depend on it.
  unsigned jobs = 0;
  // A stop request ends the scan promptly with ScanCancelled: documents in
  // hand are finished, no new one is started.
  std::stop_token stop;
  // With content read: files to take from an earlier check-up instead of
  // reading them (the outputs are those of reading them all).
  const KnownDocuments* known = nullptr;
  // With content read: hears every examined document, in walk order, on
  // the thread that called scan_folder, before the assessment.
  std::function<void(const ExaminedDocument&)> examined;
};

// What scan_folder throws when its stop token was triggered.
class ScanCancelled : public std::runtime_error {
 public:
  ScanCancelled() : std::runtime_error("体检已取消") {}
};

// ---------------------------------------------------------------- stages
// scan_folder is walk → examine each document → the stages across documents
// → sort. Each piece below is usable and testable on its own.

// `folder` with a leading "~" expanded, made absolute, links and ".."
// resolved. Throws std::runtime_error "找不到待体检文件夹：…" when it does not
// exist and "请选择文件夹，而不是文件：…" when it is not a directory.
std::filesystem::path resolve_scan_root(const std::filesystem::path& folder);

// The files a scan looks at, in walk order: top-down, depth-first,
// subdirectories in listing order, links never followed.
// A directory whose listing failed, with the system's error: the caller
// decides what to make of its kind and how to word it.
struct WalkError {
  std::filesystem::path directory;
  std::error_code error;
};
// Paths in native form, end to end in one block: a million files held as
// path objects (each with its list of components) or as separate strings
// cost several times their text, and the block goes back to the system at once.
class PathList {
 public:
  using String = std::filesystem::path::string_type;
  using View = std::basic_string_view<std::filesystem::path::value_type>;

  void push_back(View path) {
    text_.insert(text_.end(), path.begin(), path.end());
    ends_.push_back(text_.size());
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  View operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return View(text_.data() + begin, ends_[i] - begin);
  }

 private:
  std::vector<std::filesystem::path::value_type> text_;
  std::vector<std::size_t> ends_;
};

struct FolderWalk {
  PathList kept;
  std::int64_t skipped_system_files = 0;
  std::vector<WalkError> access_errors;  // one per directory that could not be listed
};
// `progress` hears the count of files kept, as ScanOptions::walk_progress.
FolderWalk walk_folder(const std::filesystem::path& root, const WalkProgress& progress = {});

// A file whose record could not be built: its line for `access_errors`.
struct AccessError {
  std::string line;
  bool operator==(const AccessError&) const = default;
};

// A document that was read: what the later stages need of it. Its text was
// used while it was examined and is gone.
struct ExaminedDocument {
  FileRecord record;           // the record the scan built
  DocumentFacts facts;
  std::string knowledge_base;  // the category its planning texts point to
};

// Documents an earlier check-up of the same folder examined, found again by
// their path when their size and modification time are those of the file
// now: such a file is not read again. Shared by the scan's threads, which
// call `find` at the same time.
class KnownDocuments {
 public:
  // What the examination of a file took from its reading: the rest of its
  // record and facts come from its path and status as always.
  struct Known {
    FileRecord::Details details;
    std::optional<platform::Digest> content_digest;
    ReadFacts parsed;
    double garbled_ratio = 0.0;
    RiskCounts sensitive_risks;
    std::optional<platform::Digest> text_hash;
    TitleKey title_key;
    std::string knowledge_base;
  };
  virtual ~KnownDocuments() = default;
  // The earlier examination of the file at `path` (absolute, native), when
  // `status` is the status it had then.
  virtual std::optional<Known> find(const std::filesystem::path::string_type& path,
                                    const platform::FileStatus& status) const = 0;
};

// An inventory-only examination gives the bare record.
using DocumentOutcome = std::variant<AccessError, FileRecord, ExaminedDocument>;

// Classifies, reads (when `parse_content`) and records one walked file.
// Failures to read the file's status or to place it under `root` become an
// AccessError; reading failures are part of the reading result; anything else
// propagates. Uses `status_reader` for the file's status, so one reader must
// not serve two threads at once. A file that `known` knows as it is now is
// taken from there instead of being read.
DocumentOutcome examine_document(const std::filesystem::path& path,
                                 const std::filesystem::path& root, bool parse_content,
                                 platform::StatusReader& status_reader, const KnownDocuments* known = nullptr);
DocumentOutcome examine_document(const std::filesystem::path& path,
                                 const std::filesystem::path& root, bool parse_content);

// Throws as resolve_scan_root before walking, ScanCancelled when stopped;
// every failure of the assessment or the planning propagates.
ScanResult scan_folder(const std::filesystem::path& folder, const ScanOptions& options = {});

}  // namespace varnel
