#pragma once
// The document cache "体检缓存.bin" that an export leaves beside its result
// file, so that the next check-up of the same folder reads only the files
// that changed: per examined document what its reading gave (the record's
// reading fields, its digest, the facts the assessment reads and the
// knowledge base the planning chose), keyed by its path and found again only
// while its size and modification time are unchanged. Bound to one folder,
// one program version and one set of rules; a cache that does not match,
// or is damaged, is refused as a whole and the files are read.
// Threads: a DocumentCache is only read once made, by any number of threads;
// a DocumentCacheWriter serves one thread.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "varnel/platform/sha256.hpp"
#include "varnel/scanner/scanner.hpp"

namespace varnel::recheck {

inline constexpr std::string_view CACHE_FILE_NAME = "体检缓存.bin";
inline constexpr std::uint32_t CACHE_FORMAT_VERSION = 1;

// A digest of every rule that decides what a reading leaves: the file
// types, the names left out, the categories' keywords, the planner's weights.
platform::Digest rules_fingerprint();

class DocumentCache final : public KnownDocuments {
 public:
  // Why a cache cannot be used; no one is shown it, tests read it.
  struct Refusal {
    std::string reason;
  };
  // The cache in `file` when it was written for `root` (as resolve_scan_root
  // names it) by this program version under these rules, and is whole.
  static std::variant<DocumentCache, Refusal> read(const std::filesystem::path& file,
                                                   const std::filesystem::path& root);

  std::optional<Known> find(const std::filesystem::path::string_type& path,
                            const platform::FileStatus& status) const override;
  std::size_t size() const { return index_.size(); }

 private:
  DocumentCache() = default;
  std::string bytes_;  // the file as read; the index points into it
  std::unordered_map<std::string_view, std::size_t> index_;  // path → the entry's offset
  std::int64_t written_from_ = 0;                            // when the scan it kept began
};

// Writes a cache as a scan examines its documents: to a temporary file
// first, given its name in an output folder once the export is done; the
// temporary file is removed when the writer goes without being kept.
class DocumentCacheWriter {
 public:
  // `root` as resolve_scan_root names it. Throws std::filesystem::filesystem_error
  // when no temporary file can be made.
  explicit DocumentCacheWriter(const std::filesystem::path& root);
  ~DocumentCacheWriter();
  DocumentCacheWriter(const DocumentCacheWriter&) = delete;
  DocumentCacheWriter& operator=(const DocumentCacheWriter&) = delete;

  void add(const ExaminedDocument& document);
  // Completes the cache and moves it to CACHE_FILE_NAME in `folder`, replacing
  // one there. Throws std::filesystem::filesystem_error when it cannot.
  std::filesystem::path keep(const std::filesystem::path& folder);

 private:
  void put(std::string_view bytes);
  std::filesystem::path temporary_;
  std::ofstream out_;
  std::unique_ptr<platform::Sha256> digest_;
  std::uint64_t count_ = 0;
  bool failed_ = false;
};

}  // namespace varnel::recheck
