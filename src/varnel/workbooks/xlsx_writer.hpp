#pragma once
// Saving a workbook model as an .xlsx file with libxlsxwriter, and opening a
// saved file again to make sure that it reads.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "varnel/platform/replace_file.hpp"
#include "varnel/workbooks/sheet_model.hpp"

namespace varnel::workbooks {

// The text to hand the writer for a cell that shows `text`. Readers decode
// "_xHHHH_" in a cell's text as the character HHHH (the writer itself stores
// control characters that way), so a literal one typed by a user gets its
// underscore stored as "_x005F_" and reads back as typed.
std::string escape_cell_text(std::string_view text);

// Writes `workbook` to `path`, replacing a file of that name. The file is
// written under a temporary name beside `path` and renamed into place, so a
// failure never leaves a truncated workbook where a good one stood. Throws
// std::runtime_error (writer failures) or std::filesystem::filesystem_error
// (file system failures, with the system's message).
//
// A workbook of more than `constant_memory_rows` rows is written in the
// writer's constant-memory mode: each row goes to a scratch file in the
// output folder as soon as the next begins, instead of the writer holding
// every cell until the end. Its texts are then stored in the cells
// (inline) rather than in the shared-string table; spreadsheet readers show
// the same, except openpyxl, which reads a literal "_xHHHH_" of an inline
// text as stored ("_x005F_xHHHH_"), so smaller workbooks keep the table.
inline constexpr std::size_t CONSTANT_MEMORY_ROWS = 100'000;
void save_workbook(const Workbook& workbook, const std::filesystem::path& path,
                   std::size_t constant_memory_rows = CONSTANT_MEMORY_ROWS);

// A workbook written in full beside its target under a temporary name.
using PendingWorkbook = platform::PendingFile;
// save_workbook up to, not including, its last step: the caller decides when
// the file takes its name.
PendingWorkbook write_workbook_beside(const Workbook& workbook, const std::filesystem::path& path,
                                      std::size_t constant_memory_rows = CONSTANT_MEMORY_ROWS);

// Opens a saved workbook read-only and closes it: fails with an exception
// when `path` is not a readable workbook.
void check_workbook_readable(const std::filesystem::path& path);

}  // namespace varnel::workbooks
