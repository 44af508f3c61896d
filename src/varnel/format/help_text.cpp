/*
 * Lays out one HelpText in two forms, plain text for a terminal and roff markup for man. Both
 * split multi-line fields with lines_of, so a line break in the table is a line break in either
 * form. The --help text starts with the usage text, while the manual walks the same fields and
 * escapes them before adding its markup. Empty options or notes leave out their part of the
 * output.
 */
#include "varnel/format/help_text.hpp"

#include <cctype>
#include <vector>

namespace varnel {
namespace {

constexpr std::string_view USAGE_PREFIX = "用法: ";
// "用法: " takes six columns on a terminal.
constexpr std::string_view USAGE_INDENT = "      ";
// Option names in the first column, their text from this column on.
constexpr std::size_t TEXT_COLUMN = 21;
constexpr std::size_t NAME_INDENT = 2;

// The views point into `text`, which must outlive them. A final '\n' adds no empty line, while
// "a\n\nb" gives "a", "" and "b". The break at npos is needed because npos + 1 wraps to 0 and the
// loop would never shorten the text.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void add_lines(std::string& out, std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    out += line;
    out += '\n';
  }
}

// Text for roff: backslashes and hyphens escaped, a leading control
// character neutralised.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // Checking the first character is enough, since roff looks for control characters at the start
  // of a line and add_roff_lines passes one line at a time.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Each line of the table kept as a line of the page.
void add_roff_lines(std::string& out, std::string_view text) {
  bool first = true;
  for (const std::string_view line : lines_of(text)) {
    if (!first) out += ".br\n";
    out += roff(line) + "\n";
    first = false;
  }
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string usage_text(const HelpText& help) {
  std::string out;
  for (std::size_t i = 0; i < help.synopsis.size(); ++i) {
    out += i == 0 ? USAGE_PREFIX : USAGE_INDENT;
    out += help.synopsis[i];
    out += '\n';
  }
  return out;
}

std::string help_text(const HelpText& help) {
  std::string out = usage_text(help);
  out += '\n';
  add_lines(out, help.description);
  if (!help.options.empty()) {
    out += '\n';
    for (const HelpOption& option : help.options) {
      const std::vector<std::string_view> lines = lines_of(option.text);
      std::string first(NAME_INDENT, ' ');
      first += option.names;
      // Pads to TEXT_COLUMN, but keeps at least two blanks after long names. "-h, --help" with its
      // indent is 12 wide and gets 9 blanks; "-o, --output-dir DIR" is 22 wide, so it gets 2 and
      // its text starts at column 24.
      first.append(first.size() + 2 <= TEXT_COLUMN ? TEXT_COLUMN - first.size() : 2, ' ');
      for (std::size_t i = 0; i < lines.size(); ++i) {
        out += i == 0 ? first : std::string(TEXT_COLUMN, ' ');
        out += lines[i];
        out += '\n';
      }
    }
  }
  if (!help.notes.empty()) {
    out += '\n';
    add_lines(out, help.notes);
  }
  return out;
}

std::string manual_page(const HelpText& help, std::string_view version) {
  std::string out;
  // Upper-cased before roff(), because the other order would turn the escape \e into \E.
  out += ".TH " + roff(upper(help.program)) + " 1 \"\" \"Varnel " + roff(version) + "\" \"Varnel\"\n";
  out += ".SH 名称\n" + roff(help.program) + " \\- " + roff(help.summary) + "\n";
  out += ".SH 用法\n";
  for (std::size_t i = 0; i < help.synopsis.size(); ++i) {
    if (i > 0) out += ".br\n";
    out += roff(help.synopsis[i]) + "\n";
  }
  out += ".SH 说明\n";
  add_roff_lines(out, help.description);
  if (!help.options.empty()) {
    out += ".SH 选项\n";
    for (const HelpOption& option : help.options) {
      out += ".TP\n.B " + roff(option.names) + "\n";
      add_roff_lines(out, option.text);
    }
  }
  if (!help.notes.empty()) {
    out += ".PP\n";
    add_roff_lines(out, help.notes);
  }
  if (!help.see_also.empty()) out += ".SH 另见\n.BR " + roff(help.see_also) + " (1)\n";
  return out;
}

}  // namespace varnel
