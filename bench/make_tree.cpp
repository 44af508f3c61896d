// Writes a synthetic document tree (Chinese names and text) for trying the
// scan by hand or profiling it.
//
// Usage: make_tree FOLDER [--files N] [--seed S] [--text-only] [--text-kb K]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tree_generator.hpp"
#include "varnel/platform/paths.hpp"

namespace {

// Returns 2 so that main can end with `return usage()`; a bad command line is thereby distinct
// from a failure while writing, which returns 1.
int usage() {
  std::fprintf(stderr,
               "usage: make_tree FOLDER [--files N] [--seed S] [--text-only] [--text-kb K]\n"
               "  --files N     number of files (default 1000)\n"
               "  --seed S      generator seed; the same seed gives the same tree\n"
               "  --text-only   only .txt and .md files (default: mixed office types)\n"
               "  --text-kb K   every text file about K KB (default: varied, 0.5 to 32 KB)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  varnel::bench::TreeOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    // An option with a value also consumes the next argument through ++i. When it comes last,
    // `has_value` is false, no other branch accepts it and the usage text is printed. A second
    // folder name ends there too.
    if (arg == "--files" && has_value) options.files = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed" && has_value) options.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--text-kb" && has_value) options.text_bytes = std::strtoull(argv[++i], nullptr, 10) * 1024;
    else if (arg == "--text-only") options.mix = varnel::bench::TreeMix::TEXT_ONLY;
    else if (!arg.starts_with("-") && folder.empty()) folder = arg;
    else return usage();
  }
  if (folder.empty()) return usage();
  try {
    const auto root = varnel::platform::path_from_text(folder);
    // An existing folder is accepted only when empty, so generated files never mix with others.
    // These checks stand inside the try block because they can throw as well.
    if (std::filesystem::exists(root) && !std::filesystem::is_empty(root)) {
      std::fprintf(stderr, "make_tree: %s exists and is not empty\n", folder.c_str());
      return 1;
    }
    const auto summary = varnel::bench::write_tree(root, options);
    // Sizes are printed in units of 1,000,000 bytes, whereas --text-kb counts 1024 bytes per KB: 4
    // asks for 4096 bytes.
    std::printf("%zu files in %zu folders, %.1f MB (%zu text files, %.1f MB of text) under %s\n",
                summary.files, summary.folders, static_cast<double>(summary.bytes) / 1e6, summary.text_files,
                static_cast<double>(summary.text_bytes) / 1e6, folder.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_tree: %s\n", error.what());
    return 1;
  }
  return 0;
}
