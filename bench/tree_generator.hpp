#pragma once
// A deterministic synthetic document tree for benchmarks: Chinese folder and
// file names, a realistic mix of office types and sizes, and Chinese business
// text with the kinds of personal data a company's files hold. The same seed
// always gives the same tree, byte for byte, on every platform (the generator
// uses its own PRNG and range reduction, not the standard distributions).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnel::bench {

// splitmix64: small, fast and identical everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, n); n > 0.
  std::uint64_t below(std::uint64_t n);
  // Uniform in [lo, hi].
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

 private:
  std::uint64_t state_;
};

// Office-like Chinese prose, about `bytes` long (whole sentences, so it may
// run a sentence over), with phone numbers, e-mail addresses, ID-like and
// card-like digit runs, salary and contract phrases and the odd
// confidentiality line mixed in.
std::string chinese_business_text(std::size_t bytes, Random& random);

enum class TreeMix {
  MIXED,      // every type: text, office-named junk, images, archives, ...
  TEXT_ONLY,  // .txt and .md only
  // Real small office documents (docx, xlsx, pptx, pdf with Chinese text)
  // and plain files (txt, md, csv, legacy, images, archives), deeper
  // folders now and then, about 10 % byte-identical copies of earlier files
  // and about 5 % later versions of the file before.
  OFFICE,
};

struct TreeOptions {
  std::size_t files = 1000;
  std::uint64_t seed = 20240601;
  TreeMix mix = TreeMix::MIXED;
  // Text file size: 0 gives varied sizes (about 1 to 40 KB); otherwise every
  // text file is about this long.
  std::size_t text_bytes = 0;
  // Text of an office document in the office mix: 0 gives varied lengths
  // (0.3 to 6 KB); otherwise every document holds about this much.
  std::size_t office_text_bytes = 0;
  std::size_t min_files_per_folder = 10;
  std::size_t max_files_per_folder = 30;
};

struct TreeSummary {
  std::size_t files = 0;
  std::size_t folders = 0;
  std::uint64_t bytes = 0;
  std::size_t text_files = 0;
  std::uint64_t text_bytes = 0;
  std::size_t office_files = 0;  // docx, xlsx, pptx and pdf documents written
  std::size_t copies = 0;        // byte-identical copies of an earlier file
  std::size_t versions = 0;      // edited versions of the file before
};

// Writes the tree under `root` (created if missing; must not hold an older
// tree). Folders are three or four levels deep below `root` (the office mix
// goes down to eight levels now and then).
TreeSummary write_tree(const std::filesystem::path& root, const TreeOptions& options);

}  // namespace varnel::bench
