#pragma once
// Corrections to what the spreadsheet writer (libxlsxwriter, zipping with
// libzip) produces, for things it cannot be asked for. Each one names the
// library behaviour it works around, so that it can go once the library
// offers the behaviour itself:
//  - column widths: the writer stores a width as it would show after
//    Excel's pixel rounding, so the width handed to it is adjusted;
//  - exact numbers: the writer prints numbers with 16 significant digits
//    ("%.16G"), which do not always read back as the same double, so the
//    saved sheet gets the shortest exact text instead. The library can print
//    them exactly itself when it is built with its bundled dtoa conversion
//    (USE_DTOA_LIBRARY), but Debian's package (1.1.4) is built without it;
//    the fix goes once every package we build with has that option;
//  - default font: the writer's API always adds a family and a theme colour
//    to the Normal style's font, so the saved style sheet gets the font alone;
//  - re-deflating: libzip 1.7 ignores the level asked of
//    zip_set_file_compression and deflates at its maximum, so the edited
//    parts are deflated here and copied into the package as they are.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/workbooks/sheet_model.hpp"

namespace varnel::workbooks {

// What a failed save says when the system reports the disk full.
inline constexpr std::string_view DISK_FULL = "磁盘空间不足";

// The width to hand the writer so that it stores exactly `width`.
double writer_width(double width);

// A number whose text the writer would store inexactly, with its exact text.
struct NumberFix {
  std::string cell;  // "D5"
  std::string text;
};

// The exact text of `value` when the writer's would not read back as it.
std::optional<std::string> exact_text_if_inexact(double value);

// One part of the saved package to change after the writer has closed it.
// The part comes to `edit` piece by piece, each ending after a row
// ("</row>") or at the part's end; edit appends the changed piece to `out`.
struct PartEdit {
  std::string part;
  std::function<void(std::string_view piece, std::string& out)> edit;
};

// The style sheet's Normal font as `font` alone.
PartEdit default_font_edit(const DefaultFont& font);
// Each fix's text in place of the value the writer stored in `part`; the
// fixes in the order of their cells.
PartEdit number_edit(std::string part, std::vector<NumberFix> fixes);

// Fails unless every XML part of the zip package `file` ends with the end
// of its root element: the writer does not notice when a write to its
// scratch files fails (a full disk), and zips what they hold, cut short.
// Failures name `target`, the file the package becomes.
void check_parts_complete(const std::filesystem::path& file, const std::filesystem::path& target);

// Applies `edits` to the parts of the zip package `file` in one rewrite;
// failures name `target`, the file the package becomes.
void patch_package(const std::filesystem::path& file, const std::vector<PartEdit>& edits,
                   const std::filesystem::path& target);

}  // namespace varnel::workbooks
