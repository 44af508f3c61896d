#include "varnel/kb_package/selection.hpp"

#include <gtest/gtest.h>

#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"

namespace varnel::kb_package {
namespace {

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

FileRecord record_of(const Doc& d) {
  FileRecord r;
  r.relative_path = d.path;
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

std::string primary() { return std::string(DUPLICATE_PRIMARY_ISSUE); }
std::string copy() { return std::string(DUPLICATE_COPY_ISSUE); }
std::string version() { return std::string(VERSION_ISSUE); }

TEST(Selection, TableOfRecordsInAndOut) {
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
  FileRecord r = record_of({.path = "制度\\考勤管理办法.docx"});
  EXPECT_EQ(package_file(r, false), "制度流程库/制度/考勤管理办法.docx.md");
  EXPECT_EQ(package_file(r, true), "制度流程库/受限资料/制度/考勤管理办法.docx.md");
  r.suggested_knowledge_base = std::string(PENDING);
  EXPECT_EQ(package_file(r, false), "待确认资料/制度/考勤管理办法.docx.md");
}

}  // namespace
}  // namespace varnel::kb_package
