/*
 * Checks that a scan result survives being written as JSON and read back, and that files which
 * cannot be used are refused with fixed wording. The tests mainly build a StoredResult with
 * sample() and record(), turn it into text or into a file in a temporary folder, sometimes change
 * one detail, and inspect the variant the reader returns. That variant holds either a result or a
 * Refusal, whose text reason() pulls out for comparison. No state is shared between tests, so they
 * can run in any order, but two of them need the stored 1.0.5 fixture under VARNEL_FIXTURES_DIR.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/json_writer.hpp"
#include "varnel/results/result_file.hpp"

namespace varnel::results {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds a record in which only the path, the use status and the issues vary. The other values are
// fixed, so a ".pdf" path still carries the type "Word" and the extension ".docx"; the tests here
// compare stored values and do not classify files.
FileRecord record(std::string path, std::string use_status, std::string issues = "") {
  FileRecord r;
  // Must come before the next statement, which moves the text out of path. For "a/b.docx" the name
  // becomes "b.docx".
  r.file_name = fs::path(path).filename().string();
  r.relative_path = std::move(path);
  r.display_type = "Word";
  r.extension = ".docx";
  r.size_bytes = 1234;
  r.modified_at = "2026-01-02T03:04:05+08:00";
  r.use_status = std::move(use_status);
  r.issues = std::move(issues);
  r.sensitive_risk_count = 3;
  r.content_length = 42;
  return r;
}

// Gives a result that fills the different kinds of member: an access error, two records in one
// duplicate group, two plans, and a digest on the second record alone. Tests index records[0] and
// records[1] directly, so the number and order of these records matter to them.
StoredResult sample(const fs::path& root) {
  StoredResult stored;
  stored.scanned_at = "2026-05-01T09:30:00+08:00";
  stored.result.root = root;
  stored.result.skipped_system_files = 2;
  stored.result.access_errors = {"子/目录：权限不够"};
  // The first path contains a quotation mark, which JSON must escape, as well as the characters <
  // & >, which must come back unchanged.
  stored.result.records = {record("a/制度\"<&>.docx", "可直接使用"),
                           record("b.pdf", "暂不能使用", "文件已加密，需要提供可读取版本")};
  stored.result.records[1].sensitive_risks = "手机号码（3处）";
  // Both records share one group name, so a reader that counts distinct groups finds 1 and not 2.
  stored.result.records[0].duplicate_group = stored.result.records[1].duplicate_group = "重复组1";
  // The second plan has a count of 0. The round-trip test expects both plans back from the full
  // reader, but a knowledge base count of 1 from the comparison reader.
  stored.result.knowledge_base_plans = {{"制度流程知识库", "说明", 2, "情况", "问题"},
                                        {"待确认资料", "说明", 0, "情况", "问题"}};
  // A digest is written as 64 hexadecimal digits, that is 32 bytes.
  stored.result.records[1].content_digest = platform::digest_from_hex(std::string(64, 'a'));
  return stored;
}

// Returns an empty text when the outcome is not a Refusal. A check that the reason starts with
// some wording therefore fails for an accepted file instead of throwing, and the function can be
// used in failure messages for either outcome.
std::string reason(const ReadOutcome& outcome) {
  const auto* refusal = std::get_if<Refusal>(&outcome);
  return refusal ? refusal->reason : "";
}

// Reads the bytes as they are, without newline conversion, because one test checks the exact
// position of the line end. A file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes one sample and reads it through both readers: the one for comparison, which gives a
// reduced PreviousResult, and the one that restores the whole StoredResult. After that the raw
// text is checked for layout and member order.
TEST(ResultFile, RoundTripKeepsWhatTheComparisonReadsAndTheJsonOfTheCommand) {
  TempDir dir;
  const StoredResult stored = sample(dir.path() / "资料");
  // The writer is given a folder and returns the path of the file it made there;
  // result_file_path() must name the same file, since other code finds it that way.
  const fs::path written = write_result_file(dir.path(), stored);
  EXPECT_EQ(written.filename(), platform::path_from_text("体检结果.json"));
  EXPECT_EQ(written, result_file_path(dir.path()));

  const ReadOutcome outcome = read_result_file(dir.path());  // the folder that holds it
  // Has to stop the test on failure, because std::get below throws when the variant holds the
  // other alternative.
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(outcome)) << reason(outcome);
  const PreviousResult& back = std::get<PreviousResult>(outcome);
  ASSERT_EQ(back.records.size(), 2u);
  // A record without a digest must come back as nullopt, not as a digest of zeros. Size, type and
  // modification time have no place in this comparison, as PreviousRecord does not carry them
  // here.
  EXPECT_EQ(back.records[0], (PreviousRecord{"a/制度\"<&>.docx", "", "可直接使用", "", "", std::nullopt}));
  EXPECT_EQ(back.records[1], (PreviousRecord{"b.pdf", "", "暂不能使用", "文件已加密，需要提供可读取版本",
                                             "手机号码（3处）", stored.result.records[1].content_digest}));
  EXPECT_EQ(back.root, stored.result.root);
  EXPECT_EQ(back.scanned_at, stored.scanned_at);
  // The sample sets no program version, so the writer must have added the one of the running
  // build.
  EXPECT_EQ(back.program_version, std::string(VERSION));
  // Two records name the same group, which counts once; no record names a version group, which
  // gives 0 below.
  EXPECT_EQ(back.duplicate_groups, 1);
  EXPECT_EQ(back.version_groups, 0);
  EXPECT_EQ(back.knowledge_bases, 1);

  // Whole, as a later export of the same outputs reads it: every field back.
  const StoredOutcome whole = read_stored_result(dir.path());
  // The message is evaluated only when the check fails, and then the variant holds the Refusal
  // that std::get asks for.
  ASSERT_TRUE(std::holds_alternative<StoredResult>(whole)) << std::get<Refusal>(whole).reason;
  const StoredResult& again = std::get<StoredResult>(whole);
  EXPECT_EQ(again.result.records, stored.result.records);
  EXPECT_EQ(again.result.knowledge_base_plans, stored.result.knowledge_base_plans);
  EXPECT_EQ(again.result.access_errors, stored.result.access_errors);
  EXPECT_EQ(again.result.skipped_system_files, 2);
  EXPECT_EQ(again.result.root, stored.result.root);
  EXPECT_EQ(again.scanned_at, stored.scanned_at);
  // The full reader reports damage with the same opening words as the comparison reader. Should it
  // accept the text, std::get throws and the test fails.
  EXPECT_TRUE(std::get<Refusal>(parse_stored_result("{broken")).reason.starts_with("上次的体检结果已损坏"));

  // Members a later version may add, of any shape, are passed over.
  auto later = nlohmann::ordered_json::parse(read_text(written));
  // The nested braces make an object, {"a":[1,2]}, while {1} below makes an array. Unknown members
  // are thus tried inside a record, inside a plan and at the top level, in both shapes.
  later["records"][0]["later"] = {{"a", {1, 2}}};
  later["knowledge_base_plans"][0]["later"] = {1};
  later["later"] = {{"b", 2}};
  EXPECT_TRUE(std::holds_alternative<PreviousResult>(parse_result_file(later.dump())))
      << reason(parse_result_file(later.dump()));

  // One line without white space between the tokens: the header first, then
  // exactly the JSON of --json, then the hashes by record position.
  const std::string text = read_text(written);
  // The first line end found must be the last byte, which proves there is no other one before it.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  // Indented or spaced JSON would have a blank after the colon that follows a key, and this search
  // would find it.
  EXPECT_EQ(text.find("\": "), std::string::npos);
  // ordered_json keeps members in the order of the text. The plain json type sorts them by key, so
  // the order check below would prove nothing with it.
  auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "format_version", "program_version", "scanned_at", "folder",
                                            "root", "skipped_system_files", "access_errors", "records",
                                            "knowledge_base_plans", "record_hashes"}));
  // One entry per record, in record order: an empty text for the first, which has no digest, and
  // the 64 digits for the second.
  EXPECT_EQ(json["record_hashes"], (nlohmann::ordered_json{"", std::string(64, 'a')}));
  std::ostringstream command_json;
  write_result_json(command_json, stored.result);
  auto command = nlohmann::ordered_json::parse(command_json.str());
  // With the header members and the hashes taken away, what remains must equal the output of
  // write_result_json(). Comparing two ordered_json objects also compares the order of their
  // members.
  for (const char* header : {"format", "format_version", "program_version", "scanned_at", "folder", "record_hashes"})
    json.erase(header);
  EXPECT_EQ(json, command);
}

// A result file that the version before this one wrote (indented, hashes by
// path) reads back as well.
TEST(ResultFile, ReadsTheFilesOfEarlierVersions) {
  // Uses a stored file rather than one written now, because the current writer no longer produces
  // the older layout.
  const fs::path fixture = fs::path(VARNEL_FIXTURES_DIR) / "results" / "result-1.0.5.json";
  const ReadOutcome outcome = parse_result_file(read_text(fixture));
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(outcome)) << reason(outcome);
  const PreviousResult& back = std::get<PreviousResult>(outcome);
  EXPECT_EQ(back.root, platform::path_from_text("/资料"));
  // This is the version recorded in the file, not VERSION of the running build, so the reader must
  // not fill in its own.
  EXPECT_EQ(back.program_version, "1.0.5");
  ASSERT_EQ(back.records.size(), 14u);
  EXPECT_EQ(back.records[0].relative_path, "人事/加密的员工花名册.pdf");
  EXPECT_EQ(back.records[0].use_status, "暂不能使用");
  // Converting the digest back to text allows comparison with the digits of the fixture.
  EXPECT_EQ(platform::hex_text(*back.records[0].content_digest), "5355d8f7c10afb193e49cca12e28ab3e70d512cfb0c19ec28781d76ba26da4cb");
  // All 14 records must have found their digest; a path key that failed to match its record would
  // lower this count.
  EXPECT_EQ(std::count_if(back.records.begin(), back.records.end(),
                          [](const PreviousRecord& r) { return r.content_digest.has_value(); }),
            14);
  EXPECT_EQ(std::count_if(back.records.begin(), back.records.end(),
                          [](const PreviousRecord& r) { return r.use_status == "可直接使用"; }),
            2);
}

// Names that are not UTF-8 (GBK from a Windows archive) keep their bytes:
// two of them that show alike stay two, and so does a folder of such a name.
TEST(ResultFile, KeepsNamesThatAreNotUtf8ByTheirBytes) {
  // Each of the two name bytes that cannot be decoded shows as U+FFFD, so both files have the same
  // relative_path. Only native_path still tells b1 a8 from b8 e6.
  TempDir dir;
  const std::string gbk_folder = "\xd7\xca\xc1\xcf";  // 资料 in GBK
  StoredResult stored = sample(dir.path() / gbk_folder);
  stored.result.records[0].relative_path = "\xef\xbf\xbd\xef\xbf\xbd.txt";
  stored.result.records[0].native_path = "\xb1\xa8.txt";
  stored.result.records[1].relative_path = "\xef\xbf\xbd\xef\xbf\xbd.txt";
  stored.result.records[1].native_path = "\xb8\xe6.txt";
  // JSON text has to be valid UTF-8, so the original bytes cannot stand in it as they are. Going
  // through the text proves that its encoded form gives back the same bytes, for the records and
  // for the root.
  const ReadOutcome outcome = parse_result_file(result_file_text(stored));
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(outcome)) << reason(outcome);
  const PreviousResult& back = std::get<PreviousResult>(outcome);
  EXPECT_EQ(back.root, stored.result.root);
  EXPECT_EQ(back.records[0].native_path, "\xb1\xa8.txt");
  EXPECT_EQ(back.records[1].native_path, "\xb8\xe6.txt");
  EXPECT_EQ(back.records[1].relative_path, stored.result.records[1].relative_path);
  // The folder is found again by its own name.
  fs::create_directories(stored.result.root);
  write_result_file(dir.mkdir("out"), stored);
  // The second argument is the folder about to be compared. It is accepted only if it matches the
  // root recorded in the file, here a name that has to survive byte for byte.
  EXPECT_TRUE(std::holds_alternative<PreviousResult>(read_previous_result(dir.path() / "out", stored.result.root)))
      << reason(read_previous_result(dir.path() / "out", stored.result.root));
}

// Each damaged or foreign file gives one line and no result; none crashes.
TEST(ResultFile, RefusesDamagedForeignAndOtherVersionFiles) {
  // Runs the cases of one table twice, first as text and then as a file, and expects the same
  // opening words of the refusal from both ways of reading.
  TempDir dir;
  auto valid = nlohmann::ordered_json::parse(result_file_text(sample(dir.path() / "资料")));
  // Changes a copy of the valid document, so a case contains its own damage and nothing from the
  // cases before it.
  const auto with = [&](const std::function<void(nlohmann::ordered_json&)>& change) {
    auto copy = valid;
    change(copy);
    return copy.dump();
  };
  // The wording depends on how far a text is recognised. Without the expected "format" member it
  // is a foreign file; with a numeric version other than 1 the reason quotes that number, so 2 and
  // -1 appear in it; a version given as text counts as damage. Number limits are tried from both
  // sides: 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit count, while
  // INT64_MAX does fit and is refused all the same.
  const struct {
    // Serves as the trace label and also as the file name in the temporary folder, so names must
    // differ and must not contain a slash.
    const char* name;
    std::string text;
    // Only the beginning is compared, since the rest of a reason may hold details such as the file
    // path.
    const char* reason_start;
  } cases[] = {
      {"empty", "", "上次的体检结果已损坏"},
      {"cut short", result_file_text(sample(dir.path())).substr(0, 300), "上次的体检结果已损坏"},
      {"not an object", "[1,2,3]", "上次的体检结果已损坏"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "上次的体检结果已损坏"},
      {"deep nesting inside", with([](auto& j) { j["records"][0]["x"] = nlohmann::ordered_json::parse(
                                                        std::string(40, '[') + std::string(40, ']')); }),
       "上次的体检结果已损坏"},
      {"invalid UTF-8", "{\"format\":\"\xff\xfe\"}", "上次的体检结果已损坏"},
      {"another program's JSON", R"({"name":"x","records":[]})", "这不是本工具写出的体检结果"},
      {"the plain --json output",
       with([](auto& j) { j.erase("format"); }), "这不是本工具写出的体检结果"},
      {"a future version", with([](auto& j) { j["format_version"] = 2; }), "上次的体检结果格式版本为 2"},
      {"a negative version", with([](auto& j) { j["format_version"] = -1; }), "上次的体检结果格式版本为 -1"},
      {"version as text", with([](auto& j) { j["format_version"] = "1"; }), "上次的体检结果已损坏"},
      {"a member missing", with([](auto& j) { j.erase("access_errors"); }), "上次的体检结果已损坏"},
      {"records not a list", with([](auto& j) { j["records"] = "x"; }), "上次的体检结果已损坏"},
      {"a record field missing", with([](auto& j) { j["records"][0].erase("use_status"); }), "上次的体检结果已损坏"},
      {"a count as text", with([](auto& j) { j["records"][0]["size_bytes"] = "12"; }), "上次的体检结果已损坏"},
      {"a negative count", with([](auto& j) { j["records"][1]["content_length"] = -5; }), "上次的体检结果已损坏"},
      {"a huge count", with([](auto& j) { j["records"][1]["content_length"] = 18446744073709551615ull; }),
       "上次的体检结果已损坏"},
      {"a count near the top", with([](auto& j) { j["records"][1]["sensitive_risk_count"] = INT64_MAX; }),
       "上次的体检结果已损坏"},
      {"a negative hit count", with([](auto& j) { j["records"][1]["sensitive_risks"] = "手机号码（-5处）"; }),
       "上次的体检结果已损坏"},
      {"a huge hit count",
       with([](auto& j) { j["records"][1]["sensitive_risks"] = "手机号码（9223372036854775807处）"; }),
       "上次的体检结果已损坏"},
      {"a fraction", with([](auto& j) { j["skipped_system_files"] = 1.5; }), "上次的体检结果已损坏"},
      {"a record that is a number", with([](auto& j) { j["records"][0] = 7; }), "上次的体检结果已损坏"},
      {"a plan field missing", with([](auto& j) { j["knowledge_base_plans"][0].erase("name"); }),
       "上次的体检结果已损坏"},
      {"a hash that is a number", with([](auto& j) { j["record_hashes"][1] = 1; }), "上次的体检结果已损坏"},
      {"more hashes than records", with([](auto& j) { j["record_hashes"].push_back(""); }), "上次的体检结果已损坏"},
      {"an old hash that is a number", with([](auto& j) { j["content_hashes"]["b.pdf"] = 1; }),
       "上次的体检结果已损坏"},
      {"a native path that is not hexadecimal", with([](auto& j) { j["records"][0]["native_path_hex"] = "zz"; }),
       "上次的体检结果已损坏"},
      {"folder and root disagree", with([](auto& j) { j["folder"] = "/elsewhere"; }), "上次的体检结果已损坏"},
      {"a field holding a list", with([](auto& j) { j["records"][0]["issues"] = {"a"}; }), "上次的体检结果已损坏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(reason(parse_result_file(c.text)).starts_with(c.reason_start)) << reason(parse_result_file(c.text));
    // The same text is now read from disk, where the reason must also name the file so that the
    // user can find it.
    const fs::path file = dir.write(std::string(c.name) + ".json", c.text);
    const std::string line = reason(read_result_file(file));
    EXPECT_TRUE(line.starts_with(c.reason_start)) << line;
    EXPECT_NE(line.find(platform::path_text(file)), std::string::npos) << line;
    // The reason is shown as one line, so text taken from the damaged file must not bring a line
    // end into it.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// Memory that runs out while reading (here the reader's own budget, which
// fails as the allocator would) and a file above the size limit are refused
// with reasons of their own.
TEST(ResultFile, RefusesWhatDoesNotFitInMemoryOrSize) {
  // Checks both limits of ReadLimits separately, then reads the same file with the default limits
  // to show that the file itself is sound.
  TempDir dir;
  StoredResult stored = sample(dir.path() / "资料");
  // Each of these paths takes 68 to 71 bytes of UTF-8. The 2000 paths alone thus need at least
  // 136,000 bytes, more than twice the budget of 65,536 set below.
  for (int i = 0; i < 2000; ++i)
    stored.result.records.push_back(record("文件夹/一个相当长的文件名，放不进短字符串/" + std::to_string(i) + ".docx",
                                           "整理后使用"));
  const fs::path file = write_result_file(dir.path(), stored);
  ReadLimits small;
  small.max_kept_bytes = 64 * 1024;
  // Compared in full: when a file is read, the reason ends with its path. The text-only reader
  // below has no path to name, so just the beginning is checked there.
  EXPECT_EQ(reason(read_result_file(file, small)),
            "内存不足，无法读取上次的体检结果：" + platform::path_text(file));
  EXPECT_TRUE(reason(parse_result_file(result_file_text(stored), small)).starts_with("内存不足"));
  // The default limits accept the file, so the refusals came from the small budget and not from
  // the content.
  EXPECT_TRUE(std::holds_alternative<PreviousResult>(read_result_file(file)));
  ReadLimits tiny_file;
  // The file holds more than 2000 records and is far above 1000 bytes. The wording must speak of
  // the file size, not of memory.
  tiny_file.max_file_bytes = 1000;
  EXPECT_TRUE(reason(read_result_file(file, tiny_file)).starts_with("上次的体检结果文件过大")) << reason(read_result_file(file, tiny_file));
}

// Separates three situations with wordings of their own: a path that does not exist, a folder that
// exists but holds no result file, and a valid result that belongs to another scanned folder.
TEST(ResultFile, RefusesMissingFilesFoldersWithoutOneAndOtherFolders) {
  TempDir dir;
  const fs::path scanned = dir.mkdir("资料");
  // The scanned folder really exists here, so the later comparison works on a folder that can be
  // resolved on disk.
  write_result_file(dir.mkdir("out"), sample(scanned));
  dir.mkdir("empty");
  EXPECT_TRUE(reason(read_result_file(dir.path() / "missing.json")).starts_with("找不到上次的体检结果"));
  EXPECT_TRUE(reason(read_result_file(dir.path() / "empty")).starts_with("文件夹中没有上次的体检结果（体检结果.json）"));
  EXPECT_TRUE(std::holds_alternative<PreviousResult>(read_previous_result(dir.path() / "out", scanned)));
  // The same folder named with a trailing separator or "." still matches.
  EXPECT_TRUE(std::holds_alternative<PreviousResult>(read_previous_result(dir.path() / "out", scanned / ".")));
  // The result in "out" is valid, as the checks above show. It is refused just because the root
  // recorded in it is not the folder asked for.
  EXPECT_TRUE(reason(read_previous_result(dir.path() / "out", dir.mkdir("其他"))).starts_with("上次的体检结果来自另一个文件夹"));
}

// The search starts from the scanned folder alone and looks at output folders that lie beside it.
// Which one is newest is decided by the stamp in the folder name, with the trailing counter
// breaking ties.
TEST(ResultFile, FindsTheNewestEarlierOutputOfTheSameFolder) {
  TempDir dir;
  const fs::path scanned = dir.mkdir("资料");
  // scanned_at receives a label instead of a time. The test can then tell which output was chosen,
  // and a search that ordered by this member would not find real times in it.
  const auto output = [&](const std::string& name, const fs::path& recorded, const std::string& when) {
    StoredResult stored = sample(recorded);
    stored.scanned_at = when;
    write_result_file(dir.mkdir(name), stored);
  };
  output("Varnel结果_资料_20260101_090000", scanned, "first");
  output("Varnel结果_某公司_20260301_090000", scanned, "newest by stamp");  // a company name is fine
  output("Varnel结果_某公司_20260301_090000_2", scanned, "newest");         // same second, counter 2
  output("Varnel结果_资料_20260201_090000", scanned, "older");
  // From here on the names carry later dates than the expected winner of 2026-03-01. If one of
  // them were wrongly accepted, it would win and the label check below would show it.
  output("Varnel结果_其他_20270101_090000", dir.mkdir("其他"), "another folder's");
  output("Varnel结果_资料_20280101", scanned, "no time stamp");
  output("备份_资料_20290101_090000", scanned, "another name");
  dir.mkdir("Varnel结果_资料_20300101_090000");                           // no result file
  dir.write("Varnel结果_资料_20310101_090000/体检结果.json", "{broken");  // damaged

  // The outer optional tells whether there is something to report; the variant inside tells
  // whether it is a result or a refusal.
  const auto found = find_previous_result(scanned);
  ASSERT_TRUE(found);
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(*found)) << reason(*found);
  EXPECT_EQ(std::get<PreviousResult>(*found).scanned_at, "newest");
  // The new folder has the same neighbours, but none of their results was recorded for it. That is
  // a normal first run, so the answer is empty and not a refusal.
  EXPECT_FALSE(find_previous_result(dir.mkdir("没有结果")));

  // Nothing usable, but one result could not be read for its size (or for
  // memory): that one says why.
  ReadLimits small;
  // 100 bytes are too few for any of the valid results, so none of them can be compared with the
  // scanned folder.
  small.max_kept_bytes = 100;
  const auto refused = find_previous_result(scanned, small);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(reason(*refused).starts_with("内存不足，无法读取上次的体检结果：")) << reason(*refused);
  // The refusal names the 2027 output even though another folder was scanned for it. The 2031
  // output has a later stamp, but its few bytes are damaged rather than too large, so it is passed
  // over.
  EXPECT_NE(reason(*refused).find("Varnel结果_其他_20270101_090000"), std::string::npos) << reason(*refused);  // the newest
}

// The result file keeps the digest each record carries by its position, as
// hexadecimal text ("" for none); reading it gives each record its digest
// again, a path met twice included.
TEST(ResultFile, KeepsEachRecordsDigestByItsPosition) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  StoredResult stored = sample("/资料");
  // "z.txt" appears at positions 0 and 3 with different digests. Hashes kept by path could hold
  // just one of them.
  stored.result.records = {record("z.txt", "可直接使用"), record("空.txt", "可直接使用"), record("a.txt", "可直接使用"),
                           record("z.txt", "可直接使用")};
  stored.result.records[0].content_digest = platform::digest_from_hex(abc);
  stored.result.records[2].content_digest = platform::digest_from_hex(std::string(64, '0'));  // all zero is a digest too
  stored.result.records[3].content_digest = platform::digest_from_hex(std::string(64, 'f'));
  const auto json = nlohmann::ordered_json::parse(result_file_text(stored));
  // The record without a digest keeps an empty entry at position 1; leaving it out would shift the
  // later digests onto the wrong records.
  EXPECT_EQ(json["record_hashes"], (nlohmann::ordered_json{abc, "", std::string(64, '0'), std::string(64, 'f')}));

  const ReadOutcome outcome = parse_result_file(json.dump());
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(outcome)) << reason(outcome);
  const auto& records = std::get<PreviousResult>(outcome).records;
  EXPECT_EQ(records[0].content_digest, platform::digest_from_hex(abc));
  EXPECT_FALSE(records[1].content_digest);
  EXPECT_EQ(records[2].content_digest, platform::digest_from_hex(std::string(64, '0')));
  EXPECT_EQ(records[3].content_digest, platform::digest_from_hex(std::string(64, 'f')));

  // A text of another form is no digest, and no damage: its record is matched by its path.
  auto other = json;
  // Contrast this with the damage table, where a number in the same place makes the whole file
  // unreadable. A text that is not a digest costs only this one record its digest.
  other["record_hashes"][2] = "ABC";
  const ReadOutcome foreign = parse_result_file(other.dump());
  ASSERT_TRUE(std::holds_alternative<PreviousResult>(foreign)) << reason(foreign);
  EXPECT_FALSE(std::get<PreviousResult>(foreign).records[2].content_digest);
}

// An output folder is recognised by the content of its result file. The folder name plays no part,
// so an arbitrary name is accepted.
TEST(ResultFile, TellsTheOutputFoldersOfThisTool) {
  TempDir dir;
  write_result_file(dir.mkdir("任意名称"), sample(dir.path() / "资料"));
  // The right file name and a "format" member are not enough here; the text starts with a foreign
  // member, and the folder must not be taken for an output.
  dir.write("别的/体检结果.json", R"({"name":"x","format":"varnel-result"})");
  // Files of the older indented layout must be recognised too, otherwise older output folders
  // would be scanned as business files.
  dir.write("旧版/体检结果.json", read_text(fs::path(VARNEL_FIXTURES_DIR) / "results" / "result-1.0.5.json"));
  dir.mkdir("空");
  EXPECT_TRUE(is_output_folder(dir.path() / "任意名称"));
  EXPECT_TRUE(is_output_folder(dir.path() / "旧版"));
  EXPECT_FALSE(is_output_folder(dir.path() / "别的"));
  EXPECT_FALSE(is_output_folder(dir.path() / "空"));
}

}  // namespace
}  // namespace varnel::results
