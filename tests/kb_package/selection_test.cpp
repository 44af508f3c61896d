/*
 * Checks the decisions made before a package is written: which records go in, why the others stay
 * out, which are restricted, and what file name each one gets. The records are built by hand from
 * a short description, so no file is read. Selection looks at use status, parse status, duplicate
 * group and version group together, and the naming then takes the records with their selections,
 * matched by index. Expected names are written out in full, so a change in numbering or cutting
 * shows at once.
 */
#include "varnel/kb_package/selection.hpp"

#include <gtest/gtest.h>

#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/new_folder.hpp"

namespace varnel::kb_package {
namespace {

// The defaults describe a document that is ready and can be read directly, so a table row names
// only what differs. The shared default time is what makes the versions in the second group equal
// in age.
struct Doc {
  std::string path;
  std::string_view use = READY;
  std::string_view parse = DIRECT;
  std::string issues;
  std::string duplicate;
  std::string version;
  std::int64_t modified = 1'700'000'000;
  std::string risks;
};

// Turns a row into a record with the same knowledge base and length each time, so differences in
// the results come from the row. modified_at is a fixed text that matches the default time only; a
// row with its own time changes modified_seconds alone.
FileRecord record_of(const Doc& d) {
  FileRecord r;
  r.relative_path = d.path;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  r.file_name = d.path.substr(d.path.rfind('/') + 1);
  r.use_status = d.use;
  r.parse_status = d.parse;
  r.issues = d.issues;
  r.duplicate_group = d.duplicate;
  r.version_group = d.version;
  r.modified_seconds = d.modified;
  r.modified_at = "2023-11-14T22:13:20+00:00";
  r.sensitive_risks = d.risks;
  r.content_length = 100;
  r.suggested_knowledge_base = "制度流程库";
  return r;
}

// The table needs these as std::string, to fill Doc::issues and to be appended to a literal, as in
// the V3 row.
std::string primary() { return std::string(DUPLICATE_PRIMARY_ISSUE); }
std::string copy() { return std::string(DUPLICATE_COPY_ISSUE); }
std::string version() { return std::string(VERSION_ISSUE); }

TEST(Selection, TableOfRecordsInAndOut) {
  // The use status alone does not decide: tidy.docx and scan.pdf both need work, but scan.pdf also
  // has the parse status SPECIAL and stays out. A copy and an older version are told which file
  // was kept, while an unfit record gets its use status followed by its issues.
  const std::vector<Doc> docs = {
      {.path = "a/ready.docx"},
      {.path = "a/tidy.docx", .use = NEEDS_WORK, .issues = "有效内容过少"},
      {.path = "a/broken.docx", .use = NOT_READY, .parse = SPECIAL, .issues = "文件可能损坏或格式异常（BadZipFile）"},
      {.path = "a/scan.pdf", .use = NEEDS_WORK, .parse = SPECIAL, .issues = "疑似扫描文件，需要先识别文字"},
      {.path = "a/keep.docx", .use = NEEDS_WORK, .issues = primary(), .duplicate = "重复组001"},
      {.path = "b/keep - 副本.docx", .use = NOT_READY, .issues = copy(), .duplicate = "重复组001"},
      // Version group: the newest fit member goes in, the older fit one
      // points to it, and the unfit newest one keeps its own reason.
      {.path = "c/手册V1.docx", .use = NEEDS_WORK, .issues = version(), .version = "版本组001", .modified = 100},
      {.path = "c/手册V2.docx", .use = NEEDS_WORK, .issues = version(), .version = "版本组001", .modified = 200},
      {.path = "c/手册V3.docx", .use = NOT_READY, .issues = "没有读取到有效内容；" + version(),
       .version = "版本组001", .modified = 300},
      // Equal times: the one not named like a copy wins.
      {.path = "d/计划备份.docx", .use = NEEDS_WORK, .issues = version(), .version = "版本组002"},
      {.path = "d/计划2024.docx", .use = NEEDS_WORK, .issues = version(), .version = "版本组002"},
      {.path = "e/工资.xlsx", .use = NEEDS_WORK, .issues = "可能包含敏感信息", .risks = "个人薪酬数据（2处）"},
      {.path = "e/通讯录.xlsx", .use = NEEDS_WORK, .issues = "可能包含敏感信息", .risks = "手机号码（9处）"},
      {.path = "f/empty.txt", .use = NOT_READY, .issues = "没有读取到有效内容"},
  };
  struct Expected {
    bool in;
    std::string reason;
    bool restricted = false;
  };
  // Matched to docs by position, so a row added to one table must be added at the same place in
  // the other. In the first version group the times are 100, 200 and 300: V3 is newest but unfit,
  // so V2 goes in and V1 points to V2, not to V3.
  const std::vector<Expected> expected = {
      {true, ""},
      {true, ""},
      {false, "暂不能使用：文件可能损坏或格式异常（BadZipFile）"},
      {false, "整理后使用：疑似扫描文件，需要先识别文字"},
      {true, ""},
      {false, "与保留的资料完全相同：a/keep.docx"},
      {false, "较早版本，已收入：c/手册V2.docx；请确认当前正式有效的版本"},
      {true, ""},
      {false, "暂不能使用：没有读取到有效内容；疑似存在多个版本"},
      {false, "较早版本，已收入：d/计划2024.docx；请确认当前正式有效的版本"},
      {true, ""},
      {true, "", true},
      {true, ""},
      {false, "暂不能使用：没有读取到有效内容"},
  };
  std::vector<FileRecord> records;
  for (const Doc& d : docs) records.push_back(record_of(d));
  const std::vector<Selection> got = select_documents(records);
  // Stops the test on a length mismatch, since the loop indexes both tables with the same i.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(docs[i].path);
    EXPECT_EQ(got[i].included, expected[i].in);
    EXPECT_EQ(got[i].reason, expected[i].reason);
    EXPECT_EQ(got[i].restricted, expected[i].restricted);
    // Every record is either in or out with a reason, never both.
    EXPECT_NE(got[i].included, !got[i].reason.empty() ? true : false);
  }
}

TEST(Selection, RestrictedCategoriesAndPackagePaths) {
  // One restricted category is enough, even behind a harmless one: mobile numbers alone do not
  // restrict a document, but mobile numbers with a contract amount do. Personal numbers are masked
  // instead, which is why they are not in the restricted group.
  for (auto [risks, restricted] : std::vector<std::pair<std::string, bool>>{
           {"", false},
           {"手机号码（3处）；电子邮箱（1处）", false},
           {"身份证号码（1处）", false},
           {"手机号码（3处）；合同金额（1处）", true},
           {"明确密级标识（1处）", true},
           {"个人薪酬数据（4处）", true}}) {
    FileRecord r = record_of({.path = "制度/考勤管理办法.docx", .risks = risks});
    EXPECT_EQ(is_restricted(r), restricted) << risks;
  }
  // A path with a backslash must come out with forward slashes. The restricted folder goes between
  // the knowledge base and the record's own folders, so those stay as they were.
  FileRecord r = record_of({.path = "制度\\考勤管理办法.docx"});
  EXPECT_EQ(package_file(r, false), "制度流程库/制度/考勤管理办法.docx.md");
  EXPECT_EQ(package_file(r, true), "制度流程库/受限资料/制度/考勤管理办法.docx.md");
  // A record whose knowledge base is still pending is filed under 待确认资料, and the rest of its path
  // does not change.
  r.suggested_knowledge_base = std::string(PENDING);
  EXPECT_EQ(package_file(r, false), "待确认资料/制度/考勤管理办法.docx.md");
}

// Every written name unique as Windows and macOS compare names, the first
// record keeping its own, the numbers decided in record order.
TEST(Selection, PackageFileNamesAreUniqueWhereFileSystemsCompareNames) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> names;  // "" for a record left out
  };
  const std::string kb = "制度流程库/";
  // A number is taken only if no other record has that name by itself. In the case with x.txt (2),
  // the third record keeps its own name although it comes last, so X.txt moves on to 3. A file may
  // not share its name with a folder either: 说明 would become 说明.md, which the other record needs
  // as a folder, so the file is numbered.
  for (const Case& c : std::vector<Case>{
           {"masking makes two names equal, and a third",
            {"回访13812345678.txt", "回访13899995678.txt", "回访13800005678.txt"},
            {kb + "回访138＊＊＊＊5678.txt.md", kb + "回访138＊＊＊＊5678.txt (2).md",
             kb + "回访138＊＊＊＊5678.txt (3).md"}},
           {"names that differ only in case", {"制度/Plan.txt", "制度/plan.txt", "制度/PLAN.TXT"},
            {kb + "制度/Plan.txt.md", kb + "制度/plan.txt (2).md", kb + "制度/PLAN.TXT (3).md"}},
           {"folders that differ only in case", {"A/x.txt", "a/X.txt"}, {kb + "A/x.txt.md", kb + "a/X.txt (2).md"}},
           {"names that differ only in Unicode form", {"caf\u00e9.txt", "cafe\u0301.txt"},
            {kb + "caf\u00e9.txt.md", kb + "cafe\u0301.txt (2).md"}},
           {"a number some file already has: the next one free",
            {"x.txt", "X.txt", "x.txt (2)"}, {kb + "x.txt.md", kb + "X.txt (3).md", kb + "x.txt (2).md"}},
           {"a file named as another file's folder gives way",
            {"说明", "说明.md/a.txt"}, {kb + "说明 (2).md", kb + "说明.md/a.txt.md"}},
           {"left-out records take no name", {"a.txt", "left out/a.txt", "A.txt"},
            {kb + "a.txt.md", "", kb + "A.txt (2).md"}},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<FileRecord> records;
    std::vector<Selection> selections;
    for (const std::string& path : c.paths) {
      records.push_back(record_of({.path = path}));
      // A record left out still has its place in the result, as an empty name, so indexes keep
      // matching the records.
      selections.push_back({.included = !path.starts_with("left out/")});
    }
    EXPECT_EQ(package_file_names(records, selections), c.names);
  }
}

// A file name longer than a file system takes in one component is cut by
// whole characters before its ending, and still unique; the names here are
// ASCII, whose length is the same in bytes and UTF-16 units.
TEST(Selection, PackageFileNamesFitOneComponent) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  const std::string kb = "制度流程库/";
  const auto a = [](std::size_t n) { return std::string(n, 'a'); };
  // The kept names come to 255 with .md: 247 + 5 + 3 for .docx, 248 + 4 + 3 for .txt. A number
  // needs room too, so the second of two like names is cut further: 244 + 4 + 4 + 3 = 255. The
  // folder d/ is not counted. In the last case the suffix has 253 characters and can't be kept
  // whole, so its end is cut.
  for (const Case& c : std::vector<Case>{
           {"a name that fits with .md is kept", {a(247) + ".docx"}, {kb + a(247) + ".docx.md"}},
           {"a longer one is cut before its suffix", {a(251) + ".docx"}, {kb + a(247) + ".docx.md"}},
           {"in a folder, only the file's part counts", {"d/" + a(250) + ".pdf"}, {kb + "d/" + a(248) + ".pdf.md"}},
           {"two names alike up to the cut stay apart, the number within the limit",
            {a(250) + "x.txt", a(250) + "y.txt"}, {kb + a(248) + ".txt.md", kb + a(244) + ".txt (2).md"}},
           {"a suffix too long to keep is cut with the rest",
            {"a." + std::string(252, 'b')}, {kb + "a." + std::string(250, 'b') + ".md"}},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<FileRecord> records;
    for (const std::string& path : c.paths) records.push_back(record_of({.path = path}));
    const std::vector<Selection> selections(records.size(), Selection{.included = true});
    EXPECT_EQ(package_file_names(records, selections), c.names);
  }
  // Wide characters, masked ones included, counted as the file system counts them.
  std::string chinese;
  // 80 characters are 240 bytes in UTF-8 but 80 units in UTF-16. The masked number adds 19 bytes
  // (seven digits and four wide stars of three bytes) and .docx.md adds 8, so the name is 267
  // bytes and must be cut where bytes count, but only 99 units where UTF-16 counts.
  for (int i = 0; i < 80; ++i) chinese += "文";
  const std::string path = chinese + "13812345678.docx";
  const std::vector<FileRecord> records{record_of({.path = path})};
  const std::vector<Selection> selections{Selection{.included = true}};
  const std::string name = package_file_names(records, selections)[0];
  const std::string file = name.substr(name.rfind('/') + 1);
  // The limit holds for one component, so only the part after the last slash is measured. The cut
  // may fall inside the masked number: 240 + 8 leaves room for the 80 characters in front, and
  // they must all be there.
  EXPECT_LE(platform::name_units(file), platform::MAX_NAME_UNITS);
  EXPECT_TRUE(file.ends_with(".docx.md")) << file;
  EXPECT_TRUE(file.starts_with(chinese)) << file;
}

}  // namespace
}  // namespace varnel::kb_package
