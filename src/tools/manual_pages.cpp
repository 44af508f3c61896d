// Build-time tool: writes the manual pages varnel.1 and varnel-scan.1 from
// the tables that the programs' --help prints.
// Usage: manual_pages OUTPUT_DIR
#include <fstream>
#include <iostream>
#include <string>

#include "varnel/cli/scan_help.hpp"
#include "varnel/format/help_text.hpp"
#include "varnel/gui/command_line.hpp"
#include "varnel/version.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: manual_pages OUTPUT_DIR\n";
    return 2;
  }
  for (const varnel::HelpText* help : {&varnel::gui::WINDOW_HELP, &varnel::cli::SCAN_HELP}) {
    const std::string path = std::string(argv[1]) + "/" + std::string(help->program) + ".1";
    std::ofstream out(path, std::ios::binary);
    out << varnel::manual_page(*help, varnel::VERSION);
    if (!out.flush()) {
      std::cerr << "manual_pages: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
