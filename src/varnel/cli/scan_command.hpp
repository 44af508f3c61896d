#pragma once
// The headless scan command: argument parsing, progress display, JSON and
// the one-line summary. Kept apart from main() so tests can drive it.
#include <iosfwd>
#include <string>
#include <vector>

namespace varnel::cli {

// Runs the command; returns the exit status.
int run_scan_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal);

}  // namespace varnel::cli
