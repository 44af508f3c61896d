/*
 * Checks the rules that judge a single document, from the small predicates on text, name and age
 * up to the joined issues, status and priority, and then the full assessment that writes them into
 * file records. The inputs are built in memory by item and direct, which fill in harmless
 * defaults, so a test case states just the property that should trigger a rule. Ages are measured
 * against a fixed moment instead of the clock, which keeps the limits in days exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "varnel/analyzers/findings.hpp"
#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

// Exactly 20454 days of 86400 seconds, so stepping back by whole days stays on UTC midnight and
// the fixed T00:00:00 that days_before_now prints is exact.
constexpr std::int64_t NOW = 1767225600;  // 2026-01-01T00:00:00Z
const Moment now{NOW, 8 * 3600};

// Turns a day count into a calendar date without the C library's time zone functions. Ten days
// back is day 20444 since 1970; with 719468 added, z is 739912, which gives era 5, day 9427 of
// that era, year 25 of it and day 296 of a year that begins in March, hence 2025-12-22.
std::string days_before_now(std::int64_t days) {
  // Written in UTC so that the whole-day count is exact.
  const std::int64_t t = NOW - days * 86400;
  const std::int64_t day = t / 86400;
  // civil_from_days
  std::int64_t z = day + 719468;
  // Integer division rounds toward zero, so a negative z is moved down first to land in the era
  // that contains it. An era is 400 years, or 146097 days.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, which puts the leap day at the end of the year. Values 10 and
  // 11 are therefore January and February and belong to the next calendar year, which is why the
  // year gets one added when m is at most 2.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT00:00:00+00:00",
                static_cast<long long>(y + (m <= 2)), m, d);
  return buffer;
}

AnalysisInput item(const std::string& path, ParseResult parsed, std::string modified = "") {
  AnalysisInput in;
  in.path = path;
  in.record.file_name = std::filesystem::path(path).filename().string();
  in.record.relative_path = in.record.file_name;
  // A case that gives no time is ten days old, so the age rules stay out of tests about something
  // else.
  in.record.modified_at = modified.empty() ? days_before_now(10) : modified;
  in.parsed = std::move(parsed);
  return in;
}

// The length is set apart from the text, so a length rule can be tested with a one-letter text. A
// negative length means 500; zero is taken as given, which the case of an empty document needs.
ParseResult direct(std::string text, std::int64_t length = -1) {
  ParseResult r;
  r.status = "可直接解析";
  r.content_length = length >= 0 ? length : 500;
  r.text = std::move(text);
  return r;
}

TEST(AddFinding, KeepsFirstOrderAndOnlyRaises) {
  Findings f;
  add_finding(f, "甲", "建议一", NOT_READY, HIGH);
  add_finding(f, "乙", "", READY, LOW);
  // The repeated issue and advice must not be stored twice, and leaving out status and priority
  // must not lower what the first call set. The milder second call must not lower it either, and
  // its empty advice is not stored.
  add_finding(f, "甲", "建议一");
  EXPECT_EQ(f.issues, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(f.recommendations, (std::vector<std::string>{"建议一"}));
  EXPECT_EQ(f.status, "暂不能使用");
  EXPECT_EQ(f.priority, "优先处理");
}

TEST(GarbledRatio, CountsSuspiciousAmongNonWhiteSpace) {
  EXPECT_EQ(garbled_ratio(""), 0.0);
  // With nothing but white space there is no character to divide by, and the ratio is defined as
  // 0.
  EXPECT_EQ(garbled_ratio(" \t\x1c\n"), 0.0);
  EXPECT_DOUBLE_EQ(garbled_ratio("\uFFFD正常"), 1.0 / 3);
  // Three of the four characters count: a control character, a private-use one and an unassigned
  // one.
  EXPECT_DOUBLE_EQ(garbled_ratio("\x01\uE000\u0378a"), 0.75);
  EXPECT_EQ(garbled_ratio("\U0002EBF0\u2FFC\u31EF"), 0.0);  // assigned in Unicode 15.1
  // Around the ideographs taken from their lead bytes alone.
  EXPECT_EQ(garbled_ratio("\u4dff\u4e00\u9fff\ua000"), 0.0);
  EXPECT_DOUBLE_EQ(garbled_ratio("\u4e00\uE000\u9fff\u0378"), 0.5);
  EXPECT_DOUBLE_EQ(garbled_ratio("正\xE5\xB8"), 0.5);  // a cut-off ideograph is a replacement
}

// The punctuation, symbol, kana and full-width blocks are looked up by their
// bytes: every character there counts as its category says.
TEST(GarbledRatio, LookedUpBlocksCountAsTheirCategoriesSay) {
  using text::GeneralCategory;
  // Each tried character stands between two good ones. A bad one is then one of three, or 1/3,
  // while a blank drops out of the count and leaves 0 of 2.
  const auto check = [](char32_t first, char32_t last) {
    for (char32_t cp = first; cp <= last; ++cp) {
      const GeneralCategory category = text::general_category(cp);
      const bool blank = text::is_white_space(cp);
      const bool bad = cp == 0xFFFD || (!(cp >= 0x4E00 && cp <= 0x9FFF) &&
                                        (category == GeneralCategory::Cc || category == GeneralCategory::Cn ||
                                         category == GeneralCategory::Co || category == GeneralCategory::Cs));
      const double expected = blank ? 0.0 : bad ? 1.0 / 3 : 0.0;
      ASSERT_DOUBLE_EQ(garbled_ratio("正" + text::to_utf8(cp) + "a"), expected) << std::hex << static_cast<std::uint32_t>(cp);
    }
  };
  // The range starts one character before lead byte E2 begins and ends one after E4 stops, so the
  // changes from one lead byte to the next are covered too. The second range does the same for EF
  // at its lower end.
  check(0x1FFF, 0x5000);
  check(0xEFFF, 0xFFFF);
  EXPECT_DOUBLE_EQ(garbled_ratio("正\xE3\x80"), 0.5);  // cut off, as every other sequence
  EXPECT_DOUBLE_EQ(garbled_ratio("\xEF\xBC"), 1.0);
}

TEST(HasBadName, StemPatternsAndFolders) {
  // Near misses stand beside the hits: four digits alone are a bad name but five are not, ASCII
  // brackets match but full-width ones do not, and a folder must equal a listed name once trimmed,
  // so 其他资料 passes.
  struct Case { const char* path; bool bad; } cases[] = {
      {"/d/新建文档 (3).docx", true},   {"/d/2024.docx", true},
      {"/d/final版.pdf", true},        {"/d/未命名.txt", true},
      {"/d/FINAL 2.docx", true},       {"/d/副本12.xlsx", true},
      {"/d/新建文档（3）.docx", false}, {"/d/20240.docx", false},
      {"/d/员工手册.docx", false},      {"/d/ 其他 /a.docx", true},
      {"/临时/x/员工手册.docx", true},   {"/d/其他资料/a.docx", false},
      {"/d/Temp/a.docx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_bad_name(c.path), c.bad) << c.path;
}

TEST(IsAttachmentOrTemplate, SearchesTheNfkcStem) {
  EXPECT_TRUE(is_attachment_or_template("/d/报价模版.xlsx"));
  EXPECT_TRUE(is_attachment_or_template("/d/合同附件三.docx"));
  // The word is split between folder and file name here, so a search over the whole path is not
  // what is wanted either way: only the stem counts.
  EXPECT_FALSE(is_attachment_or_template("/d/附/件.docx"));
}

TEST(AgeInYears, CountsWholeDays) {
  // A year is 365.25 days: 1095 days are 2.998 years and 1096 are 3.001, while 1826 are 4.999 and
  // 1827 are 5.002. The negative count is a file dated in the future.
  struct Case { std::int64_t days; const char* issue; } cases[] = {
      {1095, ""}, {1096, "超过3年未更新"}, {1826, "超过3年未更新"}, {1827, "超过5年未更新"}, {-30, ""},
  };
  for (const auto& c : cases) {
    const Findings f = initial_findings(item("/d/报告.txt", direct("正文"), days_before_now(c.days)), now);
    const bool has = !std::string(c.issue).empty();
    EXPECT_EQ(std::count(f.issues.begin(), f.issues.end(), c.issue), has ? 1 : 0) << c.days;
    // Counting an empty issue proves little by itself, so the three-year issue is looked for by
    // name as well.
    if (!has) {
      EXPECT_EQ(std::count(f.issues.begin(), f.issues.end(), "超过3年未更新"), 0) << c.days;
    }
  }
  // A time after now gives age 0, not a negative age.
  EXPECT_EQ(age_in_years("2030-01-01T00:00:00+08:00", now), 0.0);
  EXPECT_NEAR(age_in_years("2025-01-01T00:00:00", now), 365 / 365.25, 1e-12);  // no offset: UTC
  EXPECT_THROW(age_in_years("yesterday", now), std::invalid_argument);
}

// One document and the outcome expected of it; issues holds all its issues in order, joined with
// "；".
struct RuleCase {
  const char* name;
  const char* path;
  ParseResult parsed;
  const char* issues;
  const char* status;
  const char* priority;
};

TEST(InitialFindings, RulesInOrder) {
  ParseResult scanned = ParseResult::special("疑似扫描文件，需要先识别文字");
  ParseResult xlsx = direct("x", 300);
  // The header warning is given last but must be reported first and as an issue of its own, with
  // the remaining warnings gathered in the brackets of the second issue.
  xlsx.layout_warnings = {"包含12个计算公式", "正式表头前存在合并标题、说明或空行"};
  ParseResult pptx = direct("x", 300);
  pptx.layout_warnings = {"甲", "乙"};
  // Lengths sit just below a limit: 199 is short for a Word file but enough for a workbook, which
  // is flagged at 49. The garbled texts have ten characters with one or three bad ones, so the
  // limits 0.1 and 0.3 are themselves included. Contact details alone give a mild note, which the
  // sensitive finding replaces once a salary appears.
  const RuleCase cases[] = {
      {"clean", "/d/制度.docx", direct("正文", 500), "", "可直接使用", ""},
      {"unavailable", "/d/a.csv", ParseResult::unavailable("第一版暂不支持读取此类文件"),
       "第一版暂不支持读取此类文件", "暂不能使用", "优先处理"},
      {"unavailable no issue", "/d/a.csv", ParseResult{"暂无法解析"}, "当前无法读取", "暂不能使用", "优先处理"},
      {"damaged", "/d/a.xlsx", ParseResult::special("文件可能损坏或格式异常（BadZipFile）"),
       "文件可能损坏或格式异常（BadZipFile）", "暂不能使用", "优先处理"},
      {"row 4", "/d/a.pdf", ParseResult::special("文件读取异常（PdfReadError）"),
       "文件读取异常（PdfReadError）", "整理后使用", "建议处理"},
      {"scanned", "/d/a.pdf", scanned, "疑似扫描文件，需要先识别文字", "整理后使用", "建议处理"},
      {"empty", "/d/a.txt", direct("", 0), "没有读取到有效内容", "暂不能使用", "优先处理"},
      {"word 199", "/d/a.docx", direct("x", 199), "内容较短", "整理后使用", "后续优化"},
      {"workbook 199", "/d/a.xlsx", direct("x", 199), "", "可直接使用", ""},
      {"workbook 49", "/d/a.xlsx", direct("x", 49), "有效内容过少", "整理后使用", "建议处理"},
      {"workbook layouts", "/d/a.xlsx", xlsx,
       "Excel表头前有标题或说明（正式表头前存在合并标题、说明或空行）；Excel排版较复杂（包含12个计算公式）",
       "整理后使用", "建议处理"},
      {"slides", "/d/a.pptx", pptx, "PPT排版较复杂（甲、乙）", "整理后使用", "建议处理"},
      {"template", "/d/报价模版.docx", direct("x", 500), "附件/模板资料，建议单独管理", "可直接使用", "建议处理"},
      {"contacts", "/d/通讯录.txt", direct("电话 13812345678 邮箱 a@b.cn"), "包含联系方式，建议确认展示范围",
       "可直接使用", "后续优化"},
      {"sensitive", "/d/通讯录.txt", direct("电话 13812345678 月薪8000元"), "可能包含敏感信息",
       "整理后使用", "建议处理"},
      {"garbled 0.1", "/d/a.txt", direct("\uFFFD123456789"), "部分文字可能是乱码", "整理后使用", "建议处理"},
      {"garbled 0.3", "/d/a.txt", direct("\uFFFD\uFFFD\uFFFD1234567"), "内容主要是乱码", "暂不能使用", "优先处理"},
  };
  for (const auto& c : cases) {
    const Findings f = initial_findings(item(c.path, c.parsed), now);
    std::string issues;
    for (const auto& issue : f.issues) issues += (issues.empty() ? "" : "；") + issue;
    EXPECT_EQ(issues, c.issues) << c.name;
    EXPECT_EQ(f.status, c.status) << c.name;
    EXPECT_EQ(f.priority, c.priority) << c.name;
  }
}

TEST(AnalyzeDocuments, WritesFindingsIntoCopies) {
  EXPECT_TRUE(analyze_documents({}, now).empty());
  const auto records = analyze_documents(
      {item("/d/名单.txt", direct("电话13812345678，13912345678，13712345678；本合同金额为￥100"))}, now);
  ASSERT_EQ(records.size(), 1u);
  // Hits are counted per kind, three numbers and one amount, and the total of 4 is their sum.
  EXPECT_EQ(records[0].sensitive_risks, "手机号码（3处）；合同金额（1处）");
  EXPECT_EQ(records[0].sensitive_risk_count, 4);
  EXPECT_EQ(records[0].issues, "可能包含敏感信息");
  EXPECT_EQ(records[0].recommendation, "请确认资料的使用对象和访问范围");
  EXPECT_EQ(records[0].use_status, "整理后使用");
  EXPECT_EQ(records[0].suggested_knowledge_base, "待确认资料");
  EXPECT_EQ(risk_summary({{"个人薪酬数据", 1234}}), "个人薪酬数据（1234处）");
}

// The scan hands the assessment its pool of threads; the records must not
// depend on the order in which the documents are assessed.
TEST(AnalyzeDocuments, GivesTheSameRecordsInWhateverOrderTheDocumentsAreTaken) {
  const std::vector<AnalysisInput> items = {
      item("/d/名单.txt", direct("电话13812345678，13912345678，13712345678；本合同金额为￥100")),
      item("/d/制度.txt", direct("本制度适用于全体员工，规定考勤与报销的办理流程和审批要求。")),
      item("/d/制度（副本）.txt", direct("本制度适用于全体员工，规定考勤与报销的办理流程和审批要求。")),
      item("/d/空.txt", direct(""))};
  const std::vector<FileRecord> in_order = analyze_documents(items, now);
  std::vector<FileRecord> records;
  for (const AnalysisInput& input : items) records.push_back(input.record);
  std::vector<std::size_t> taken;
  // Stands in for the thread pool: it must run the task once for each index below count, and here
  // does so from the last to the first. Testing i before lowering it keeps the unsigned counter
  // from wrapping at zero.
  const auto backwards = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = count; i-- > 0;) {
      taken.push_back(i);
      task(i);
    }
  };
  EXPECT_EQ(analyze_documents(std::move(records), facts_with_file_digests(items), now, backwards), in_order);
  // Shows that the runner passed in was really used and that each document was handed out once.
  EXPECT_EQ(taken, (std::vector<std::size_t>{3, 2, 1, 0}));
  // Both files carry the same text, so they must share whatever group is given.
  EXPECT_EQ(in_order[2].duplicate_group, in_order[1].duplicate_group);
}

}  // namespace
}  // namespace varnel
