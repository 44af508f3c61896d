#pragma once
// A program's usage text as one table: what --help prints and what its
// manual page (built from the same table) says, so the two cannot drift.
// Threads: any thread; the tables are constants.
#include <span>
#include <string>
#include <string_view>

namespace varnel {

struct HelpOption {
  std::string_view names;  // "-o, --output-dir DIR"
  std::string_view text;   // one or more lines, separated by '\n'
};

struct HelpText {
  std::string_view program;                    // "varnel-scan"
  std::string_view summary;                    // one line, the manual's name line
  std::span<const std::string_view> synopsis;  // each form of the command line
  std::string_view description;                // lines, separated by '\n'
  std::span<const HelpOption> options;         // may be empty
  std::string_view notes;                      // lines after the options; may be empty
  std::string_view see_also;                   // another program, for the manual
};

// "用法: FORM\n" and every further form under it.
std::string usage_text(const HelpText& help);
// What --help prints: the usage, the description, the options in two
// columns and the notes, each after an empty line.
std::string help_text(const HelpText& help);
// The manual page in man(7) markup, section 1.
std::string manual_page(const HelpText& help, std::string_view version);

}  // namespace varnel
