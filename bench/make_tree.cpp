// Writes a synthetic document tree (Chinese names and text) for trying the
// scan by hand or profiling it.
//
// Usage: make_tree FOLDER [--files N] [--seed S] [--mix office|mixed|text]
//                        [--text-only] [--text-kb K] [--office-kb K]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tree_generator.hpp"
#include "varnel/platform/paths.hpp"

namespace {

// Returns the given status so that a caller can print the help and leave in one statement: 0 on
// stdout when help was asked for, 2 on stderr for a wrong command line. The text is a format
// string, so a percent sign in it must be doubled.
int usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: make_tree FOLDER [--files N] [--seed S] [--mix office|mixed|text] [--text-only] [--text-kb K]\n"
               "                [--office-kb K]\n"
               "  --files N     number of files (default 1000)\n"
               "  --seed S      generator seed; the same seed gives the same tree\n"
               "  --mix M       office: real docx, xlsx, pptx and Chinese PDFs with plain files, deep\n"
               "                folders, about 10 %% copies and 5 %% versions;\n"
               "                mixed (default): text files and office-named bytes; text: .txt and .md\n"
               "  --text-only   the same as --mix text\n"
               "  --text-kb K   every text file about K KB (default: varied, 0.5 to 32 KB)\n"
               "  --office-kb K every office document of the office mix about K KB of text\n"
               "                (default: varied, 0.3 to 6 KB)\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  varnel::bench::TreeOptions options;
  std::string folder;
  // Options may stand before or after the folder, and a later one overwrites an earlier one, so
  // --text-only after --mix office gives a text tree. A second folder or an unknown option ends in
  // the usage message.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last fails this test in its own branch. It starts
    // with a dash, so it is not taken as the folder either and reaches the usage message.
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    // The ++i steps over the value, so the loop does not read it again as an argument of its own.
    if (arg == "--mix" && has_value) {
      const std::string mix = argv[++i];
      if (mix == "office") options.mix = varnel::bench::TreeMix::OFFICE;
      else if (mix == "mixed") options.mix = varnel::bench::TreeMix::MIXED;
      else if (mix == "text") options.mix = varnel::bench::TreeMix::TEXT_ONLY;
      else return usage(stderr, 2);
    } else if (arg == "--files" && has_value) options.files = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed" && has_value) options.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--text-kb" && has_value) options.text_bytes = std::strtoull(argv[++i], nullptr, 10) * 1024;
    else if (arg == "--office-kb" && has_value)
      options.office_text_bytes = std::strtoull(argv[++i], nullptr, 10) * 1024;
    else if (arg == "--text-only") options.mix = varnel::bench::TreeMix::TEXT_ONLY;
    else if (!arg.starts_with("-") && folder.empty()) folder = arg;
    else return usage(stderr, 2);
  }
  if (folder.empty()) return usage(stderr, 2);
  try {
    const auto root = varnel::platform::path_from_text(folder);
    // A missing or an empty folder is accepted; one with contents is refused, so existing
    // documents are not mixed with generated ones. This stands inside the try because the
    // filesystem calls throw on errors such as denied access.
    if (std::filesystem::exists(root) && !std::filesystem::is_empty(root)) {
      std::fprintf(stderr, "make_tree: %s exists and is not empty\n", folder.c_str());
      return 1;
    }
    const auto summary = varnel::bench::write_tree(root, options);
    std::printf("%zu files in %zu folders, %.1f MB (%zu text files, %.1f MB of text; %zu office documents, "
                "%zu copies, %zu versions) under %s\n",
                summary.files, summary.folders, static_cast<double>(summary.bytes) / 1e6, summary.text_files,
                static_cast<double>(summary.text_bytes) / 1e6, summary.office_files, summary.copies,
                summary.versions, folder.c_str());
  } catch (const std::exception& error) {
    // Failures while writing return 1, apart from the 2 for a wrong command line. Files written
    // before the failure stay, and the next run then refuses that folder until it is emptied.
    std::fprintf(stderr, "make_tree: %s\n", error.what());
    return 1;
  }
  return 0;
}
