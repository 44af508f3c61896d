/*
 * Exports made-up scans into temporary folders and checks what lands on disk: the returned paths,
 * what is left when one output cannot take its name, and the text of a folder error. The strictest
 * check exports one scan twice, through export_scan_result and by calling the separate writers in
 * turn, then compares the contents. Values that hold the moment of writing are left out or masked
 * first, because the two runs differ there by nature. The tests share no state but the HOME
 * variable, which one of them changes while it exports.
 */
#include "varnel/exporters/export_scan_result.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/format/company.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/ooxml/zip_archive.hpp"
#include "varnel/report/page.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/workbooks/workbooks.hpp"
#include "varnel/workbooks/xlsx_writer.hpp"

namespace fs = std::filesystem;
using varnel::exporters::export_scan_result;

namespace {

varnel::ScanResult empty_scan(const fs::path& root) {
  varnel::ScanResult result;
  result.root = root;
  return result;
}

// Records enough that every writer is still at work while the others are.
varnel::ScanResult sample_scan(const fs::path& root) {
  varnel::ScanResult result = empty_scan(root);
  // The order matters: index 0 must stay READY, because the i % 3 != 0 branch below gives issues
  // to the others only. So record 3 is READY with no issues, record 4 is NEEDS_WORK with MEDIUM
  // priority and record 5 is NOT_READY with HIGH.
  const std::string_view statuses[] = {varnel::READY, varnel::NEEDS_WORK, varnel::NOT_READY};
  for (int i = 0; i < 3000; ++i) {
    varnel::FileRecord r;
    r.file_name = "文档" + std::to_string(i) + ".docx";
    r.relative_path = "资料/" + r.file_name;
    r.display_type = "Word";
    r.size_bytes = 1024 * i;
    r.modified_at = "2024-05-01T09:30:45+08:00";
    r.use_status = statuses[i % 3];
    if (i % 3 != 0) {
      r.issues = "内容较少；文件名不规范";
      r.priority = i % 2 ? varnel::HIGH : varnel::MEDIUM;
      r.recommendation = "补充内容";
    }
    r.suggested_knowledge_base = "制度流程库";
    result.records.push_back(std::move(r));
  }
  return result;
}

TEST(ExportScanResult, CreatesTheFolderWithItsParentsAndWritesAllFour) {
  varnel::testing::TempDir temp;
  const fs::path output = temp.path() / "a" / "b" / "Varnel结果_企业";
  const auto files = export_scan_result(empty_scan(temp.path()), output, std::nullopt);
  EXPECT_EQ(files.report, output / "Varnel报告.html");
  EXPECT_EQ(files.rectification, output / "文档整改清单.xlsx");
  EXPECT_EQ(files.inventory, output / "完整文档台账.xlsx");
  EXPECT_EQ(files.result_file, output / "体检结果.json");
  for (const auto& path : {files.report, files.rectification, files.inventory, files.result_file})
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  // An existing folder is no failure.
  EXPECT_NO_THROW(export_scan_result(empty_scan(temp.path()), output, std::string("华东")));
}

TEST(ExportScanResult, ExpandsHomeAndResolvesLinks) {
  varnel::testing::TempDir temp;
  const char* saved = std::getenv("HOME");
  // Copied before setenv runs, since changing the variable may invalidate the pointer that getenv
  // returned.
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", temp.path().c_str(), 1);
  fs::create_directory_symlink(temp.mkdir("real"), temp.path() / "link");
  const auto files = export_scan_result(empty_scan(temp.path()), "~/link/out", std::nullopt);
  setenv("HOME", saved_home.c_str(), 1);
  // The temporary folder may itself be reached through a link, so the expected path is resolved
  // too; only then do both sides name the same real folder.
  EXPECT_EQ(files.report, fs::canonical(temp.path()) / "real" / "out" / "Varnel报告.html");
  EXPECT_TRUE(fs::is_regular_file(files.report));
}

// Binary mode keeps line endings as they are on disk, so the comparison is byte for byte. A file
// that cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists folders as well as files, one level deep. directory_iterator gives no fixed order, so the
// names are sorted to make two lists comparable.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The outputs are written side by side, yet they take their names in order:
// one that fails leaves none of those after it, nor any temporary file, and
// keeps those before it. The result file comes last, so a folder that holds
// one holds that scan's other outputs.
TEST(ExportScanResult, FailedOutputLeavesOnlyTheOnesBeforeIt) {
  // This is the order in which the outputs take their names, not an alphabetical one; the expected
  // lists below are cut from its front.
  const std::vector<std::string> order{"Varnel报告.html", "文档整改清单.xlsx", "完整文档台账.xlsx", "体检结果.json"};
  for (std::size_t failing = 0; failing < order.size(); ++failing) {
    SCOPED_TRACE(order[failing]);
    varnel::testing::TempDir temp;
    const fs::path output = temp.mkdir("out");
    // The inner folder keeps the blocking one from being empty, so a plain remove cannot clear the
    // way for the output.
    temp.mkdir("out/" + order[failing] + "/inside");  // a folder where the output should go
    EXPECT_THROW(export_scan_result(sample_scan(temp.path()), output, std::nullopt), std::exception);
    // The + 1 counts the blocking folder itself, which names_in also lists. With failing = 1 the
    // report and the folder named 文档整改清单.xlsx are expected, and nothing else.
    std::vector<std::string> expected(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(failing) + 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(output), expected);
  }
}

// The bytes of each part of a workbook; docProps/core.xml holds the time it was written.
std::map<std::string, std::string> parts_of(const fs::path& workbook) {
  // Comparing unpacked parts by name keeps the order of entries and the archive's own bookkeeping
  // out of the result.
  varnel::ooxml::ZipArchive archive(workbook);
  std::map<std::string, std::string> parts;
  for (const std::string& name : archive.names())
    if (name != "docProps/core.xml" && !name.ends_with("/")) parts[name] = archive.read(name);
  return parts;
}

// Empties the value but keeps the key, so a missing field still shows as a difference. The pattern
// allows no space around the colon and therefore relies on compact JSON.
std::string scan_time_masked(std::string text) {
  const std::regex scanned_at(R"("scanned_at":"[^"]*")");
  return std::regex_replace(text, scanned_at, R"("scanned_at":"")");
}

// Written side by side, every output is what it was when they were written
// one after the other.
TEST(ExportScanResult, OutputsAreThoseOfASerialExport) {
  varnel::testing::TempDir temp;
  const varnel::ScanResult result = sample_scan(temp.path());
  const auto files = export_scan_result(result, temp.path() / "side_by_side", std::string("华东"));

  const fs::path serial = temp.mkdir("serial");
  // The writers below take the resolved company name, while export_scan_result was handed the raw
  // text; both must arrive at the same name for the outputs to match.
  const std::string company = varnel::resolve_company_text(std::string("华东"), result.root);
  const fs::path report = varnel::report::write_report(result, serial, company);
  const fs::path rectification = serial / "文档整改清单.xlsx";
  const fs::path inventory = serial / "完整文档台账.xlsx";
  varnel::workbooks::save_workbook(varnel::workbooks::create_rectification_workbook(result, company), rectification);
  varnel::workbooks::save_workbook(varnel::workbooks::create_inventory_workbook(result, company), inventory);
  // A fixed time, different from the one the export recorded, which is why both texts go through
  // scan_time_masked before they are compared.
  const fs::path result_file = varnel::results::write_result_file(serial, {result, "2026-05-01T09:30:00+08:00"});

  // Compared without a mask, so the report may hold nothing that depends on when it was written.
  EXPECT_EQ(read_text(files.report), read_text(report));
  EXPECT_EQ(parts_of(files.rectification), parts_of(rectification));
  EXPECT_EQ(parts_of(files.inventory), parts_of(inventory));
  EXPECT_EQ(files.result_file, files.folder / "体检结果.json");
  EXPECT_EQ(scan_time_masked(read_text(files.result_file)),
            scan_time_masked(read_text(result_file)));
}

TEST(ExportScanResult, FolderThatCannotBeCreatedReportsTheSystemsMessage) {
  varnel::testing::TempDir temp;
  temp.write("file", "x");
  try {
    export_scan_result(empty_scan(temp.path()), temp.path() / "file" / "out", std::nullopt);
    // FAIL records the failure and returns from the test, so reaching this line cannot be mistaken
    // for the expected exception.
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    // "Not a directory" is the system's text for a path that runs through a regular file.
    EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
  }
}

}  // namespace
