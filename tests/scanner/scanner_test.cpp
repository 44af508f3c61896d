/*
 * Runs whole folder scans on temporary trees and checks which entries become records, which are
 * counted as skipped, which become access errors, and in what order records and progress reports
 * come out. The usual path is a TempDir filled with files, one call of scan_folder(), and a look
 * at the ScanResult; a few tests call the classification, the ignore rule or the walk directly.
 * Progress is collected by Recorder or by lambdas that write into local lists. The expected texts
 * are the exact wording and phase names the scanner gives out, so changing those means changing
 * the tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "support/test_support.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel {
namespace {

using testing::TempDir;

// One progress report. The defaulted comparison lets a test compare a whole sequence of reports in
// one check, including its order.
struct Phase {
  std::string text;
  std::int64_t current;
  std::int64_t total;
  bool operator==(const Phase&) const = default;
};

struct Recorder {
  std::vector<Phase> phases;
  // The returned function keeps a pointer to this Recorder, so the object must stay in place and
  // outlive the scan that calls it.
  ProgressCallback callback() {
    return [this](std::string_view text, std::int64_t current, std::int64_t total) {
      // The text arrives as a view that is only sure to be valid during the call, so it is copied.
      phases.push_back({std::string(text), current, total});
    };
  }
};

// Keeps the order of the records, which lets tests check the selection and the sorting together.
std::vector<std::string> paths(const ScanResult& result) {
  std::vector<std::string> out;
  for (const auto& r : result.records) out.push_back(r.relative_path);
  return out;
}

TEST(ClassifyFile, BySuffixInTableOrder) {
  // Expected values are the category, the display type and the note. ".PDF" shows that the case of
  // the suffix does not matter, "LICENSE" stands for a name without a suffix, and ".jpg" for one
  // that falls through to the general entry.
  struct Case { const char* name; Classification expected; } cases[] = {
      {"资料.PDF", {"首批支持文档", "PDF", ""}},
      {"说明.md", {"首批支持文档", "文本", ""}},
      {"旧合同.doc", {"待转换文档", "Word（旧格式）", "建议转换为常用格式"}},
      {"数据.csv", {"其他业务文件", "表格数据", "第一版暂不读取正文"}},
      {"LICENSE", {"其他文件", "无扩展名文件", "需要人工确认文件类型"}},
      {"photo.jpg", {"其他文件", "其他", "第一版仅盘点，不读取正文"}},
  };
  for (const auto& c : cases) {
    // Only a name is given and no such file exists, so the answer has to come from the name alone.
    const Classification got = classify_file(c.name);
    EXPECT_EQ(got.category, c.expected.category) << c.name;
    EXPECT_EQ(got.display_type, c.expected.display_type) << c.name;
    EXPECT_EQ(got.note, c.expected.note) << c.name;
  }
}

TEST(ShouldIgnore, NamesPrefixesAndDotEntries) {
  // Mixes the kinds of rule: full names in different case, prefixes such as "~$", and entries that
  // begin with a dot. The paths need not exist.
  for (const char* name : {".DS_Store", "Thumbs.db", "DESKTOP.INI", "~$报告.docx", ".~lock.a.odt#",
                           ".git", "$RECYCLE.BIN", "System Volume Information", "__pycache__"})
    EXPECT_TRUE(should_ignore(std::filesystem::path("/x") / name)) << name;
  // A prefix counts only at the beginning, so "~$" inside a name is harmless, and a full name must
  // match completely, so "thumbs.db.bak" is kept.
  for (const char* name : {"报告.docx", "a~$b.txt", "thumbs.db.bak"})
    EXPECT_FALSE(should_ignore(std::filesystem::path("/x") / name)) << name;
}

TEST(ScanFolder, EmptyFolderReportsAllPhasesWithZeroCounts) {
  TempDir dir;
  Recorder progress;
  const ScanResult result = scan_folder(dir.path(), {.parse_content = true, .progress_callback = progress.callback()});
  EXPECT_TRUE(result.records.empty());
  EXPECT_TRUE(result.knowledge_base_plans.empty());
  EXPECT_EQ(result.skipped_system_files, 0);
  // The phase that reads the files is missing because there is nothing to read, while the other
  // phases still report once with 0 of 0.
  EXPECT_EQ(progress.phases, (std::vector<Phase>{{"正在盘点资料", 0, 0},
                                                 {"正在查找重复资料和多个版本", 0, 0},
                                                 {"正在整理知识库建议", 0, 0}}));
  EXPECT_EQ(result.total_size_bytes(), 0u);
  EXPECT_TRUE(result.category_counts().empty());
}

// The walk's count comes before the first progress report, grows in steps,
// ends with every file kept, and leaves the progress reports as they were.
TEST(ScanFolder, WalkCountsFilesFoundBeforeTheFirstProgressReport) {
  TempDir dir;
  // Two full steps and a remainder, so there are reports during the walk and a last one whose
  // value is not a multiple of the step.
  const int files = 2 * static_cast<int>(WALK_PROGRESS_STEP) + 100;
  for (int i = 0; i < files; ++i) dir.write("d" + std::to_string(i % 7) + "/" + std::to_string(i) + ".txt", "");
  // Must not appear in the count, which covers kept files only; the checks against files below
  // would be off by one.
  dir.write(".hidden.txt", "");
  for (bool parse_content : {false, true}) {
    std::vector<std::int64_t> counts;
    std::vector<std::string> order;
    Recorder progress;
    ScanOptions options;
    options.parse_content = parse_content;
    // This callback and the one for the walk write into the same list, which records how the two
    // kinds of report follow each other.
    options.progress_callback = [&](std::string_view phase, std::int64_t current, std::int64_t total) {
      order.emplace_back("progress");
      progress.callback()(phase, current, total);
    };
    options.walk_progress = [&](std::int64_t found) {
      counts.push_back(found);
      order.emplace_back("walk");
    };
    const ScanResult result = scan_folder(dir.path(), options);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), files);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // One report per full step and one at the end. With a step above 100, files /
    // WALK_PROGRESS_STEP is 2, so 3 reports are allowed.
    EXPECT_LE(counts.size(), static_cast<std::size_t>(files / WALK_PROGRESS_STEP + 1));
    EXPECT_GE(counts.size(), 2u);  // counted while walking, not only at the end
    const auto first_progress = std::find(order.begin(), order.end(), "progress");
    // Counts walk entries from the first progress report to the end; a single one would mean that
    // the walk was still going on after the total had been announced.
    EXPECT_EQ(std::count(first_progress, order.end(), "walk"), 0);
    ASSERT_FALSE(progress.phases.empty());
    EXPECT_EQ(progress.phases.front(), (Phase{"正在盘点资料", 0, files}));
    EXPECT_EQ(result.records.size(), static_cast<std::size_t>(files));
  }
}

TEST(ScanFolder, LeavesOutSystemHiddenAndLinkedEntries) {
  TempDir dir;
  dir.write("Thumbs.db", "x");
  dir.write("~$报告.docx", "x");
  dir.write(".DS_Store", "x");
  // The folder is not entered, so its 100 files add 1 to the skipped count and not 100.
  for (int i = 0; i < 100; ++i) dir.write(".hidden/f" + std::to_string(i) + ".txt", "x");
  dir.write("$Recycle.Bin/a.txt", "x");
  dir.write("real/inside.txt", "正文");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link-dir");
  // A link to a file and a broken link are left out as well, but neither adds to the skipped
  // count, unlike the link to a folder above.
  std::filesystem::create_symlink(dir.path() / "real" / "inside.txt", dir.path() / "link.txt");
  std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "broken.txt");
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  EXPECT_EQ(paths(result), std::vector<std::string>{"real/inside.txt"});
  // Three names, the dot-directory, the recycle bin and the directory link.
  EXPECT_EQ(result.skipped_system_files, 6);
}

// The walk passes most names without lower-casing them: every ignored name
// and prefix, in any case, must still be left out.
TEST(ScanFolder, LeavesOutEveryIgnoredNameWhateverItsCase) {
  const auto upper = [](std::string_view name) {
    std::string out(name);
    // The cast to unsigned char is needed because toupper() is undefined for negative values,
    // which plain char can give for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  TempDir dir;
  int written = 0;
  for (const auto& table : {IGNORED_NAMES, IGNORED_DIRECTORIES}) {
    for (const std::string_view name : table) {
      // The two spellings have to be two separate folders, which needs a case-sensitive file
      // system and table entries that differ from their upper-case form. Otherwise written would
      // be higher than the number of skipped entries.
      for (const std::string& variant : {std::string(name), upper(name)}) {
        dir.write(variant + "/inside.txt", "x");  // as a folder
        ++written;
      }
    }
  }
  for (const std::string_view prefix : IGNORED_PREFIXES) {
    dir.write(std::string(prefix) + "报告.docx", "x");
    // The rest of the name differs from the line above, so a prefix without letters, such as "~$",
    // still gives two files.
    dir.write(upper(prefix) + "Report.docx", "x");
    written += 2;
  }
  // Ordinary names that must remain, one of them with capitals, so that a rule that ignores too
  // much shows up as well.
  dir.write("TeamPlan.txt", "x");
  dir.write("数据.txt", "x");
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  EXPECT_EQ(paths(result), (std::vector<std::string>{"TeamPlan.txt", "数据.txt"}));
  EXPECT_EQ(result.skipped_system_files, written);
}

TEST(ScanFolder, InventoryOnlyKeepsDefaultsAndReportsTwoPhases) {
  TempDir dir;
  dir.write("a.txt", "文字");
  dir.write("b/c.docx", "x");
  Recorder progress;
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false, .progress_callback = progress.callback()});
  ASSERT_EQ(result.records.size(), 2u);
  // Without reading, the fields that depend on content keep their initial texts instead of being
  // left empty.
  for (const auto& r : result.records) {
    EXPECT_EQ(r.parse_status, "尚未解析");
    EXPECT_EQ(r.use_status, "尚未判断");
    EXPECT_EQ(r.suggested_knowledge_base, "待确认资料");
  }
  EXPECT_TRUE(result.knowledge_base_plans.empty());
  // One report for the inventory and one for each of the two files. The later phases for
  // duplicates and knowledge bases do not run.
  ASSERT_EQ(progress.phases.size(), 3u);
  EXPECT_EQ(progress.phases[0], (Phase{"正在盘点资料", 0, 2}));
  EXPECT_EQ(progress.phases[2], (Phase{"正在检查资料能否读取", 2, 2}));
}

TEST(ScanFolder, SortsByCaseFoldedPathWhateverTheWalkOrder) {
  TempDir dir;
  dir.write("B/a.docx", "x");
  dir.write("a/z.docx", "x");
  dir.write("A/y.docx", "x");
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  // The folded keys are "a/y.docx", "a/z.docx" and "b/a.docx". Sorting by plain bytes would put
  // "B/a.docx" before "a/z.docx".
  EXPECT_EQ(paths(result), (std::vector<std::string>{"A/y.docx", "a/z.docx", "B/a.docx"}));
}

TEST(ScanFolder, ManyRecordsComeOutSortedWithEqualKeysInWalkOrder) {
  TempDir dir;
  // 37 and 60 have no common factor, so i * 37 % 60 meets each number from 0 to 59 once, beginning
  // 0, 37, 14. The folders are thus created in an order unlike the sorted one.
  for (int i = 0; i < 60; ++i) dir.write("d" + std::to_string((i * 37) % 60) + "/f" + std::to_string(i % 7) + ".txt", "x");
  dir.write("Same/X.txt", "x");
  dir.write("same/x.txt", "x");
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  ASSERT_EQ(result.records.size(), 62u);
  std::vector<std::string> keys;
  for (const auto& r : result.records) keys.push_back(text::case_fold(r.relative_path));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // The two records with equal keys keep the order in which the walk met them.
  std::vector<std::string> walk_order;
  // The order of a directory listing is not specified, so the expectation is read from the same
  // folder and not written down. Taking the first entry of each inner folder is enough, as both
  // hold a single file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (text::case_fold(entry.path().filename().string()) == "same")
      walk_order.push_back(entry.path().filename().string() + "/" +
                           std::filesystem::directory_iterator(entry.path())->path().filename().string());
  std::vector<std::string> same;
  for (const auto& r : result.records)
    if (text::case_fold(r.relative_path) == "same/x.txt") same.push_back(r.relative_path);
  EXPECT_EQ(same, walk_order);
}

// Enough records for the sort to split them into runs on several threads and
// merge them: the order is still that of a stable sort of the walk order, with
// equal keys (folders Q and q hold the same names) across the runs.
TEST(ScanFolder, RecordsSortedOnSeveralThreadsKeepTheStableOrder) {
  // Makes 25 folders with 1050 files each, 26,250 records in all, of which 1050 pairs such as
  // "Q/F0" and "q/F0" share a folded key.
  TempDir dir;
  std::vector<std::string> folders = {"Q", "q"};
  for (int f = 0; f < 23; ++f) folders.push_back("P" + std::to_string((f * 13) % 23));
  for (const auto& folder : folders) {
    std::filesystem::create_directories(dir.path() / folder);
    // Opening the stream creates an empty file. 7919 shares no factor with 1050, so the numbers 0
    // to 1049 all occur once but out of order.
    for (int i = 0; i < 1050; ++i) std::ofstream(dir.path() / folder / ("F" + std::to_string((i * 7919) % 1050)));
  }
  std::vector<std::pair<std::string, std::string>> expected;  // (key, relative path) in walk order
  // A walk of its own supplies the order before sorting, which ScanResult no longer shows.
  const FolderWalk walk = walk_folder(dir.path());
  for (std::size_t i = 0; i < walk.kept.size(); ++i) {
    const std::string relative = std::filesystem::path(PathList::String(walk.kept[i])).lexically_relative(dir.path()).string();
    expected.emplace_back(text::case_fold(relative), relative);
  }
  // Compares the key alone. The built-in comparison of pairs would go on to the path when keys are
  // equal and so hide whether the walk order was kept.
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (unsigned jobs : {2u, 3u}) {
    const ScanResult result = scan_folder(dir.path(), {.parse_content = false, .jobs = jobs});
    ASSERT_EQ(result.records.size(), expected.size());
    // Stops at the first difference, since one misplaced record would otherwise bring thousands of
    // failure messages.
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(result.records[i].relative_path, expected[i].second) << i << " with " << jobs << " jobs";
  }
}

// Each record carries its own file's digest through the sort.
TEST(ScanFolder, KeepsEachRecordsDigestWithTheRecord) {
  TempDir dir;
  // Listed out of sorted order, which after folding is A, b, m, z. A digest left at its old
  // position during the sort would end up with the wrong record.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"z/后.txt", "abc"}, {"A/前.md", "#标题\n正文"}, {"m/空.txt", ""}, {"b.txt", "abc"}};
  for (const auto& [name, content] : files) dir.write(name, content);
  const ScanResult full = scan_folder(dir.path());
  ASSERT_EQ(full.records.size(), files.size());
  for (std::size_t i = 0; i < full.records.size(); ++i) {
    const std::string& name = full.records[i].relative_path;
    // The record is matched to its content by name, so the check does not depend on the position
    // the sort gave it.
    const auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
    ASSERT_NE(file, files.end()) << name;
    if (file->second.empty()) {
      EXPECT_FALSE(full.records[i].content_digest) << name;  // an empty file has no byte signature
    } else {
      platform::Sha256 expected;
      expected.update(file->second);
      EXPECT_EQ(full.records[i].content_digest, expected.digest()) << name;
    }
  }
  // Looping over a member of the returned object keeps the whole object alive for the loop. This
  // holds because records is a data member; a function returning a reference to it would not give
  // the same guarantee. Without reading the content there is no digest.
  for (const FileRecord& record : scan_folder(dir.path(), {.parse_content = false}).records)
    EXPECT_FALSE(record.content_digest) << record.relative_path;
}

TEST(ScanFolder, ReadsContentAndAssesses) {
  TempDir dir;
  dir.write("空.txt", "");
  dir.write("旧合同.doc", "x");
  const ScanResult result = scan_folder(dir.path());
  ASSERT_EQ(result.records.size(), 2u);
  // Finds the two records by name, so the test does not depend on how the two Chinese names sort.
  const FileRecord& legacy = result.records[0].file_name == "旧合同.doc" ? result.records[0] : result.records[1];
  const FileRecord& empty = result.records[0].file_name == "空.txt" ? result.records[0] : result.records[1];
  EXPECT_EQ(legacy.parse_status, "需特殊处理");
  EXPECT_EQ(legacy.parse_issue, "旧版Office文件，建议转换为常用格式");
  EXPECT_EQ(legacy.category, "待转换文档");
  EXPECT_EQ(empty.issues, "没有读取到有效内容");
  EXPECT_EQ(empty.use_status, "暂不能使用");
}

// Uses try and catch instead of EXPECT_THROW because the exact message matters. FAIL() ends the
// test if no exception comes.
TEST(ScanFolder, RootErrors) {
  TempDir dir;
  const auto file = dir.write("a.txt", "x");
  Recorder progress;
  try {
    scan_folder(dir.path() / "不存在", {.progress_callback = progress.callback()});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "找不到待体检文件夹：" + (dir.path() / "不存在").string());
  }
  try {
    scan_folder(file);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "请选择文件夹，而不是文件：" + file.string());
  }
  try {
    scan_folder("");
    FAIL();
  } catch (const std::runtime_error& e) {
    // An empty path is treated like a missing folder, and nothing follows the colon.
    EXPECT_EQ(std::string(e.what()), "找不到待体检文件夹：");
  }
  // The recorder was given to the first call only. It shows that a missing root is noticed before
  // a progress report goes out.
  EXPECT_TRUE(progress.phases.empty());
}

TEST(ScanFolder, ExpandsTheHomeDirectory) {
  TempDir dir;
  dir.write("资料/a.txt", "x");
  const char* old_home = std::getenv("HOME");
  // Copied because setenv() may invalidate the pointer that getenv() returned.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  const ScanResult result = scan_folder("~/资料", {.parse_content = false});
  // Put back before the checks, so that a failing check cannot leave the changed value to later
  // tests in the same process.
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
  // The stored root is the resolved path. The expectation is resolved in the same way, as the
  // temporary folder may itself lie behind a symbolic link.
  EXPECT_EQ(result.root, std::filesystem::canonical(dir.path() / "资料"));
  EXPECT_EQ(result.records.size(), 1u);
}

TEST(ScanFolder, SpecialEntriesAreRecordedButNeverOpened) {
  TempDir dir;
  // Opening a named pipe for reading normally blocks until somebody writes to it, so a scanner
  // that opened this entry would hang here instead of failing.
  ASSERT_EQ(::mkfifo((dir.path() / "管道.txt").c_str(), 0600), 0);
  const ScanResult result = scan_folder(dir.path());
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].parse_issue, "文件无法访问，请检查权限或是否被占用");
}

TEST(ScanFolder, NamesThatAreNotUtf8AreKeptWithReplacementCharacters) {
  TempDir dir;
  // The byte FF cannot occur in valid UTF-8, so the name needs a replacement character for
  // display.
  dir.write(std::string("bad\xFF.txt"), "正文内容");
  const ScanResult result = scan_folder(dir.path());
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].file_name, "bad\uFFFD.txt");
  // Keeps the original bytes, since the shown name with U+FFFD does not lead back to the file on
  // disk.
  EXPECT_EQ(result.records[0].native_path, "bad\xFF.txt");
  EXPECT_EQ(result.records[0].parse_status, "可直接解析");  // the real path was read
}

// An output folder of this tool inside the scanned folder, whatever its
// name, is left out and counted as skipped; a folder with some other file of
// that name is scanned, and so is an output folder chosen as the root.
TEST(ScanFolder, LeavesOutOutputFoldersOfThisTool) {
  TempDir dir;
  dir.write("制度/办法.txt", "正文");
  results::StoredResult stored;
  stored.result.root = dir.path();
  dir.write("out/报告/Varnel报告.html", "x");
  // Turns "out/报告" into an output folder by means of a real result file, next to the report page
  // already written there.
  results::write_result_file(dir.path() / "out" / "报告", stored);
  dir.write("制度/别人的/体检结果.json", R"({"format":"something-else"})");
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  // "别" (U+522B) sorts before "办" (U+529E), which explains the order. The output folder counts as
  // one skipped entry, although it holds two files.
  EXPECT_EQ(paths(result), (std::vector<std::string>{"制度/别人的/体检结果.json", "制度/办法.txt"}));
  EXPECT_EQ(result.skipped_system_files, 1);
  // The rule applies to folders met during the walk and not to the root, so here both files in the
  // folder become records.
  EXPECT_EQ(scan_folder(dir.path() / "out" / "报告", {.parse_content = false}).records.size(), 2u);
}

TEST(ScanFolder, UnlistableDirectoryBecomesAnAccessError) {
  // Permissions do not stop root from listing a folder, so the error this test waits for would not
  // occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  TempDir dir;
  dir.write("locked/a.txt", "x");
  dir.write("open/b.txt", "x");
  std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::none);
  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  // One folder that cannot be listed must not end the scan; its neighbour is still walked.
  EXPECT_EQ(paths(result), std::vector<std::string>{"open/b.txt"});
  ASSERT_EQ(result.access_errors.size(), 1u);
  EXPECT_NE(result.access_errors[0].find("locked"), std::string::npos);
}

TEST(ScanResult, CountsKeepFirstOccurrenceOrder) {
  ScanResult result;
  for (const char* category : {"其他文件", "首批支持文档", "其他文件"}) {
    FileRecord r;
    r.category = category;
    r.display_type = "其他";
    r.size_bytes = 2;
    result.records.push_back(r);
  }
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  // "其他文件" comes first because it was met first, with its second occurrence added to the same
  // entry. The three records share one type, and 3 times 2 bytes give 6.
  EXPECT_EQ(result.category_counts(), (Counts{{"其他文件", 2}, {"首批支持文档", 1}}));
  EXPECT_EQ(result.type_counts(), (Counts{{"其他", 3}}));
  EXPECT_EQ(result.total_size_bytes(), 6u);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(ScanFolder, FileThatVanishesAfterTheWalkBecomesAnAccessError) {
  // Both modes have to cope with the loss, as a record needs the file's status even when its
  // content is not read.
  for (bool parse_content : {false, true}) {
    testing::TempDir dir;
    const auto doomed = dir.write("doomed.txt", "x");
    dir.write("kept.txt", "x");
    std::vector<std::string> phases;
    ScanOptions options;
    options.parse_content = parse_content;
    options.progress_callback = [&](std::string_view phase, std::int64_t, std::int64_t) {
      // The inventory report comes after the walk and before the files are examined. Deleting the
      // file inside this callback hits that gap reliably, without a second thread or a delay.
      if (phase == PHASE_INVENTORY) std::filesystem::remove(doomed);
      phases.emplace_back(phase);
    };
    const ScanResult result = scan_folder(dir.path(), options);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].file_name, "kept.txt");
    ASSERT_EQ(result.access_errors.size(), 1u);
    // rfind() with position 0 looks only at the beginning, so a result of 0 means that the line
    // starts with the path.
    EXPECT_EQ(result.access_errors[0].rfind(doomed.string() + ": ", 0), 0u) << result.access_errors[0];
    // Two reading reports although one file is gone: a lost file still counts as handled, so
    // progress reaches its total.
    EXPECT_EQ(std::count(phases.begin(), phases.end(), std::string(PHASE_READING)), 2);
  }
}

}  // namespace
}  // namespace varnel

#include <fcntl.h>

namespace varnel {
namespace {

// A directory whose absolute path is longer than the system allows cannot be
// listed, even by root: the walk reports it and goes on without its subtree.
TEST(ScanFolder, DirectoryThatCannotBeListedIsReportedAndLeftOut) {
  testing::TempDir dir;
  dir.write("a.txt", "x");
  const std::string component(200, 'd');
  // The tree is built relative to open directories, because a path of this length could not be
  // handed to the system in one piece.
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 25; ++level) {  // 25 × 201 bytes: beyond PATH_MAX
    ASSERT_EQ(::mkdirat(fd, component.c_str(), 0700), 0);
    // The child is opened through its parent's descriptor, so the parent is closed only
    // afterwards. That close comes before the check, which keeps the old descriptor from leaking
    // when the check ends the test.
    const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  // A file at the very bottom that must be missing from the result, since the walk cannot reach
  // it.
  const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);

  const ScanResult result = scan_folder(dir.path(), {.parse_content = false});
  EXPECT_EQ(paths(result), std::vector<std::string>{"a.txt"});
  // One error and not one per level: the walk gives up at the first folder whose path is too long
  // and does not go deeper.
  ASSERT_EQ(result.access_errors.size(), 1u);
  EXPECT_NE(result.access_errors[0].find("File name too long"), std::string::npos)
      << result.access_errors[0];
  // The standard removal gives up on paths this long.
  ASSERT_EQ(std::system(("rm -rf '" + (dir.path() / component).string() + "'").c_str()), 0);
}

// The walk hands back each failed listing with its error's kind; wording it
// is left to the caller.
TEST(WalkFolder, FailedListingKeepsTheErrorKind) {
  TempDir dir;
  const auto gone = dir.path() / "gone";
  // Unlike scan_folder(), which throws for a missing root, the walk returns normally and puts the
  // failure into its list.
  const FolderWalk walk = walk_folder(gone);
  EXPECT_TRUE(walk.kept.empty());
  ASSERT_EQ(walk.access_errors.size(), 1u);
  EXPECT_EQ(walk.access_errors[0].directory, gone);
  // The comparison with std::errc is by meaning, so it does not depend on the numeric error value
  // of the system.
  EXPECT_EQ(walk.access_errors[0].error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace varnel
