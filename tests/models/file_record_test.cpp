/*
 * Checks how a file record is built from a path or from a status already read, and how its
 * modification time is turned into text and back. Real files in temporary folders supply names,
 * sizes and times. The path form reports trouble by throwing, while the status form returns either
 * a record or a failure. The time tests change the time zone of the whole process, so they run in
 * a fixture that clears it again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/test_support.hpp"
#include "varnel/models/file_record.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/file_status.hpp"

namespace varnel {
namespace {

using testing::TempDir;

// Category and display type are handed in by the caller, not derived from the name, so one fixed
// pair serves the tests here.
FileRecord::Details details() {
  FileRecord::Details d;
  d.category = "首批支持文档";
  d.display_type = "Word";
  return d;
}

TEST(NameSuffix, SuffixAndStemFollowTheLastDotRule) {
  // The suffix is lower-cased, while the stem keeps what stands before the last dot: a.tar.gz
  // gives .gz and a.tar. A dot at the very start or the very end makes no suffix and stays in the
  // stem.
  struct Case { const char* name; const char* suffix; const char* stem; } cases[] = {
      {"季度报告.DOCX", ".docx", "季度报告"}, {"报价单模板.xlsx", ".xlsx", "报价单模板"},
      {"a.tar.gz", ".gz", "a.tar"},          {"合同", "", "合同"},
      {"备份.", "", "备份."},                {"notes.", "", "notes."},
      {".profile", "", ".profile"},          {"README", "", "README"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_suffix(c.name), c.suffix) << c.name;
    EXPECT_EQ(name_stem(c.name), c.stem) << c.name;
  }
}

TEST(FileRecord, FromPathDerivesNameSuffixSizeAndRelativePath) {
  TempDir dir;
  const auto path = dir.write("部门/季度报告.DOCX", "12345");
  dir.write("合同", "");
  const FileRecord r = FileRecord::from_path(path, dir.path(), details());
  EXPECT_EQ(r.file_name, "季度报告.DOCX");
  EXPECT_EQ(r.relative_path, "部门/季度报告.DOCX");
  EXPECT_EQ(r.extension, ".docx");
  EXPECT_EQ(r.size_bytes, 5u);
  EXPECT_EQ(r.scan_status, "已盘点");
  const FileRecord empty = FileRecord::from_path(dir.path() / "合同", dir.path(), details());
  // The record shows a label for a missing extension, where name_suffix itself gives an empty
  // string.
  EXPECT_EQ(empty.extension, "无扩展名");
  EXPECT_EQ(empty.size_bytes, 0u);
}

TEST(FileRecord, RelativePathForEveryFormOfTheRoot) {
  TempDir dir;
  const auto path = dir.write("部门/季度报告.docx", "x");
  // With the root directory as root, the relative path is the absolute path less its leading
  // slash.
  const std::string below_slash = path.string().substr(1);
  const struct { std::filesystem::path root; std::string expected; } cases[] = {
      {dir.path(), "部门/季度报告.docx"},
      {dir.path().string() + "/", "部门/季度报告.docx"},
      {dir.path() / "部门", "季度报告.docx"},
      {"/", below_slash},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileRecord::from_path(path, c.root, details()).relative_path, c.expected) << c.root;
  // 部 is the beginning of the folder name 部门 but not a folder above the file. Comparing the paths
  // as plain text would accept it, so the root must match by whole components.
  EXPECT_THROW(FileRecord::from_path(path, dir.path() / "部", details()), std::invalid_argument);
}

TEST(FileRecord, DefaultsOfUnreadContent) {
  TempDir dir;
  const FileRecord r = FileRecord::from_path(dir.write("a.txt", "x"), dir.path(), details());
  EXPECT_EQ(r.parse_status, "尚未解析");
  // The file holds one byte, yet the content length is 0: building a record does not read the
  // content, and the fields about it keep their defaults until something else fills them.
  EXPECT_EQ(r.content_length, 0);
  EXPECT_EQ(r.use_status, "尚未判断");
  EXPECT_EQ(r.priority, "");
  EXPECT_EQ(r.sensitive_risk_count, 0);
  EXPECT_EQ(r.suggested_knowledge_base, "待确认资料");
}

TEST(FileRecord, FailuresReachTheCaller) {
  TempDir dir;
  TempDir other;
  const auto outside = other.write("a.txt", "x");
  // The two failures have different types, so a caller can tell a file outside the root from one
  // that has vanished.
  EXPECT_THROW(FileRecord::from_path(outside, dir.path(), details()), std::invalid_argument);
  EXPECT_THROW(FileRecord::from_path(dir.path() / "gone.txt", dir.path(), details()),
               std::filesystem::filesystem_error);
}

// With the status in hand the record's own failures come back as values, so
// a caller never has to tell them apart from unrelated exceptions.
TEST(FileRecord, FromStatusGivesItsFailuresAsValues) {
  TempDir dir;
  TempDir other;
  const auto outside = other.write("a.txt", "x");
  const auto status = platform::read_status(outside);
  const auto not_under = FileRecord::from_status(outside, dir.path(), status, details());
  // Asserted before std::get, which would throw on the wrong alternative and hide the real result.
  ASSERT_TRUE(std::holds_alternative<FileRecord::Failure>(not_under));
  EXPECT_EQ(std::get<FileRecord::Failure>(not_under).kind, FileRecord::Failure::Kind::OUTSIDE_ROOT);

  // Only the time is changed, and the root given below is the right one, so the failure can't be
  // about the path.
  platform::FileStatus far_future = status;
  far_future.modified_seconds = std::int64_t{1} << 60;  // beyond any calendar year the system converts
  const auto bad_time = FileRecord::from_status(outside, other.path(), far_future, details());
  ASSERT_TRUE(std::holds_alternative<FileRecord::Failure>(bad_time));
  EXPECT_EQ(std::get<FileRecord::Failure>(bad_time).kind,
            FileRecord::Failure::Kind::UNCONVERTIBLE_TIME);

  const auto built = FileRecord::from_status(outside, other.path(), status, details());
  ASSERT_TRUE(std::holds_alternative<FileRecord>(built));
  // The instant travels beside its text and both say the same.
  const FileRecord& record = std::get<FileRecord>(built);
  EXPECT_EQ(record.modified_seconds, status.modified_seconds);
  EXPECT_EQ(parse_iso_instant(record.modified_at), status.modified_seconds);
}

// A name that is not UTF-8 (GBK from a Windows archive) shows U+FFFD and
// keeps its own bytes beside, by either way of building the record.
TEST(FileRecord, KeepsTheBytesOfANameThatIsNotUtf8) {
  TempDir dir;
  // Two bytes that are not valid UTF-8. Each is shown as a replacement character of its own, so
  // the expected text has two of them. The file system must accept such names for the file to be
  // created.
  const std::filesystem::path gbk = dir.path() / "子" / std::string("\xb1\xa8.txt");
  std::filesystem::create_directories(gbk.parent_path());
  std::ofstream(gbk) << "x";
  const auto plain = dir.write("子/好.txt", "x");
  // The native path is filled only where the shown text has lost the real bytes. For a valid name
  // it stays empty.
  for (const auto& [path, shown, native] : {std::tuple{gbk, std::string("子/\xef\xbf\xbd\xef\xbf\xbd.txt"), std::string("子/\xb1\xa8.txt")},
                                            std::tuple{plain, std::string("子/好.txt"), std::string()}}) {
    const auto status = platform::read_status(path);
    // The same record must come from the path, from its native string, and with a root that ends
    // in a slash, which is what joining an empty name adds.
    for (const auto& built : {FileRecord::from_status(path, dir.path(), status, details()),
                              FileRecord::from_native_status(path.native(), dir.path(), status, details()),
                              FileRecord::from_status(path, dir.path() / "", status, details())}) {
      ASSERT_TRUE(std::holds_alternative<FileRecord>(built));
      EXPECT_EQ(std::get<FileRecord>(built).relative_path, shown);
      EXPECT_EQ(std::get<FileRecord>(built).native_path, native);
    }
  }
}

// The order matters as well as the names, since the whole lists are compared. modified_seconds and
// native_path are in the record but not among these keys, so adding them to to_dict would fail
// here.
TEST(FileRecord, ToDictHasAllFieldsInDeclaredOrder) {
  TempDir dir;
  const FileRecord r = FileRecord::from_path(dir.write("a.txt", "x"), dir.path(), details());
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.to_dict()) keys.push_back(std::string(key));
  const std::vector<std::string> expected = {
      "file_name", "relative_path", "category", "display_type", "extension", "size_bytes",
      "modified_at", "scan_status", "scan_note", "parse_status", "content_length",
      "document_scale", "scale_unit", "parse_issue", "use_status", "issues", "priority",
      "recommendation", "duplicate_group", "version_group", "sensitive_risks",
      "sensitive_risk_count", "suggested_knowledge_base"};
  EXPECT_EQ(keys, expected);
}

// TZ belongs to the process, not to a test. TearDown also runs after a failed assertion, so a zone
// set here does not reach the tests that follow.
class LocalTime : public ::testing::Test {
 protected:
  // tzset makes the C library read the variable again; without it a zone read earlier could stay
  // in use.
  void use_zone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

TEST_F(LocalTime, ModificationTimeIsLocalWithTheOffsetOfThatMoment) {
  // In this notation the sign is the reverse of the ISO one: CST-8 lies eight hours ahead of UTC
  // and is written +08:00.
  use_zone("CST-8");
  // 2024-05-01T01:30:00Z is 09:30 in a zone eight hours ahead.
  EXPECT_EQ(local_iso_time(1714527000), "2024-05-01T09:30:00+08:00");
  use_zone("UTC0");
  EXPECT_EQ(local_iso_time(1714527000), "2024-05-01T01:30:00+00:00");
  // Summer time runs from the second Sunday in March to the first Sunday in November. The offset
  // must be that of the file's own moment, not of today: 01:30 UTC in May less four hours is 21:30
  // the day before, and midnight UTC on 1 January less five is 19:00.
  use_zone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(local_iso_time(1714527000), "2024-04-30T21:30:00-04:00");  // summer time
  EXPECT_EQ(local_iso_time(1704067200), "2023-12-31T19:00:00-05:00");  // winter
}

TEST_F(LocalTime, FractionOfASecondIsDropped) {
  use_zone("CST-8");
  TempDir dir;
  const auto path = dir.write("a.txt", "x");
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1714527000;
  // 0.9 seconds past the full second: rounding would give 09:30:01, so the expected 09:30:00
  // proves the fraction is cut off.
  times[0].tv_nsec = times[1].tv_nsec = 900000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(FileRecord::from_path(path, dir.path(), details()).modified_at,
            "2024-05-01T09:30:00+08:00");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(ParseIsoInstant, ReadsTheRecordFormAndCommonVariants) {
  EXPECT_EQ(parse_iso_instant("2024-05-01T09:30:00+08:00"), 1714527000);
  EXPECT_EQ(parse_iso_instant("2024-05-01T01:30:00"), 1714527000);  // no offset: UTC
  EXPECT_EQ(parse_iso_instant("2024-05-01T01:30:00Z"), 1714527000);
  // The fraction is dropped and the offset may lack its colon. 21:30 at four hours behind UTC is
  // 01:30 the next day, the same instant as the lines above.
  EXPECT_EQ(parse_iso_instant("2024-04-30T21:30:00.75-0400"), 1714527000);
  // Besides empty and unreadable text, a month of 13 and a single character after a complete time
  // are refused, so a text is not accepted for its valid beginning.
  for (const char* bad : {"", "yesterday", "2024-13-01T00:00:00", "2024-05-01T09:30:00+08:00x"})
    EXPECT_THROW(parse_iso_instant(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace varnel
