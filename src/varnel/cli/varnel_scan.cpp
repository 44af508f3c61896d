// varnel-scan: the check-up from a terminal or a script.
#include <iostream>
#include <string>
#include <vector>

#include "varnel/cli/scan_command.hpp"
#include "varnel/platform/process_setup.hpp"
#include "varnel/platform/program_arguments.hpp"
#include "varnel/platform/replace_file.hpp"

int main(int argc, char** argv) {
  varnel::platform::prepare_process();
  // Set up before the command runs, so that it is in place when the first output is written.
  varnel::platform::remove_temporaries_on_interrupt();
  const varnel::platform::ProgramArguments program(argc, argv);
  const std::vector<std::string>& all = program.all();
  // The first entry is the program's own name and is dropped; an empty list has none, and stepping
  // past its end would be undefined.
  const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
  return varnel::cli::run_scan_command(args, std::cout, std::cerr, program.error_is_terminal());
}
