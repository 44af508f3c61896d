#pragma once
// Read-only zip access for Office packages. Every failure is raised as a
// ReadFailure with the name users see: "BadZipFile" for anything that is not
// a readable archive (damage, legacy or encrypted containers, CRC and inflate
// errors), "KeyError" for a missing member and "MemoryError" for a member or
// package beyond the limits. Open failures of the file itself are raised as
// std::filesystem::filesystem_error.
//
// Threads: a ZipArchive serves one thread at a time (libzip's archive handle
// and the running inflated total are unguarded); separate archives, even of
// the same file, may be read on separate threads at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "varnel/ooxml/archive_file.hpp"
#include "varnel/ooxml/limits.hpp"

struct zip;

namespace varnel::ooxml {

class ZipArchive {
  // The member index holds views of names_, so building it copies no name.
  struct FoldedHash {
    std::size_t operator()(std::string_view s) const;
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };

 public:
  // Opens `path` read-only. Never opens a pipe, socket or device.
  explicit ZipArchive(const std::filesystem::path& path, Limits limits = {});
  // The archive whose file the caller has read whole; `path` names it in failures.
  ZipArchive(const std::filesystem::path& path, std::string bytes, Limits limits = {});
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Member names in the archive's order (directories included).
  const std::vector<std::string>& names() const { return names_; }

  // The stored name of a member: exact match first, then ignoring ASCII case
  // (part names in a package are case-insensitive).
  std::optional<std::string> find(std::string_view name) const;
  // Whether find would find it, without copying the name.
  bool contains(std::string_view name) const { return index_of(name) >= 0; }

  // Inflates a member and hands its bytes to `sink` in chunks. Stops with
  // "MemoryError" when the bytes inflated so far pass a limit (declared
  // sizes are never trusted for that) and with "BadZipFile" when the member
  // inflates beyond the size its header declares.
  void stream(std::string_view name, const std::function<void(std::string_view)>& sink);
  // The same, telling `sink` which chunk is the last: `last` is true once,
  // on the final call, and only after the member is known to end there (a
  // member may end on an empty chunk).
  void stream_to_end(std::string_view name, const std::function<void(std::string_view chunk, bool last)>& sink);

  // The whole member; only for small parts.
  std::string read(std::string_view name);

  const Limits& limits() const { return limits_; }

 private:
  ZipArchive(const std::filesystem::path& path, ArchiveFile file, Limits limits);
  std::int64_t index_of(std::string_view name) const;

  std::string bytes_;  // the whole file when it was read at once; libzip reads it in place
  zip* archive_ = nullptr;
  Limits limits_;
  std::vector<std::string> names_;
  // Member index by exact name and by name ignoring ASCII case.
  std::unordered_map<std::string_view, std::int64_t> exact_index_;
  std::unordered_map<std::string_view, std::int64_t, FoldedHash, FoldedEqual> folded_index_;
  std::uint64_t inflated_total_ = 0;
  std::uint64_t archive_bytes_ = 0;  // size of the file on disk; 0 when unknown
};

}  // namespace varnel::ooxml
