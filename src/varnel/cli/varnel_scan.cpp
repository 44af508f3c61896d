// varnel-scan: the check-up from a terminal or a script.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "varnel/cli/scan_command.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return varnel::cli::run_scan_command(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
