// Prints the knowledge-base package's Markdown of each document named on the
// command line (the pandoc comparison reads it), or with --time only the
// time spent: what bench/kb_package_pandoc.py measures against pandoc.
#include <chrono>
#include <cstring>
#include <iostream>

#include "varnel/kb_package/markdown.hpp"

int main(int argc, char** argv) {
  bool time_only = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--time") == 0) {
    time_only = true;
    first = 2;
  }
  const auto start = std::chrono::steady_clock::now();
  int failures = 0;
  for (int i = first; i < argc; ++i) {
    try {
      const std::string md = varnel::kb_package::document_markdown(argv[i]);
      if (!time_only) std::cout << md;
    } catch (const std::exception& error) {
      std::cerr << argv[i] << ": " << error.what() << "\n";
      ++failures;
    }
  }
  if (time_only) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << argc - first << " documents in " << seconds << " s\n";
  }
  return failures == 0 ? 0 : 1;
}
