#include "varnel/exporters/export_scan_result.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace fs = std::filesystem;
using varnel::exporters::export_scan_result;

namespace {

varnel::ScanResult empty_scan(const fs::path& root) {
  varnel::ScanResult result;
  result.root = root;
  return result;
}

TEST(ExportScanResult, CreatesTheFolderWithItsParentsAndWritesAllThree) {
  varnel::testing::TempDir temp;
  const fs::path output = temp.path() / "a" / "b" / "Varnel结果_企业";
  const auto files = export_scan_result(empty_scan(temp.path()), output, std::nullopt);
  EXPECT_EQ(files.report, output / "Varnel报告.html");
  EXPECT_EQ(files.rectification, output / "文档整改清单.xlsx");
  EXPECT_EQ(files.inventory, output / "完整文档台账.xlsx");
  for (const auto& path : {files.report, files.rectification, files.inventory})
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  // An existing folder is no failure.
  EXPECT_NO_THROW(export_scan_result(empty_scan(temp.path()), output, std::string("华东")));
}

TEST(ExportScanResult, ExpandsHomeAndResolvesLinks) {
  varnel::testing::TempDir temp;
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", temp.path().c_str(), 1);
  fs::create_directory_symlink(temp.mkdir("real"), temp.path() / "link");
  const auto files = export_scan_result(empty_scan(temp.path()), "~/link/out", std::nullopt);
  setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(files.report, fs::canonical(temp.path()) / "real" / "out" / "Varnel报告.html");
  EXPECT_TRUE(fs::is_regular_file(files.report));
}

TEST(ExportScanResult, WorkbookFailureKeepsTheReport) {
  varnel::testing::TempDir temp;
  const fs::path output = temp.mkdir("out");
  // A folder where the rectification workbook should go.
  temp.mkdir("out/文档整改清单.xlsx");
  EXPECT_THROW(export_scan_result(empty_scan(temp.path()), output, std::nullopt), std::exception);
  EXPECT_TRUE(fs::is_regular_file(output / "Varnel报告.html"));
}

// The workbooks are written while the report is, yet a report that fails
// leaves none of them behind, nor any temporary file; an inventory workbook
// that fails leaves the report and the rectification workbook.
TEST(ExportScanResult, ReportFailureLeavesNoWorkbook) {
  varnel::testing::TempDir temp;
  const fs::path output = temp.mkdir("out");
  temp.mkdir("out/Varnel报告.html/inside");  // a folder where the report should go
  EXPECT_THROW(export_scan_result(empty_scan(temp.path()), output, std::nullopt), std::exception);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(output)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Varnel报告.html"});

  const fs::path second = temp.mkdir("second");
  temp.mkdir("second/完整文档台账.xlsx/inside");
  EXPECT_THROW(export_scan_result(empty_scan(temp.path()), second, std::nullopt), std::exception);
  EXPECT_TRUE(fs::is_regular_file(second / "Varnel报告.html"));
  EXPECT_TRUE(fs::is_regular_file(second / "文档整改清单.xlsx"));
}

TEST(ExportScanResult, FolderThatCannotBeCreatedReportsTheSystemsMessage) {
  varnel::testing::TempDir temp;
  temp.write("file", "x");
  try {
    export_scan_result(empty_scan(temp.path()), temp.path() / "file" / "out", std::nullopt);
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
  }
}

}  // namespace
