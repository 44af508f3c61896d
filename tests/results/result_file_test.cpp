#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/result_file.hpp"

namespace varnel::results {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

FileRecord record(std::string path, std::string use_status, std::string issues = "") {
  FileRecord r;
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

StoredResult sample(const fs::path& root) {
  StoredResult stored;
  stored.scanned_at = "2026-05-01T09:30:00+08:00";
  stored.result.root = root;
  stored.result.skipped_system_files = 2;
  stored.result.access_errors = {"子/目录：权限不够"};
  stored.result.records = {record("a/制度\"<&>.docx", "可直接使用"),
                           record("b.pdf", "暂不能使用", "文件已加密，需要提供可读取版本")};
  stored.result.knowledge_base_plans = {{"制度流程知识库", "说明", 2, "情况", "问题"}};
  stored.result.records[1].content_digest = platform::digest_from_hex(std::string(64, 'a'));
  return stored;
}

std::string reason(const ReadOutcome& outcome) {
  const auto* refusal = std::get_if<Refusal>(&outcome);
  return refusal ? refusal->reason : "";
}

TEST(ResultFile, RoundTripKeepsEveryFieldAndTheJsonOfTheCommand) {
  TempDir dir;
  const StoredResult stored = sample(dir.path() / "资料");
  const fs::path written = write_result_file(dir.path(), stored);
  EXPECT_EQ(written.filename(), platform::path_from_text("体检结果.json"));

  const ReadOutcome outcome = read_result_file(dir.path());  // the folder that holds it
  ASSERT_TRUE(std::holds_alternative<StoredResult>(outcome)) << reason(outcome);
  const StoredResult& back = std::get<StoredResult>(outcome);
  EXPECT_EQ(back.result.records, stored.result.records);
  EXPECT_EQ(back.result.knowledge_base_plans, stored.result.knowledge_base_plans);
  EXPECT_EQ(back.result.access_errors, stored.result.access_errors);
  EXPECT_EQ(back.result.skipped_system_files, 2);
  EXPECT_EQ(back.result.root, stored.result.root);
  EXPECT_EQ(back.scanned_at, stored.scanned_at);
  EXPECT_EQ(back.program_version, std::string(VERSION));
  ASSERT_TRUE(back.result.records[1].content_digest);  // compared with the records above

  // The header first, then exactly the members of --json in their order.
  const auto json = nlohmann::ordered_json::parse(result_file_text(stored));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "format_version", "program_version", "scanned_at", "folder",
                                            "root", "skipped_system_files", "access_errors", "records",
                                            "knowledge_base_plans", "content_hashes"}));
}

// Each damaged or foreign file gives one line and no result; none crashes.
TEST(ResultFile, RefusesDamagedForeignAndOtherVersionFiles) {
  TempDir dir;
  auto valid = nlohmann::ordered_json::parse(result_file_text(sample(dir.path() / "资料")));
  const auto with = [&](const std::function<void(nlohmann::ordered_json&)>& change) {
    auto copy = valid;
    change(copy);
    return copy.dump();
  };
  const struct {
    const char* name;
    std::string text;
    const char* reason_start;
  } cases[] = {
      {"empty", "", "上次的体检结果已损坏"},
      {"cut short", result_file_text(sample(dir.path())).substr(0, 300), "上次的体检结果已损坏"},
      {"not an object", "[1,2,3]", "上次的体检结果已损坏"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "上次的体检结果已损坏"},
      {"invalid UTF-8", "{\"format\":\"\xff\xfe\"}", "上次的体检结果已损坏"},
      {"another program's JSON", R"({"name":"x","records":[]})", "这不是本工具写出的体检结果"},
      {"the plain --json output",
       with([](auto& j) { j.erase("format"); }), "这不是本工具写出的体检结果"},
      {"a future version", with([](auto& j) { j["format_version"] = 2; }), "上次的体检结果格式版本为 2"},
      {"a negative version", with([](auto& j) { j["format_version"] = -1; }), "上次的体检结果格式版本为 -1"},
      {"version as text", with([](auto& j) { j["format_version"] = "1"; }), "上次的体检结果已损坏"},
      {"records not a list", with([](auto& j) { j["records"] = "x"; }), "上次的体检结果已损坏"},
      {"a record field missing", with([](auto& j) { j["records"][0].erase("use_status"); }), "上次的体检结果已损坏"},
      {"a count as text", with([](auto& j) { j["records"][0]["size_bytes"] = "12"; }), "上次的体检结果已损坏"},
      {"a negative count", with([](auto& j) { j["records"][1]["content_length"] = -5; }), "上次的体检结果已损坏"},
      {"a huge count", with([](auto& j) { j["records"][1]["content_length"] = 18446744073709551615ull; }),
       "上次的体检结果已损坏"},
      {"a fraction", with([](auto& j) { j["skipped_system_files"] = 1.5; }), "上次的体检结果已损坏"},
      {"a record that is a number", with([](auto& j) { j["records"][0] = 7; }), "上次的体检结果已损坏"},
      {"a plan field missing", with([](auto& j) { j["knowledge_base_plans"][0].erase("name"); }),
       "上次的体检结果已损坏"},
      {"a hash that is a number", with([](auto& j) { j["content_hashes"]["b.pdf"] = 1; }), "上次的体检结果已损坏"},
      {"folder and root disagree", with([](auto& j) { j["folder"] = "/elsewhere"; }), "上次的体检结果已损坏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(reason(parse_result_file(c.text)).starts_with(c.reason_start)) << reason(parse_result_file(c.text));
    const fs::path file = dir.write(std::string(c.name) + ".json", c.text);
    const std::string line = reason(read_result_file(file));
    EXPECT_TRUE(line.starts_with(c.reason_start)) << line;
    EXPECT_NE(line.find(platform::path_text(file)), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(ResultFile, RefusesMissingFilesFoldersWithoutOneAndOtherFolders) {
  TempDir dir;
  const fs::path scanned = dir.mkdir("资料");
  write_result_file(dir.mkdir("out"), sample(scanned));
  dir.mkdir("empty");
  EXPECT_TRUE(reason(read_result_file(dir.path() / "missing.json")).starts_with("找不到上次的体检结果"));
  EXPECT_TRUE(reason(read_result_file(dir.path() / "empty")).starts_with("文件夹中没有上次的体检结果（体检结果.json）"));
  EXPECT_TRUE(std::holds_alternative<StoredResult>(read_previous_result(dir.path() / "out", scanned)));
  // The same folder named with a trailing separator or "." still matches.
  EXPECT_TRUE(std::holds_alternative<StoredResult>(read_previous_result(dir.path() / "out", scanned / ".")));
  EXPECT_TRUE(reason(read_previous_result(dir.path() / "out", dir.mkdir("其他"))).starts_with("上次的体检结果来自另一个文件夹"));
}

TEST(ResultFile, FindsTheNewestEarlierOutputOfTheSameFolder) {
  TempDir dir;
  const fs::path scanned = dir.mkdir("资料");
  const auto output = [&](const std::string& name, const fs::path& recorded, const std::string& when) {
    StoredResult stored = sample(recorded);
    stored.scanned_at = when;
    write_result_file(dir.mkdir(name), stored);
  };
  output("Varnel结果_资料_20260101_090000", scanned, "first");
  output("Varnel结果_某公司_20260301_090000", scanned, "newest by stamp");  // a company name is fine
  output("Varnel结果_某公司_20260301_090000_2", scanned, "newest");         // same second, counter 2
  output("Varnel结果_资料_20260201_090000", scanned, "older");
  output("Varnel结果_其他_20270101_090000", dir.mkdir("其他"), "another folder's");
  output("Varnel结果_资料_20280101", scanned, "no time stamp");
  output("备份_资料_20290101_090000", scanned, "another name");
  dir.mkdir("Varnel结果_资料_20300101_090000");                           // no result file
  dir.write("Varnel结果_资料_20310101_090000/体检结果.json", "{broken");  // damaged

  const auto found = find_previous_result(scanned);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->scanned_at, "newest");
  EXPECT_FALSE(find_previous_result(dir.mkdir("没有结果")));
}

// The result file keeps the digest each record carries, in record order, once
// per path, as hexadecimal text; reading it gives each record its digest again.
TEST(ResultFile, KeepsEachRecordsDigestOncePerPath) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  StoredResult stored = sample("/资料");
  stored.result.records = {record("z.txt", "可直接使用"), record("空.txt", "可直接使用"), record("a.txt", "可直接使用"),
                           record("z.txt", "可直接使用")};
  stored.result.records[0].content_digest = platform::digest_from_hex(abc);
  stored.result.records[2].content_digest = platform::digest_from_hex(std::string(64, '0'));  // all zero is a digest too
  stored.result.records[3].content_digest = platform::digest_from_hex(std::string(64, 'f'));
  const auto json = nlohmann::ordered_json::parse(result_file_text(stored));
  EXPECT_EQ(json["content_hashes"].dump(), "{\"z.txt\":\"" + abc + "\",\"a.txt\":\"" + std::string(64, '0') + "\"}");

  const ReadOutcome outcome = parse_result_file(json.dump());
  ASSERT_TRUE(std::holds_alternative<StoredResult>(outcome)) << reason(outcome);
  const auto& records = std::get<StoredResult>(outcome).result.records;
  EXPECT_EQ(records[0].content_digest, platform::digest_from_hex(abc));
  EXPECT_FALSE(records[1].content_digest);
  EXPECT_EQ(records[2].content_digest, platform::digest_from_hex(std::string(64, '0')));
  EXPECT_EQ(records[3].content_digest, platform::digest_from_hex(abc));  // a path's one digest

  // A text of another form is no digest, and no damage: its record is matched by its path.
  auto other = json;
  other["content_hashes"]["a.txt"] = "ABC";
  const ReadOutcome foreign = parse_result_file(other.dump());
  ASSERT_TRUE(std::holds_alternative<StoredResult>(foreign)) << reason(foreign);
  EXPECT_FALSE(std::get<StoredResult>(foreign).result.records[2].content_digest);
}

}  // namespace
}  // namespace varnel::results
