#pragma once
// Writing the knowledge-base package of a finished scan: the fit documents
// as Markdown with front matter, sorted into their knowledge bases, the
// chunks for pipelines (分段.jsonl), the list of every record (入库清单.csv)
// and the note on how to import it (说明.md).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "varnel/kb_package/chunking.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::kb_package {

inline constexpr std::string_view CHUNKS_FILE = "分段.jsonl";
inline constexpr std::string_view MANIFEST_FILE = "入库清单.csv";
inline constexpr std::string_view NOTE_FILE = "说明.md";
inline constexpr std::string_view PHASE_PACKAGE = "正在生成知识库入库包";
// Why a selected document stayed out after all: its second read failed.
inline constexpr std::string_view UNREADABLE_NOW = "生成入库包时无法读取：";

struct PackageOptions {
  std::size_t chunk_size = DEFAULT_CHUNK_SIZE;
  // Threads reading documents, as ScanOptions::jobs.
  unsigned jobs = 0;
  // Documents written so far and the number to write, on the calling thread.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  std::stop_token stop;
};

struct PackageSummary {
  std::filesystem::path folder;  // <output>/知识库入库包
  std::int64_t documents = 0;    // written into the package
  std::int64_t left_out = 0;
  std::int64_t chunks = 0;
};

// Writes `<output_dir>/知识库入库包/`. A package folder left by an earlier
// run (it holds 入库清单.csv) is replaced; any other folder of that name
// stops the call with std::runtime_error. Documents are read again from
// `result.root`, one at a time on `jobs` threads. Throws ScanCancelled, as a
// stopped scan does, when stopped, std::filesystem::filesystem_error when a file
// cannot be written, std::invalid_argument for a chunk size out of range.
PackageSummary write_kb_package(const ScanResult& result, const std::filesystem::path& output_dir,
                                const PackageOptions& options = {});

}  // namespace varnel::kb_package
