/*
 * Checks how issue texts on file records become the report's problem ranking, example lists,
 * conclusion and status cards. Each test builds records with the fixture, sets the few fields it
 * needs, and compares the resulting text or HTML in full. An issue field may hold several texts
 * separated by "；", and rules map these texts to problem labels; the ranking counts records per
 * label, while the example functions pick the part of the text to show. The same issue wording
 * therefore appears as input in several tests and must match what the rules look for.
 */
#include "varnel/report/problems.hpp"

#include <gtest/gtest.h>

#include "report/report_fixture.hpp"

namespace varnel::report {
namespace {

using testing::record;
using testing::scan;
using testing::with_issues;

std::vector<FileRecord> copies(std::size_t n, const FileRecord& r) { return std::vector<FileRecord>(n, r); }

// Joins label and count, as in "扫描文件:8", so that one comparison covers order, wording and number.
std::vector<std::string> labels(const std::vector<ProblemEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label + ":" + std::to_string(e.count));
  return out;
}

void append(std::vector<FileRecord>& to, std::vector<FileRecord> more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Entries are sorted by falling count, then by label in code point order, and cut to five.
// "可能包含敏感信息" is the exception: when it occurs but ranks lower, it takes the fifth place.
TEST(TopProblems, RankingTiesAndTheSensitivePromotion) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> issues;  // issue text, records
    std::vector<std::string> expected;
  };
  // An empty issue text and the hint about contact details form no problem at all. In the tie
  // cases "Excel…" comes first because Latin letters precede Chinese characters. In the promotion
  // case the sensitive label has only 3 records but displaces "长期未更新" with 5, while the first four
  // places stay as ranked.
  const Case cases[] = {
      {"nothing", {{"", 3}, {"包含联系方式，建议确认展示范围", 1}}, {}},
      {"ties by code point",
       {{"内容较短", 2}, {"Excel表头前有标题或说明（第1行）", 2}, {"超过3年未更新", 2}},
       {"Excel表头前有标题或说明:2", "内容为空或过少:2", "长期未更新:2"}},
      {"all eleven tied: the first five labels by code point",
       {{"完全重复资料（不建议重复入库）", 1}, {"疑似扫描文件，需要先识别文字", 1}, {"有效内容过少", 1},
        {"文件已加密，需要提供可读取版本", 1}, {"可能包含敏感信息", 1}, {"超过5年未更新", 1},
        {"文件名称或归档位置不清楚", 1}, {"附件/模板资料，建议单独管理", 1}, {"Excel表头前有标题或说明（第2行）", 1},
        {"PPT排版较复杂（3页）", 1}, {"部分文字可能是乱码", 1}},
       {"Excel表头前有标题或说明:1", "内容为空或过少:1", "可能包含敏感信息:1", "命名或归档不清楚:1",
        "复杂表格或演示文稿:1"}},
      {"sensitive ranked seventh takes fifth place",
       {{"完全重复资料（不建议重复入库）", 9}, {"疑似扫描文件，需要先识别文字", 8}, {"有效内容过少", 7},
        {"文件已加密，需要提供可读取版本", 6}, {"超过5年未更新", 5}, {"文件名称或归档位置不清楚", 4},
        {"可能包含敏感信息", 3}},
       {"重复或多个版本:9", "扫描文件:8", "内容为空或过少:7", "无法正常读取:6", "可能包含敏感信息:3"}},
      {"more than five without sensitive",
       {{"乱码", 1}, {"内容主要是乱码", 1}, {"PPT排版较复杂（3页）", 2}, {"附件/模板资料，建议单独管理", 3},
        {"疑似存在多个版本", 4}, {"超过3年未更新", 5}, {"第一版暂不支持读取此类文件", 6}},
       {"无法正常读取:6", "长期未更新:5", "重复或多个版本:4", "附件或模板需单独管理:3", "复杂表格或演示文稿:2"}},
  };
  for (const auto& c : cases) {
    std::vector<FileRecord> records;
    // Each pair becomes n records with one issue text, so the expected count of a label is the sum
    // over the texts that map to it.
    for (const auto& [issue, n] : c.issues) append(records, copies(n, with_issues(record("x"), issue)));
    EXPECT_EQ(labels(top_problems(scan(records))), c.expected) << c.name;
  }
}

TEST(TopProblems, OneRecordCountsOncePerRule) {
  // The first two texts belong to the same label, yet the record counts once there. The third text
  // counts it again under another label, so the counts of different labels may add up to more than
  // the number of records.
  const auto both = with_issues(record("a"), "完全重复资料（不建议重复入库）；发现完全相同的资料（建议保留本文件）；超过5年未更新");
  const auto entries = top_problems(scan({both}));
  EXPECT_EQ(labels(entries), (std::vector<std::string>{"重复或多个版本:1", "长期未更新:1"}));
  EXPECT_EQ(entries[1].recommendation, problem_recommendation("长期未更新"));
  // An unknown label yields empty results rather than an error.
  EXPECT_TRUE(problem_markers("没有这个问题").empty());
  EXPECT_TRUE(affected_records(scan({both}), "没有这个问题").empty());
}

TEST(ExampleDetail, ByLabel) {
  auto dup = with_issues(record("a"), "完全重复资料（不建议重复入库）；超过5年未更新");
  // Both groups are set, but the expected detail names only "重复组1": the duplicate group goes
  // before the version group.
  dup.duplicate_group = "重复组1";
  dup.version_group = "版本组2";
  auto version = with_issues(record("b"), "疑似存在多个版本");
  version.version_group = "版本组2";
  auto encrypted = with_issues(record("c.pdf", "PDF", UNAVAILABLE, NOT_READY), "文件已加密，需要提供可读取版本；超过3年未更新");
  // For the unreadable label the detail must show this reason alone, without the text about the
  // file's age that stands in the same issue field.
  encrypted.parse_issue = "文件已加密，需要提供可读取版本";
  auto sensitive = with_issues(record("d"), "可能包含敏感信息");
  // Same issue text with and without recorded risks: the counted categories are shown when
  // present, otherwise a general sentence.
  auto sensitive_counted = sensitive;
  sensitive_counted.sensitive_risks = "身份证号（2处）；手机号（1处）";
  const auto layout = with_issues(record("e"), "内容较短；Excel排版较复杂（合并单元格）；PPT排版较复杂（图片）");

  // The detail normally keeps only the texts that belong to the label, so "内容较短" is missing for
  // the layout label. "layout" has no text for "扫描文件", and then the whole issue field is shown.
  // For duplicates the whole field is shown as well, followed by the group.
  const std::tuple<FileRecord, std::string, std::string> cases[] = {
      {dup, "重复或多个版本", "完全重复资料（不建议重复入库）；超过5年未更新；所属重复组1"},
      {dup, "长期未更新", "超过5年未更新"},
      {version, "重复或多个版本", "疑似存在多个版本；所属版本组2"},
      {encrypted, "无法正常读取", "文件已加密，需要提供可读取版本"},
      {encrypted, "长期未更新", "超过3年未更新"},
      {sensitive, "可能包含敏感信息", "检测到敏感信息特征"},
      {sensitive_counted, "可能包含敏感信息", "身份证号（2处）；手机号（1处）"},
      {layout, "复杂表格或演示文稿", "Excel排版较复杂（合并单元格）；PPT排版较复杂（图片）"},
      {layout, "扫描文件", "内容较短；Excel排版较复杂（合并单元格）；PPT排版较复杂（图片）"},
  };
  for (const auto& [r, label, expected] : cases) EXPECT_EQ(example_detail(r, label), expected) << label;
}

TEST(ProblemExamples, FourItemsThenTheRestWithSpacesAndEscaping) {
  std::vector<FileRecord> records;
  for (int i = 1; i <= 6; ++i) records.push_back(with_issues(record("d/" + std::to_string(i) + ".docx"), "内容较短"));
  // Holds all five characters that need escaping plus spaces, which must survive unchanged.
  records[0].relative_path = "R&D/<草稿> \"1\" '.docx";
  // Four examples are shown unless a limit is passed, so six records leave 6 - 4 = 2 for the
  // closing line.
  const std::string html = problem_examples(scan(records), "内容为空或过少");
  EXPECT_EQ(html,
            "<ul class=\"example-list\">"
            "<li><strong>R&amp;D/&lt;草稿&gt; &quot;1&quot; &#x27;.docx</strong><span>内容较短</span></li>"
            "<li><strong>d/2.docx</strong><span>内容较短</span></li>"
            "<li><strong>d/3.docx</strong><span>内容较短</span></li>"
            "<li><strong>d/4.docx</strong><span>内容较短</span></li>"
            "<li class=\"more\">另有 2 份，请在《文档整改清单》中查看</li></ul>");
  // With a limit of 6 nothing is left over, and the closing line must disappear instead of
  // reporting 0.
  EXPECT_EQ(problem_examples(scan(records), "内容为空或过少", 6).find("class=\"more\""), std::string::npos);
}

TEST(Conclusion, EmptyScanAndAFullOne) {
  // With no records each share is 0%, so the total must not be used as a divisor unchecked, and
  // the lists are replaced by fixed phrases.
  const std::vector<std::string> empty{
      "本次共检查0份资料，总数据量0 B。",
      "从读取情况看：0份可直接解析，0份需特殊处理，0份疑似重复，0份暂时无法解析。",
      "从入库情况看：0份（0%）未发现明显阻碍；0份（0%）需要先整理；0份（0%）不建议现在进入知识库。",
      "其中最需要处理的问题是：未发现集中问题。",
      "建议规划知识库：暂未形成明确建议。",
  };
  EXPECT_EQ(conclusion_paragraphs(scan({})), empty);

  // Ten records in all. By reading: 5 + 1 + 1 = 7 direct, 2 special, 1 unavailable. By use: 1
  // ready, 5 + 1 = 6 to be tidied, 2 + 1 = 3 blocked, which gives 10%, 60% and 30%.
  std::vector<FileRecord> records = copies(5, with_issues(record("a", "Word", DIRECT, NEEDS_WORK), "超过3年未更新"));
  append(records, copies(2, with_issues(record("b", "PDF", SPECIAL, NOT_READY), "疑似扫描文件，需要先识别文字")));
  append(records, copies(1, with_issues(record("c", "Word", UNAVAILABLE, NOT_READY), "文件可能损坏或格式异常（BadZip）")));
  append(records, copies(1, with_issues(record("d", "Word", DIRECT, NEEDS_WORK), "内容较短")));
  records.push_back(record("e"));
  // The group alone makes this record a suspected duplicate in the conclusion; it has no issue
  // text.
  records.back().duplicate_group = "重复组1";
  records.back().size_bytes = 2048;
  ScanResult result = scan(records);
  // The pending plan sits between the other two to show that it is skipped, not merely cut from
  // the end.
  result.knowledge_base_plans = {{"制度流程", "", 3, "", ""}, {std::string(PENDING), "", 1, "", ""},
                                 {"产品资料", "", 2, "", ""}};
  const auto paragraphs = conclusion_paragraphs(result);
  EXPECT_EQ(paragraphs[0], "本次共检查10份资料，总数据量2.0 KB。");
  EXPECT_EQ(paragraphs[1], "从读取情况看：7份可直接解析，2份需特殊处理，1份疑似重复，1份暂时无法解析。");
  EXPECT_EQ(paragraphs[2], "从入库情况看：1份（10%）未发现明显阻碍；6份（60%）需要先整理；3份（30%）不建议现在进入知识库。");
  // Three problems are named, and the issue of record "c" is left out although it too has one
  // record.
  EXPECT_EQ(paragraphs[3], "其中最需要处理的问题是：长期未更新（5份）、扫描文件（2份）、内容为空或过少（1份）。");
  EXPECT_EQ(paragraphs[4], "建议规划知识库：制度流程、产品资料。");
  // The limit counts bytes, not characters: 21 for the tags, 15 for "本次共检查", 1 for the digit and 3
  // for "份" make 40, so the cut falls between two characters.
  EXPECT_EQ(conclusion_html(scan({with_issues(record("<a>"), "")})).substr(0, 40),
            std::string("<div class=\"lead\"><p>本次共检查1份资料，总数据").substr(0, 40));
}

TEST(StatusExamples, DetailSuffixAndSensitiveBracket) {
  auto blocked = with_issues(record("<x>.pdf", "PDF", DIRECT, NOT_READY), "完全重复资料（不建议重复入库）；可能包含敏感信息");
  blocked.sensitive_risks = "银行卡号（1处）";
  auto contact_only = with_issues(record("c.docx", "Word", DIRECT, NEEDS_WORK), "包含联系方式，建议确认展示范围");
  // Risks are recorded here too, but the issue text does not contain "可能包含敏感信息", so no bracket is
  // added to the detail.
  contact_only.sensitive_risks = "手机号（3处）";
  auto note_only = record("n.bin", "其他", UNAVAILABLE, NOT_READY);
  // With no issue text the scan note is used, and with neither, as in "bare", the phrase "需要人工确认".
  note_only.scan_note = "无扩展名文件";
  const auto bare = record("z", "Word", DIRECT, NOT_READY);

  EXPECT_EQ(status_example_detail(blocked), "完全重复资料（不建议重复入库）；可能包含敏感信息（银行卡号（1处））");
  EXPECT_EQ(status_example_detail(contact_only), "包含联系方式，建议确认展示范围");
  EXPECT_EQ(status_example_detail(note_only), "无扩展名文件");
  EXPECT_EQ(status_example_detail(bare), "需要人工确认");

  // Four of the five records are blocked. Three are listed, so one is left for the closing line;
  // "bare" is in twice to get there.
  const ScanResult result = scan({blocked, contact_only, note_only, bare, bare});
  EXPECT_EQ(status_examples(result, NOT_READY),
            "<ul class=\"status-example-list\">"
            "<li><strong>&lt;x&gt;.pdf</strong><span>完全重复资料（不建议重复入库）；可能包含敏感信息（银行卡号（1处））"
            "，当前不建议入库。</span></li>"
            "<li><strong>n.bin</strong><span>无扩展名文件，当前不建议入库。</span></li>"
            "<li><strong>z</strong><span>需要人工确认，当前不建议入库。</span></li>"
            "<li class=\"more\">另有 1 份，请在《文档整改清单》中查看</li></ul>");
  EXPECT_EQ(status_examples(result, NEEDS_WORK),
            "<ul class=\"status-example-list\"><li><strong>c.docx</strong>"
            "<span>包含联系方式，建议确认展示范围，需整理后再入库。</span></li></ul>");
  // No record has this status, and the result is an empty string, not a list without items.
  EXPECT_EQ(status_examples(result, READY), "");
}

TEST(UseStatusStandards, CardsWithExamplesOnlyWhereRecordsExist) {
  // Two records make each one 50%. The card for ready files has a record but no example list, and
  // the middle card has neither records nor a list.
  const ScanResult result = scan({record("a"), record("b", "Word", DIRECT, NOT_READY)});
  EXPECT_EQ(use_status_standards(result),
            "<div class=\"standards\">"
            "<article class=\"standard-card ready\"><div><h3>可直接使用</h3><strong>1份 · 50%</strong></div>"
            "<p>正文可读取，且未发现明显的格式、内容或版本问题。正式上线前仍需业务负责人确认。</p></article>"
            "<article class=\"standard-card work\"><div><h3>整理后使用</h3><strong>0份 · 0%</strong></div>"
            "<p>资料仍有利用价值，但存在可以修复的问题，需要先完成整理。</p></article>"
            "<article class=\"standard-card blocked\"><div><h3>暂不能使用</h3><strong>1份 · 50%</strong></div>"
            "<p>当前无法可靠读取，或者属于不应重复入库的文件，需要处理后重新体检。</p>"
            "<ul class=\"status-example-list\"><li><strong>b</strong><span>需要人工确认，当前不建议入库。</span></li></ul>"
            "</article></div>");
}

TEST(KnowledgeBaseCards, PendingClassEscapingAndEmptyState) {
  ScanResult result = scan({});
  EXPECT_EQ(knowledge_base_cards(result), "<p class=\"empty\">暂无足够资料形成候选知识库建议。</p>");
  // The count 1234 shows the thousands separator, and only the plan named PENDING gets the extra
  // "pending" class. The second plan puts a character to be escaped into each of its four text
  // fields.
  result.knowledge_base_plans = {{std::string(PENDING), "说明", 1234, "现状", "问题"},
                                 {"R&D资料", "<说明>", 2, "A\"B", "C'D"}};
  EXPECT_EQ(knowledge_base_cards(result),
            "<article class=\"kb-card pending\"><div class=\"kb-head\"><h3>待确认资料</h3><strong>1,234份</strong></div>"
            "<p>说明</p><dl><div><dt>当前情况</dt><dd>现状</dd></div><div><dt>主要问题</dt><dd>问题</dd></div></dl></article>"
            "<article class=\"kb-card\"><div class=\"kb-head\"><h3>R&amp;D资料</h3><strong>2份</strong></div>"
            "<p>&lt;说明&gt;</p><dl><div><dt>当前情况</dt><dd>A&quot;B</dd></div><div><dt>主要问题</dt>"
            "<dd>C&#x27;D</dd></div></dl></article>");
}

}  // namespace
}  // namespace varnel::report
