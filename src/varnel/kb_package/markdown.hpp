#pragma once
// A document as Markdown for a knowledge base, its structure kept: headings,
// lists, tables, sheets, slides and pages. Read through the same layers as
// the scan's readers (zip archive, streamed XML, poppler), one call per
// file; each call may fail as a reader fails (read_failure.hpp).
//
// Threads: every function may run on several threads at once, each call on
// its own file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::kb_package {

// By the file's lower-cased suffix: .docx, .xlsx, .pptx, .pdf, .txt, .md.
// Throws std::invalid_argument for any other suffix.
std::string document_markdown(const std::filesystem::path& path);

std::string docx_markdown(const std::filesystem::path& path);
std::string xlsx_markdown(const std::filesystem::path& path);
std::string pptx_markdown(const std::filesystem::path& path);
std::string pdf_markdown(const std::filesystem::path& path);
// The decoded text as it is, line ends as line feeds.
std::string text_markdown(const std::filesystem::path& path);

// ---------------------------------------------------------------- pieces
// A table cell's text with "|" escaped and line breaks as <br>.
std::string table_cell(std::string_view text);
// A pipe table whose first row is the header; short rows are padded.
// Empty when there are no rows.
std::string pipe_table(const std::vector<std::vector<std::string>>& rows);

// Collects blocks with one blank line between neighbours; list items of one
// list follow each other line by line.
class MarkdownWriter {
 public:
  void block(std::string_view text);
  void list_item(std::string_view line);
  std::string take();

 private:
  std::string out_;
  bool in_list_ = false;
};

}  // namespace varnel::kb_package
