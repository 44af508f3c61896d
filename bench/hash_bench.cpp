// Duplicate detection costs: file digests against the system's sha256sum
// over the same files, and grouping of many documents that share one title
// key or one digest.
//
// Usage: hash_bench [total MiB of large files, default 768]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/hashing.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/file_status.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Owns a temporary directory for as long as the object lives. main declares it before any file is
// written, so both the normal end and the early return on differing digests delete the whole tree,
// which holds hundreds of MiB by default.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    // The random number in the name keeps two runs that happen at the same time from writing into,
    // and later deleting, each other's tree.
    path_ = fs::temp_directory_path() / ("varnel-hash-bench-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, since an exception leaving a
    // destructor would end the program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Deterministic incompressible bytes (xorshift64*).
void write_random_file(const fs::path& path, std::uint64_t bytes, std::uint64_t seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  // A xorshift state of zero would stay zero and give a file of zero bytes; the + 1 keeps seed 0
  // from starting there.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  std::uint64_t left = bytes;
  while (left > 0) {
    for (auto& word : block) {
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      word = x * 0x2545F4914F6CDD1Dull;
    }
    // The last write is cut to what is left. A file of 1,048,576 + 4,099 bytes gets one whole
    // block, then the first 4,099 bytes of a freshly filled one.
    const std::uint64_t n = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  // Stream errors stick, so a failed open and a failed write both show up in this one check after
  // the loop.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Wraps a string in single quotes, inside which the shell expands nothing. A quote in the text
// closes the quoting, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs sha256sum over the files; returns its wall time and digests by path.
double run_sha256sum(const std::vector<fs::path>& files, std::map<std::string, std::string>& out) {
  std::string command = "sha256sum";
  for (const auto& f : files) command += " " + shell_quote(f.string());
  // The clock starts before popen, so the tool's time includes starting the shell and the process
  // as well as reading the files.
  const auto start = Clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run sha256sum");
  char line[8192];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A line holds 64 hex digits, two separator characters and the path, hence the offsets 64 and
    // 66. The path comes back as it was passed in, so these keys can match the f.string() keys
    // that main uses for its own digests.
    if (text.size() > 66) out[text.substr(66)] = text.substr(0, 64);
  }
  // pclose waits for the child to exit, so the time is taken after it. A non-zero status means
  // some digests may be missing, and the run stops instead of comparing them.
  const int status = ::pclose(pipe);
  const double elapsed = seconds_since(start);
  if (status != 0) throw std::runtime_error("sha256sum failed");
  return elapsed;
}

// Builds a document as if it had been scanned and parsed directly, without touching the disk. The
// caller gives the size, and the case with real files overwrites the modification time afterwards.
varnel::AnalysisInput document(const fs::path& path, std::string text, std::uint64_t size) {
  varnel::AnalysisInput item;
  item.path = path;
  item.record.file_name = path.filename().string();
  item.record.relative_path = path.filename().string();
  item.record.size_bytes = size;
  item.record.modified_at = "2024-05-01T09:30:00+08:00";
  item.record.parse_status = std::string(varnel::DIRECT);
  // CJK characters take three bytes in UTF-8, so this is an estimate that counts ASCII short: 14
  // CJK characters and one digit are 43 bytes and give 14. It must be read before text is moved
  // away below.
  item.record.content_length = static_cast<std::int64_t>(text.size() / 3);  // CJK text
  item.parsed.status = item.record.parse_status;
  item.parsed.content_length = item.record.content_length;
  item.parsed.text = std::move(text);
  return item;
}

// Times add_group_findings together with allocating one Findings slot per document; counting the
// groups happens after the clock has stopped.
double time_grouping(const std::vector<varnel::AnalysisInput>& items, std::size_t& groups,
                     std::size_t& largest) {
  const auto start = Clock::now();
  std::vector<varnel::Findings> findings(items.size());
  varnel::add_group_findings(items, findings);
  const double elapsed = seconds_since(start);
  std::map<std::string, std::size_t> sizes;
  for (const auto& f : findings) {
    // A document can carry both ids, and each counts in the same map. groups is therefore the
    // number of distinct ids of both kinds, and largest stays 0 when no document was grouped.
    if (!f.duplicate_group.empty()) ++sizes[f.duplicate_group];
    if (!f.version_group.empty()) ++sizes[f.version_group];
  }
  groups = sizes.size();
  largest = 0;
  for (const auto& [id, n] : sizes) largest = std::max(largest, n);
  return elapsed;
}

void report_grouping(const std::string& label,
                     const std::function<std::vector<varnel::AnalysisInput>(std::size_t)>& make) {
  {  // warm-up: Unicode tables, pattern compilation, page cache
    const auto items = make(1'000);
    std::size_t groups = 0, largest = 0;
    time_grouping(items, groups, largest);
  }
  // Each size doubles the one before, so the growth can be read off directly: linear work about
  // doubles the time from line to line, quadratic work about quadruples it. Building the items
  // stays outside the timing.
  for (std::size_t n : {10'000u, 20'000u, 40'000u}) {
    const auto items = make(n);
    std::size_t groups = 0, largest = 0;
    const double elapsed = time_grouping(items, groups, largest);
    std::printf("  %-44s n=%6zu  %8.1f ms  (%zu group(s), largest %zu)\n", label.c_str(), n,
                elapsed * 1e3, groups, largest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: hash_bench [MIB]\n"
                "  MIB  total size of the large files digested (default 768)\n");
    return 0;
  }
  const std::uint64_t total_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 768;
  ScratchDir scratch;

  // ---- digests of large files
  std::vector<fs::path> files;
  std::uint64_t total_bytes = 0;
  {
    const std::uint64_t sizes_mib[] = {128, 96, 64, 48, 32, 16, 8, 1};
    std::uint64_t written = 0;
    for (std::uint64_t k = 0; written < total_mib; ++k) {
      // The sizes repeat in a cycle of 393 MiB, and the last file is cut to fit. With 768 MiB that
      // gives 14 files, the last one 7 MiB instead of 16.
      const std::uint64_t mib = std::min(sizes_mib[k % 8], total_mib - written);
      // Odd sizes, so the last chunk is partial.
      const std::uint64_t bytes = mib * 1'048'576 + k * 4099;
      const fs::path path = scratch.path() / ("tree/dir" + std::to_string(k % 3)) /
                            ("big" + std::to_string(k) + ".bin");
      // A different seed for each file gives different contents, so a digest stored under the
      // wrong path would show in the comparison.
      write_random_file(path, bytes, k + 1);
      files.push_back(path);
      total_bytes += bytes;
      written += mib;
    }
  }
  std::printf("Large-file digests: %zu files, %.1f MiB (page cache warm)\n", files.size(),
              static_cast<double>(total_bytes) / 1'048'576.0);

  constexpr int ROUNDS = 3;
  double best_ours = 1e9, best_theirs = 1e9;
  std::map<std::string, std::string> ours_digests, theirs_digests;
  for (int round = 0; round < ROUNDS; ++round) {
    // Both programs run in every round, and the fastest round of each counts, which filters out
    // passing disturbances. Later rounds write the same map keys again.
    auto start = Clock::now();
    for (const auto& f : files) ours_digests[f.string()] = varnel::platform::hex_text(varnel::binary_hash(f));
    best_ours = std::min(best_ours, seconds_since(start));
    best_theirs = std::min(best_theirs, run_sha256sum(files, theirs_digests));
  }
  // Compares paths as well as digests, and does so before any speed is printed, so that figures
  // for wrong results are not reported.
  if (ours_digests != theirs_digests) {
    std::fprintf(stderr, "digests differ from sha256sum\n");
    return 1;
  }
  const double mib = static_cast<double>(total_bytes) / 1'048'576.0;
  std::printf("  binary_hash  best of %d: %7.3f s  %8.1f MiB/s\n", ROUNDS, best_ours, mib / best_ours);
  std::printf("  sha256sum    best of %d: %7.3f s  %8.1f MiB/s\n", ROUNDS, best_theirs,
              mib / best_theirs);
  std::printf("  time ratio binary_hash / sha256sum: %.2f (digests identical)\n",
              best_ours / best_theirs);

  // ---- grouping
  std::printf("Grouping (add_group_findings: duplicate and version groups with findings)\n");
  // Only the number after V and the number in the text change, so the documents can meet through
  // their titles but not through equal text.
  report_grouping("one title key, distinct texts, no files", [](std::size_t n) {
    std::vector<varnel::AnalysisInput> items;
    for (std::size_t k = 0; k < n; ++k)
      items.push_back(document("/bench/人事/员工手册V" + std::to_string(k + 1) + ".docx",
                               "员工手册正文内容第" + std::to_string(k) + "版修订说明", 0));
    return items;
  });
  // Here the text is the same for each document while the number in the file name differs.
  report_grouping("one text digest, no files", [](std::size_t n) {
    std::vector<varnel::AnalysisInput> items;
    for (std::size_t k = 0; k < n; ++k)
      items.push_back(document("/bench/制度/制度汇编" + std::to_string(k) + ".docx",
                               "公司制度汇编正文内容完全相同的一份资料，用于重复检测", 0));
    return items;
  });
  const fs::path small_dir = scratch.path() / "small";
  fs::create_directories(small_dir);
  const std::string payload = "identical small file body\n";
  // The parsed text is empty, so only the bytes on disk can show that these files are equal.
  report_grouping("one byte digest, small files on disk", [&](std::size_t n) {
    std::vector<varnel::AnalysisInput> items;
    for (std::size_t k = 0; k < n; ++k) {
      const fs::path path = small_dir / ("copy" + std::to_string(k) + ".bin");
      // Files from earlier calls are reused: after the warm-up with 1,000 and the run with 10,000,
      // the run with 20,000 creates only copy10000 to copy19999.
      if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << payload;
      auto item = document(path, "", payload.size());
      // Read after the file exists, so that the record carries its real modification time, both as
      // text and in seconds, in place of the fixed date from document().
      const std::int64_t modified = varnel::platform::read_status(path).modified_seconds;
      item.record.modified_at = varnel::local_iso_time(modified);
      item.record.modified_seconds = modified;
      items.push_back(std::move(item));
    }
    return items;
  });
  return 0;
}
