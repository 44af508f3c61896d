/*
 * Checks that streaming a scan result as JSON gives the same bytes as building the whole document
 * with nlohmann and dumping it once. Both helpers take the same ScanResult: reference_text builds
 * the expected document field by field, while streamed_text collects what write_result_json puts
 * on a stream. The tests compare the two on sparse and full results, pin the empty layout as a
 * literal, and require both routes to throw the same exception type on text that is not UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "varnel/results/json_writer.hpp"

namespace varnel::results {
namespace {

using namespace std::string_literals;

// The document as nlohmann writes it when given the whole result at once,
// every field named here rather than taken from to_dict.
std::string reference_text(const ScanResult& result) {
  // ordered_json keeps keys in insertion order, where plain json would sort them, so the order of
  // the assignments below is the key order the writer must match.
  nlohmann::ordered_json json;
  json["root"] = result.root.string();
  json["skipped_system_files"] = result.skipped_system_files;
  json["access_errors"] = result.access_errors;
  // Set before the loop so that a result without records still has the key, with an empty array;
  // the loop alone would then leave it out.
  json["records"] = nlohmann::ordered_json::array();
  for (const FileRecord& r : result.records) {
    nlohmann::ordered_json d;
    d["file_name"] = r.file_name;
    d["relative_path"] = r.relative_path;
    d["category"] = r.category;
    d["display_type"] = r.display_type;
    d["extension"] = r.extension;
    d["size_bytes"] = r.size_bytes;
    d["modified_at"] = r.modified_at;
    d["scan_status"] = r.scan_status;
    d["scan_note"] = r.scan_note;
    d["parse_status"] = r.parse_status;
    d["content_length"] = r.content_length;
    d["document_scale"] = r.document_scale;
    d["scale_unit"] = r.scale_unit;
    d["parse_issue"] = r.parse_issue;
    d["use_status"] = r.use_status;
    d["issues"] = r.issues;
    d["priority"] = r.priority;
    d["recommendation"] = r.recommendation;
    d["duplicate_group"] = r.duplicate_group;
    d["version_group"] = r.version_group;
    d["sensitive_risks"] = r.sensitive_risks;
    d["sensitive_risk_count"] = r.sensitive_risk_count;
    d["suggested_knowledge_base"] = r.suggested_knowledge_base;
    json["records"].push_back(d);
  }
  json["knowledge_base_plans"] = nlohmann::ordered_json::array();
  // Each inner pair starts with a string, so nlohmann turns the braces into an object rather than
  // an array of arrays.
  for (const KnowledgeBasePlan& p : result.knowledge_base_plans)
    json["knowledge_base_plans"].push_back({{"name", p.name},
                                            {"description", p.description},
                                            {"document_count", p.document_count},
                                            {"current_situation", p.current_situation},
                                            {"main_issue", p.main_issue}});
  return json.dump(2, ' ', false) + "\n";
}

std::string streamed_text(const ScanResult& result) {
  std::ostringstream out;
  write_result_json(out, result);
  return out.str();
}

// A record with a distinct value in nearly every field (so a swapped field
// shows) and the characters that JSON escapes or that an escaper might wrongly
// touch: quotes, backslashes, control characters, NUL, DEL, U+2028/U+2029,
// Chinese text; sizes and counts at the ends of their ranges.
FileRecord tricky_record(int n) {
  FileRecord r;
  const std::string tag = std::to_string(n);
  r.file_name = "季度\"报告\"" + tag + ".docx";
  r.relative_path = "部门\\子目录/季度报告" + tag + ".docx";
  r.category = "首批支持文档";
  r.display_type = "Excel（旧格式）";
  r.extension = ".docx";
  // For n = 1 this is 18446744073709551614, beyond the signed 64-bit range, so a writer that went
  // through a signed integer would show a different number.
  r.size_bytes = std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(n);
  r.modified_at = "2024-05-01T09:30:00+08:00";
  r.scan_status = "已盘点";
  // The s suffix builds the string with its full length; a plain literal would be cut at the NUL
  // and lose the final "nul".
  r.scan_note = "tab\there\nnew line\r\x01\x1f\x7f\0nul"s;
  r.parse_status = "可直接解析";
  r.content_length = std::numeric_limits<std::int64_t>::max();
  r.document_scale = -3;
  r.scale_unit = "页";
  r.parse_issue = "\b\f";
  r.use_status = "整理后使用";
  r.issues = "行分隔\u2028段分隔\u2029；标题缺失";
  r.priority = "建议处理";
  r.recommendation = "补充标题、页码";
  r.duplicate_group = "D" + tag;
  r.version_group = "";
  r.sensitive_risks = "手机号码 2 处";
  r.sensitive_risk_count = 2;
  r.suggested_knowledge_base = "制度流程";
  return r;
}

ScanResult full_result() {
  ScanResult result;
  result.root = "/资料/公司 \"A\"";
  // Larger than 2147483647, so narrowing to a signed 32-bit integer would change the output.
  result.skipped_system_files = 4'000'000'000LL;
  // The default-constructed record at the end covers unset fields, and three entries exercise the
  // separators between records.
  result.records = {tricky_record(1), tricky_record(2), FileRecord{}};
  result.access_errors = {"[Errno 13] Permission denied: '/资料/私密'", "反斜杠 \\ 与\t制表符"};
  result.knowledge_base_plans = {{"制度流程", "公司\"制度\"与流程", 2, "基本可用", "缺少\n版本号"},
                                 {"待确认资料", "", 1, "", ""}};
  return result;
}

TEST(ResultJson, SameBytesAsTheWholeDocumentDump) {
  ScanResult empty;
  ScanResult only_errors;
  only_errors.access_errors = {"无法列出目录"};
  ScanResult only_plans;
  only_plans.knowledge_base_plans = {{"待确认资料", "", 0, "", ""}};
  const struct { const char* name; ScanResult result; } cases[] = {
      {"empty", empty},
      {"errors only", only_errors},
      {"plans only", only_plans},
      {"full", full_result()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(streamed_text(c.result), reference_text(c.result)) << c.name;
}

// Compared with a literal rather than with reference_text, so a mistake shared by both routes
// would still show in the key order, the inline brackets or the final newline.
TEST(ResultJson, EmptyResultShowsEmptyArraysInline) {
  EXPECT_EQ(streamed_text(ScanResult{}),
            "{\n"
            "  \"root\": \"\",\n"
            "  \"skipped_system_files\": 0,\n"
            "  \"access_errors\": [],\n"
            "  \"records\": [],\n"
            "  \"knowledge_base_plans\": []\n"
            "}\n");
}

// The byte 0xff can't occur in UTF-8. Each case is its own copy of the full result with one bad
// string, placed in a different section, so every section has to raise the error by itself.
TEST(ResultJson, TextThatIsNotUtf8FailsWherever) {
  const std::string bad = "坏\xff字节";
  ScanResult in_error = full_result();
  in_error.access_errors.back() = bad;
  ScanResult in_record = full_result();
  in_record.records[1].issues = bad;
  ScanResult in_plan = full_result();
  in_plan.knowledge_base_plans[0].main_issue = bad;
  const struct { const char* name; ScanResult result; } cases[] = {
      {"access error", in_error}, {"record", in_record}, {"plan", in_plan}};
  for (const auto& c : cases) {
    EXPECT_THROW(reference_text(c.result), nlohmann::json::type_error) << c.name;
    EXPECT_THROW(streamed_text(c.result), nlohmann::json::type_error) << c.name;
  }
}

}  // namespace
}  // namespace varnel::results
