#pragma once
// The parts of a workbook package as the spreadsheet reader finds them, for
// other readers of the same workbooks (the knowledge-base package's Markdown).
#include <string>
#include <vector>

#include "varnel/ooxml/package.hpp"

namespace varnel::xlsx {

struct WorksheetPart {
  std::string name;
  std::string part;
};

struct WorkbookParts {
  std::vector<WorksheetPart> worksheets;  // in workbook order; chart sheets left out
  std::vector<std::string> shared_strings;
  std::string styles;  // the styles part, "" when there is none
  bool date1904 = false;
};

// Fails as parse_xlsx does: "ValueError" when the main part is not a
// workbook, "KeyError" for a listed worksheet that is missing.
WorkbookParts read_workbook_parts(ooxml::Package& package);

}  // namespace varnel::xlsx
