/*
 * Scans small folders built in temporary directories, writes a package from the scan result, then
 * reads the package back from disk and checks it. The checks tie three outputs together: the CSV
 * list names a file for a document taken in, that file's front matter holds the digest and masked
 * counts, and the JSONL chunks refer back to the same file and digest. The later tests cover names
 * that collide, a second write over an earlier package, a name at the length limit, a stopped
 * write and refused input. A scan has to come before a write, since the writer works from a
 * ScanResult.
 */
#include "varnel/kb_package/package_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/scanner/scanner.hpp"

namespace varnel::kb_package {
namespace {

using testing::TempDir;

// Binary mode keeps the bytes as written, so byte offsets and digests stay comparable. A file that
// can't be opened reads as an empty string, and the caller's next check on the content is what
// fails.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds up the counts of four labels: mobile number, identity number, bank card and e-mail. Other
// risks the detector may report, such as a contract amount, are left out on purpose of the sum,
// because they may stay in a package's text.
std::int64_t personal_hits(std::string_view text) {
  std::int64_t n = 0;
  for (const auto& [label, count] : detect_sensitive_risks(text))
    if (label == "手机号码" || label == "身份证号码" || label == "银行卡号码" || label == "电子邮箱") n += count;
  return n;
}

// Splits one CSV line, treating a comma inside quotes as text and a doubled quote inside quotes as
// one quote: a,"b,""c""" gives the two fields a and b,"c". It begins with one empty field, so an
// empty line gives one field, not none. It sees one line at a time, so a field holding a line
// break would not survive, and a carriage return would stay in the last field.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += c, ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// A folder with the fixtures' real documents, personal numbers in texts and
// in a file name, a duplicate and two versions; its package must hold every
// record exactly once, no personal number, and chunks that give back each
// document's body.
TEST(PackageWriter, PackageOfAScanHoldsEveryRecordOnceAndNoPersonalNumbers) {
  TempDir folder;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VARNEL_FIXTURES_DIR)) {
    if (!entry.is_regular_file()) continue;
    // The path relative to the fixtures is kept so that the copy has the same subfolders.
    // copy_file does not create folders, hence create_directories first.
    const auto relative = std::filesystem::relative(entry.path(), VARNEL_FIXTURES_DIR);
    std::filesystem::create_directories(folder.path() / relative.parent_path());
    std::filesystem::copy_file(entry.path(), folder.path() / relative);
  }
  // One text carries all four personal kinds and a contract amount. The personal numbers must be
  // masked in the package, while the amount is what sends the document to the restricted folder
  // checked at the end.
  const std::string contacts =
      "客户联系人清单\n联系人：王经理，电话13812345678，邮箱 wang.jing@example.com。\n"
      "身份证号 110101199003074258，银行卡号：6222 0212 3456 7894。\n"
      "本合同金额为人民币 100万元。\n";
  folder.write("销售/客户联系人.txt", contacts);
  folder.write("销售/客户联系人（副本）.txt", contacts);
  folder.write("销售/回访13900001111.txt", "回访记录：客户对服务满意，下季度继续合作，安排上门拜访。");
  folder.write("制度/员工手册V1.txt", "员工手册第一版：员工应当遵守考勤制度，按时上下班，不得迟到早退。");
  folder.write("制度/员工手册V2.txt", "员工手册第二版：员工应当遵守考勤制度与请假制度，按时上下班。");
  // The two handbook versions are written moments apart, so their times are set by hand: V1 gets
  // the smaller value and V2 the larger, which makes V2 the version to keep.
  testing::set_mtime(folder.path() / "制度/员工手册V1.txt", 1'600'000'000);
  testing::set_mtime(folder.path() / "制度/员工手册V2.txt", 1'700'000'000);

  const ScanResult result = scan_folder(folder.path(), ScanOptions{.jobs = 2});
  TempDir out;
  // Three jobs write with small chunks, so documents are likely to be cut into several pieces and
  // the order of chunks within a file is put to the test.
  const PackageSummary summary = write_kb_package(result, out.path(), {.chunk_size = 200, .jobs = 3});
  ASSERT_GT(summary.documents, 3);
  // Documents taken in and documents left out must add up to the scan's record count, so a record
  // that is dropped silently shows here.
  EXPECT_EQ(summary.documents + summary.left_out, static_cast<std::int64_t>(result.records.size()));

  // The list: every record once, in or out with a reason.
  std::istringstream csv(read(summary.folder / "入库清单.csv"));
  std::string line;
  // The header is read apart from the rows. It starts with the UTF-8 byte order mark, which would
  // otherwise end up in the first field.
  std::getline(csv, line);
  EXPECT_TRUE(line.starts_with("\xEF\xBB\xBF路径,知识库,是否入库,"));
  std::set<std::string> listed;
  std::map<std::string, std::vector<std::string>> by_file;  // package file → its row
  while (std::getline(csv, line)) {
    const auto f = csv_fields(line);
    // The columns used below are 0 the source path, 2 whether the document is in, 3 its package
    // file, 4 the reason for leaving it out, 5 the masked count and 6 the number of chunks. A row
    // of another width stops the test before those indexes are used.
    ASSERT_EQ(f.size(), 7u) << line;
    EXPECT_TRUE(listed.insert(f[0]).second) << f[0];
    EXPECT_TRUE((f[2] == "是") != !f[4].empty()) << line;
    if (f[2] == "是") by_file[f[3]] = f;
  }
  EXPECT_EQ(listed.size(), result.records.size());
  EXPECT_EQ(listed.count("销售/客户联系人.txt") + listed.count("销售/客户联系人（副本）.txt"), 2u);

  // Chunks by file, in order.
  std::map<std::string, std::vector<nlohmann::json>> chunks;
  std::istringstream jsonl(read(summary.folder / "分段.jsonl"));
  while (std::getline(jsonl, line)) {
    nlohmann::json chunk = nlohmann::json::parse(line);
    // The limit is checked in bytes: a UTF-8 character takes at most four, so 200 characters are
    // at most 800 bytes.
    EXPECT_LE(chunk["text"].get<std::string>().size(), 200u * 4);
    // The key is copied out as its own string before push_back moves the chunk away. Appending
    // keeps the order of the lines, which the joining below relies on.
    chunks[chunk["metadata"]["file"].get<std::string>()].push_back(std::move(chunk));
  }

  std::set<std::string> digests;
  // The raw string needs its own delimiter, because the pattern itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  const std::regex digest(R"re(sha256: "([0-9a-f]{64})")re");
  const std::regex masked(R"(masked: \{(.*)\})");
  for (const auto& [file, row] : by_file) {
    SCOPED_TRACE(file);
    const std::string md = read(summary.folder / file);
    ASSERT_TRUE(md.starts_with("---\n"));
    // The front matter ends at a line of three dashes and a blank line. That separator is six
    // bytes long, so the body starts at end + 6.
    const std::size_t end = md.find("\n---\n\n");
    ASSERT_NE(end, std::string::npos);
    const std::string front = md.substr(0, end);
    const std::string body = md.substr(end + 6);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(front, m, digest));
    // Copied because m is filled again by the search for the masked counts, while the digest is
    // still needed for the chunk ids further down.
    const std::string hex = m[1];
    // Identical documents are reduced to one, so two files in the package with the same digest
    // would mean that a duplicate got in.
    EXPECT_TRUE(digests.insert(hex).second) << "same digest twice";
    // Counting the package again finds none of the four kinds, in the body
    // or in the title and source.
    EXPECT_EQ(personal_hits(body), 0);
    for (std::string field : {"title", "source"}) {
      // Cuts out one line of the front matter, from the field's name to the line's end. On the
      // last line find gives npos, and substr then takes the rest. A missing field makes substr
      // throw, which fails the test.
      const std::size_t at = front.find(field + ": ");
      EXPECT_EQ(personal_hits(front.substr(at, front.find('\n', at) - at)), 0);
    }
    // The list's masked count is the sum of the front matter's.
    ASSERT_TRUE(std::regex_search(front, m, masked));
    std::int64_t sum = 0;
    // Kept in a named string because the regex iterators point into it. Empty braces give no match
    // and a sum of 0, so the row must then say 0.
    const std::string counts = m[1];
    const std::regex number(R"(: (\d+))");
    for (auto it = std::sregex_iterator(counts.begin(), counts.end(), number); it != std::sregex_iterator(); ++it)
      sum += std::stoll((*it)[1]);
    EXPECT_EQ(std::to_string(sum), row[5]);
    // The chunks, less their prefixes, give back the body.
    std::string joined;
    // A file without chunks gets an empty list here, and the comparison of the count with the
    // row's last column reports it.
    const auto& mine = chunks[file];
    EXPECT_EQ(std::to_string(mine.size()), row[6]);
    for (std::size_t k = 0; k < mine.size(); ++k) {
      const std::string text = mine[k]["text"];
      std::size_t pos = 0;
      // body_start counts characters, not bytes. One step passes a lead byte and the continuation
      // bytes (10xxxxxx) after it, so with two three-byte characters as prefix pos goes 0, 3, 6
      // and the body's part starts at byte 6.
      for (std::size_t n = mine[k]["metadata"]["body_start"].get<std::size_t>(); n > 0; --n) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
      }
      joined += text.substr(pos);
      // Chunks are numbered from 1 in reading order, and the id joins the document's digest to
      // that number, so it can be traced to its file without the path.
      EXPECT_EQ(mine[k]["metadata"]["chunk"], k + 1);
      EXPECT_EQ(mine[k]["id"], hex + "-" + std::to_string(k + 1));
    }
    EXPECT_EQ(joined, body);
  }
  // The copy and the older version stay out, each pointing to the one kept.
  EXPECT_EQ(by_file.count("待确认资料/销售/客户联系人（副本）.txt.md"), 0u);
  const std::string list = read(summary.folder / "入库清单.csv");
  EXPECT_NE(list.find("与保留的资料完全相同：销售/客户联系人"), std::string::npos);
  EXPECT_NE(list.find("较早版本，已收入：制度/员工手册V2.txt；请确认当前正式有效的版本"), std::string::npos);
  // The name with a phone number is masked where it is written.
  EXPECT_EQ(read(summary.folder / "分段.jsonl").find("13900001111"), std::string::npos);
  // The contract amount sends its document to the restricted folder.
  bool restricted = false;
  for (const auto& [file, row] : by_file) restricted = restricted || file.find("/受限资料/销售/客户联系人") != std::string::npos;
  EXPECT_TRUE(restricted);
}

// Names that masking or a case-blind file system makes equal: every
// document keeps its own file, and the list and the chunks name that file.
TEST(PackageWriter, DocumentsWhoseNamesMeetKeepTheirOwnFiles) {
  TempDir folder;
  // The first two names differ only in digits that masking hides: both become 138, four stars,
  // 5678. The other two differ only in the case of one letter, so the temporary folder must be on
  // a file system that tells case apart, or the second write would replace the first and the count
  // of 4 below would fail.
  const std::map<std::string, std::string> texts{
      {"回访13812345678.txt", "第一位客户的回访记录：对服务满意，下季度继续合作。"},
      {"回访13899995678.txt", "第二位客户的回访记录：希望增加培训，月底前上门拜访。"},
      {"Plan.txt", "年度计划：第一季度完成制度修订，第二季度组织全员培训。"},
      {"plan.txt", "部门计划：每月召开例会，检查考勤与请假制度的执行情况。"}};
  for (const auto& [name, text] : texts) folder.write(name, text);
  const ScanResult result = scan_folder(folder.path());
  TempDir out;
  const PackageSummary summary = write_kb_package(result, out.path());
  ASSERT_EQ(summary.documents, 4);

  std::istringstream csv(read(summary.folder / "入库清单.csv"));
  std::string line;
  std::getline(csv, line);
  std::set<std::string> files, folded;
  std::set<std::string> bodies;
  while (std::getline(csv, line)) {
    const auto f = csv_fields(line);
    ASSERT_EQ(f[2], "是") << line;
    // Masking in a file name must not use the ASCII star, which Windows does not allow in names.
    EXPECT_EQ(f[3].find('*'), std::string::npos) << f[3];
    files.insert(f[3]);
    std::string lower = f[3];
    // Folds ASCII letters as a case-blind file system would. The cast to unsigned char matters,
    // because the bytes of Chinese characters are negative where char is signed and tolower is
    // undefined for those.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folded.insert(lower);
    const std::string md = read(summary.folder / f[3]);
    bodies.insert(md.substr(md.find("\n---\n\n") + 6));
  }
  // One file in each pair keeps its plain name and the other takes the number 2, so exactly two
  // names end this way.
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(" (2).md"); }), 2)
      << "both pairs meet";
  EXPECT_EQ(folded.size(), 4u) << "two names equal but for case";
  EXPECT_EQ(bodies.size(), 4u) << "a document's file written over another's";
  // The texts hold nothing to mask, so a body must equal its source text byte for byte.
  for (const auto& [name, text] : texts) EXPECT_EQ(bodies.count(text), 1u) << name;
  std::istringstream jsonl(read(summary.folder / "分段.jsonl"));
  std::set<std::string> chunk_files;
  while (std::getline(jsonl, line)) chunk_files.insert(nlohmann::json::parse(line)["metadata"]["file"].get<std::string>());
  EXPECT_EQ(chunk_files, files);
}

TEST(PackageWriter, AnEarlierPackageIsReplacedWholly) {
  TempDir folder;
  folder.write("制度/深层/a.txt", "员工手册正文，适用于全体员工，请认真阅读并遵守考勤制度。");
  TempDir out;
  const PackageSummary first = write_kb_package(scan_folder(folder.path()), out.path());
  ASSERT_EQ(first.documents, 1);
  out.write("知识库入库包/旧知识库/旧资料/b.txt.md", "上次留下的文件");
  std::filesystem::remove(folder.path() / "制度/深层/a.txt");
  folder.write("b.txt", "请假制度：员工请假应当提前申请，经部门负责人批准后生效。");
  const PackageSummary second = write_kb_package(scan_folder(folder.path()), out.path());
  ASSERT_EQ(second.documents, 1);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(second.folder))
    if (entry.is_regular_file() && entry.path().extension() == ".md" && entry.path().filename() != "说明.md")
      left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"b.txt.md"});
}

// A source name as long as a file system takes leaves no room for ".md":
// the document goes in under a shorter name, the list names it, and the
// rest of the package is written.
TEST(PackageWriter, ADocumentWithTheLongestNameGoesInUnderAShorterOne) {
  TempDir folder;
  // 251 letters and .txt make 255, the usual limit for one name. Adding .md would make 258, so
  // three letters have to go: 248 + 4 + 3 = 255, with the suffix kept.
  const std::string long_name = std::string(251, 'a') + ".txt";
  folder.write(long_name, "员工手册正文，适用于全体员工，请认真阅读并遵守。");
  folder.write("b.txt", "考勤管理办法正文，适用于全体员工，请认真阅读并遵守。");
  TempDir out;
  const PackageSummary summary = write_kb_package(scan_folder(folder.path()), out.path());
  ASSERT_EQ(summary.documents, 2);
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(summary.folder))
    if (entry.is_regular_file() && entry.path().extension() == ".md" && entry.path().filename() != "说明.md")
      files.insert(entry.path().filename().string());
  const std::string shortened = std::string(248, 'a') + ".txt.md";
  EXPECT_EQ(files, (std::set<std::string>{shortened, "b.txt.md"}));
  // The leading slash makes sure that the list holds the shortened name as a whole component, not
  // as the tail of a longer one.
  EXPECT_NE(read(summary.folder / "入库清单.csv").find("/" + shortened), std::string::npos);
}

TEST(PackageWriter, AStoppedWriteEndsAsACancelledScan) {
  TempDir folder;
  folder.write("a.txt", "员工手册正文，适用于全体员工，请认真阅读。");
  const ScanResult result = scan_folder(folder.path());
  TempDir out;
  std::stop_source stop;
  // The stop is requested before the write begins, so the outcome does not depend on timing.
  stop.request_stop();
  EXPECT_THROW(write_kb_package(result, out.path(), {.stop = stop.get_token()}), ScanCancelled);
}

TEST(PackageWriter, RefusesAFolderOfThatNameThatIsNotAPackage) {
  TempDir folder;
  folder.write("a.txt", "员工手册正文，适用于全体员工，请认真阅读。");
  const ScanResult result = scan_folder(folder.path());
  TempDir out;
  // A folder with the package's name but a stranger's file in it must be refused rather than
  // replaced, and the file must still be there afterwards.
  out.write("知识库入库包/我的文件.txt", "x");
  EXPECT_THROW(write_kb_package(result, out.path()), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists(out.path() / "知识库入库包" / "我的文件.txt"));
  // The refused folder is still in place, yet the error expected is invalid_argument, which is not
  // a runtime_error. So the chunk size has to be judged before the folder is looked at.
  EXPECT_THROW(write_kb_package(result, out.path(), {.chunk_size = 100}), std::invalid_argument);
}

}  // namespace
}  // namespace varnel::kb_package
