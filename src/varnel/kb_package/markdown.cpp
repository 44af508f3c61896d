/*
 * Turns a document into Markdown by its suffix and supplies the table and block helpers that the
 * format converters build on. Plain text is converted here, while the Office and PDF formats go to
 * their own converters. A MarkdownWriter is filled through block and list_item, which share a flag
 * that decides the spacing, and is emptied by take at the end.
 */
#include "varnel/kb_package/markdown.hpp"

#include <algorithm>
#include <stdexcept>

#include "varnel/models/file_record.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::kb_package {

std::string table_cell(std::string_view text) {
  std::string out;
  text = text::strip(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR is dropped before an LF, so "a\r\nb" gives one <br>, just as a lone CR or LF does.
    if (c == '|') out += "\\|";
    else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    else if (c == '\n' || c == '\r') out += "<br>";
    else if (c == '\t') out += ' ';
    else out += c;
  }
  return out;
}

std::string pipe_table(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  if (columns == 0) return "";
  std::string out;
  auto line = [&](const std::vector<std::string>* row) {
    out += '|';
    for (std::size_t c = 0; c < columns; ++c) {
      out += ' ';
      if (row == nullptr) out += "---";
      else if (c < row->size()) out += table_cell((*row)[c]);
      out += " |";
    }
    out += '\n';
  };
  // There is at least one row here, since columns would be 0 otherwise, so front() is valid.
  line(&rows.front());
  line(nullptr);
  for (std::size_t r = 1; r < rows.size(); ++r) line(&rows[r]);
  out.pop_back();
  return out;
}

void MarkdownWriter::block(std::string_view text) {
  if (text::strip(text).empty()) return;
  if (!out_.empty()) out_ += "\n\n";
  out_ += text;
  in_list_ = false;
}

void MarkdownWriter::list_item(std::string_view line) {
  // The first item after a block needs a blank line to start a list; items after it follow with
  // one line feed.
  if (!out_.empty()) out_ += in_list_ ? "\n" : "\n\n";
  out_ += line;
  in_list_ = true;
}

std::string MarkdownWriter::take() {
  if (!out_.empty()) out_ += '\n';
  in_list_ = false;
  return std::move(out_);
}

std::string text_markdown(const std::filesystem::path& path) {
  ParseResult read = parse_text(path);
  if (read.status != DIRECT) fail_other(VALUE_ERROR, read.issue);
  std::string out;
  out.reserve(read.text.size());
  for (std::size_t i = 0; i < read.text.size(); ++i) {
    const char c = read.text[i];
    if (c == '\r') {
      out += '\n';
      // Steps over the LF of a CRLF pair, which would otherwise give a second line feed.
      if (i + 1 < read.text.size() && read.text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string document_markdown(const std::filesystem::path& path) {
  const std::string suffix = path_suffix(path);
  if (suffix == ".docx") return docx_markdown(path);
  if (suffix == ".xlsx") return xlsx_markdown(path);
  if (suffix == ".pptx") return pptx_markdown(path);
  if (suffix == ".pdf") return pdf_markdown(path);
  if (suffix == ".txt" || suffix == ".md") return text_markdown(path);
  throw std::invalid_argument("no Markdown for " + platform::path_text(path));
}

}  // namespace varnel::kb_package
