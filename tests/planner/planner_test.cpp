/*
 * Checks how the planner turns analyzed documents into knowledge base plans, and how it words a
 * group's situation and main issue. Letter strings such as "AAB-" expand into documents whose
 * folders fix their theme, and a parallel list of assessed records goes with them into
 * plan_knowledge_bases. The expected values use the same letters, translated back into knowledge
 * base names. The threshold and tie rules of situation and extract_main_issue are tested directly
 * on bare records that hold only a status or only an issue text.
 */
#include "varnel/planner/planner.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "varnel/platform/paths.hpp"

namespace varnel {
namespace {

// Each letter stands for a theme: a first-level folder under the generic
// scanned folder 公司资料 whose name makes that category the clear choice.
// '-' is a document directly in the scanned folder, which stays pending.
const std::map<char, std::pair<std::string, std::string>> kThemes = {
    {'A', {"人事", "员工办事知识库"}},       {'B', {"销售", "销售与客户服务知识库"}},
    {'C', {"产品", "产品与解决方案知识库"}}, {'D', {"生产", "生产与操作规范知识库"}},
    {'E', {"合同", "合同与法务知识库"}},     {'F', {"财务", "财务与经营知识库"}},
    {'G', {"股票", "财经与金融知识库"}},     {'H', {"运维", "IT系统与运维知识库"}},
    {'-', {"", std::string(PENDING)}},
};

// For '-' this gives PENDING, so the pending group can be compared like a named knowledge base.
std::string name_of(char theme) { return kThemes.at(theme).second; }

AnalysisInput document(const std::string& scanned, const std::string& relative) {
  AnalysisInput item;
  item.path = platform::path_from_text(scanned + "/" + relative);
  item.record.relative_path = relative;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a file directly in the scanned
  // folder keeps its whole name.
  item.record.file_name = relative.substr(relative.rfind('/') + 1);
  item.parsed.status = std::string(DIRECT);
  return item;
}

// One document per letter of `themes`, in that order.
std::vector<AnalysisInput> documents(const std::string& themes) {
  std::vector<AnalysisInput> items;
  // The position goes into the file name, which keeps names unique and lets a test address a
  // document by its index in the letters. A letter missing from kThemes throws out of at().
  for (std::size_t i = 0; i < themes.size(); ++i) {
    const auto& folder = kThemes.at(themes[i]).first;
    const auto file = "文" + std::to_string(i) + ".txt";
    items.push_back(document("/data/公司资料", folder.empty() ? file : folder + "/" + file));
  }
  return items;
}

// Gives one record per item in the same order, since the planner takes both lists side by side.
// All are READY and carry no issue; tests that need something else change single records
// afterwards.
std::vector<FileRecord> assessed(const std::vector<AnalysisInput>& items) {
  std::vector<FileRecord> records;
  for (const auto& item : items) {
    auto record = item.record;
    record.use_status = std::string(READY);
    records.push_back(record);
  }
  return records;
}

// The parentheses matter: with braces, the count would be taken as a first character instead of a
// length.
std::string repeat(char theme, int n) { return std::string(static_cast<std::size_t>(n), theme); }

using Counts = std::vector<std::pair<std::string, std::int64_t>>;

// Keeps the order of the plans, so comparing the result checks the ranking as well as the numbers.
Counts plan_counts(const std::vector<KnowledgeBasePlan>& plans) {
  Counts out;
  for (const auto& plan : plans) out.emplace_back(plan.name, plan.document_count);
  return out;
}

Counts expected_counts(const std::vector<std::pair<char, std::int64_t>>& themes) {
  Counts out;
  for (const auto& [theme, count] : themes) out.emplace_back(name_of(theme), count);
  return out;
}

// Folding needs at least 10 documents with a theme and one dominant theme: 8 of 10 is enough, 9 of
// 12 is not. Then only themes within the tiny limit fold. With 67 documents, two themes of 2 join
// the 54 and make 58; with 66, a theme of 2 stays separate.
TEST(PlanKnowledgeBases, ConsolidatesSelectsAndOrdersThemes) {
  struct Case {
    std::string label, themes;
    std::vector<std::pair<char, std::int64_t>> plans;
  };
  const std::vector<Case> cases = {
      {"fewer than 10: no folding", repeat('A', 8) + "B", {{'A', 8}, {'B', 1}}},
      {"10 with 8/1/1: folds", repeat('A', 8) + "BC", {{'A', 10}}},
      {"20 with 16/2/2: above the tiny limit", repeat('A', 16) + "BBCC",
       {{'A', 16}, {'B', 2}, {'C', 2}}},
      {"100 with 80/3/3/14: B and C fold, D stays",
       repeat('A', 80) + repeat('B', 3) + repeat('C', 3) + repeat('D', 14), {{'A', 86}, {'D', 14}}},
      {"66 with 53/2/11: tiny limit still 1", repeat('A', 53) + "BB" + repeat('D', 11),
       {{'A', 53}, {'D', 11}, {'B', 2}}},
      {"67 with 54/2/2/9: tiny limit 2", repeat('A', 54) + "BBCC" + repeat('D', 9),
       {{'A', 58}, {'D', 9}}},
      {"12 with 9/3: 75 % is not dominant", repeat('A', 9) + "BBB", {{'A', 9}, {'B', 3}}},
      {"dominant found by count, not by first document", "B" + repeat('A', 8) + "C",
       {{'A', 10}}},
      {"pending documents do not count towards the total", repeat('A', 8) + "BC---",
       {{'A', 10}, {'-', 3}}},
      {"pending largest comes first; 9 suggestions do not fold", repeat('A', 8) + "B" + repeat('-', 20),
       {{'-', 20}, {'A', 8}, {'B', 1}}},
      // First appearances B G A E C F D; counts 5 5 4 4 3 3 3. G and E come
      // before F, so F's documents become pending, which then ranks by count.
      {"at most six knowledge bases", "BGAECFD" + repeat('B', 4) + "GG" + repeat('A', 4) + "EE" +
                                          "CCC" + "FF" + "DDD",
       {{'B', 5}, {'A', 5}, {'C', 4}, {'D', 4}, {'G', 3}, {'E', 3}, {'-', 3}}},
      {"equal counts in order of first documents", "BAAB-", {{'B', 2}, {'A', 2}, {'-', 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto items = documents(c.themes);
    const auto result = plan_knowledge_bases(items, assessed(items));
    EXPECT_EQ(plan_counts(result.plans), expected_counts(c.plans));
  }
}

TEST(PlanKnowledgeBases, WritesEachDocumentsFinalAssignmentAndNothingElse) {
  // B and C fold into A; with them the pending document keeps its place.
  const auto items = documents(repeat('A', 4) + "B-" + repeat('A', 4) + "C");
  // The letters give A at 0 to 3 and 6 to 9, B at 4, pending at 5 and C at 10. That is 8 of 10
  // themed documents, just enough to fold B and C.
  auto records = assessed(items);
  // Put on the folded B document, to show that moving a document to another knowledge base leaves
  // its issues as they were.
  records[4].issues = "超过3年未更新";
  const auto result = plan_knowledge_bases(items, records);
  ASSERT_EQ(result.records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Starting from the input record makes the comparison cover every field that equality looks
    // at, so a change beyond the assignment fails too.
    auto expected = records[i];
    expected.suggested_knowledge_base = i == 5 ? std::string(PENDING) : name_of('A');
    EXPECT_EQ(result.records[i], expected) << i;
  }
}

// F's documents are at 5, 22 and 23. G and E also have 3 each but start at 1 and 3, so F loses the
// last of the six places; D starts later than F but has 4.
TEST(PlanKnowledgeBases, SelectionDropsTheLatestOfTiedThemesToPending) {
  const auto items = documents("BGAECFD" + repeat('B', 4) + "GG" + repeat('A', 4) + "EE" + "CCC" +
                               "FF" + "DDD");
  const auto result = plan_knowledge_bases(items, assessed(items));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].record.relative_path.starts_with("财务/")) {
      EXPECT_EQ(result.records[i].suggested_knowledge_base, PENDING) << i;
    }
  }
}

// A holds documents 0, 1 and 3, pending holds 2, 4 and 5. One of A's three is not ready, which
// calls for priority work, and its scan issue occurs twice against one age issue. Both groups have
// 3 documents, so A comes first by its first document.
TEST(PlanKnowledgeBases, BuildsEachPlanFromItsGroup) {
  const auto items = documents("AA-A--");
  auto records = assessed(items);
  records[0].use_status = std::string(NOT_READY);
  records[0].issues = "疑似扫描文件，需要先识别文字";
  records[1].issues = "超过3年未更新；疑似扫描文件，需要先识别文字";
  records[2].use_status = std::string(NOT_READY);  // pending: never judged
  records[2].issues = "完全重复资料（不建议重复入库）";
  const auto result = plan_knowledge_bases(items, records);
  const std::vector<KnowledgeBasePlan> expected = {
      {"员工办事知识库", "人事、行政、考勤、福利和员工日常办事资料", 3, "需要优先整理",
       "扫描文件需要先识别文字（2份）"},
      {"待确认资料", "暂时无法明确归类，需要结合实际用途人工确认", 3, "需要人工确认",
       "需要清理重复资料（1份）"},
  };
  EXPECT_EQ(result.plans, expected);
}

TEST(PlanKnowledgeBases, SpecialisedThemesTakeTheirOwnDescription) {
  // The second name says nothing about dealers and lies directly in the scanned folder, yet it has
  // to land in the same knowledge base, hence the count of 2.
  std::vector<AnalysisInput> items = {document("/d/经销商服务资料", "政策/2024返利政策.pdf"),
                                      document("/d/经销商服务资料", "说明.pdf")};
  const auto result = plan_knowledge_bases(items, assessed(items));
  ASSERT_EQ(result.plans.size(), 1u);
  EXPECT_EQ(result.plans[0].name, "经销商与客户服务知识库");
  EXPECT_EQ(result.plans[0].description, "经销商政策、渠道业务、客户服务、常见问题和售后案例");
  EXPECT_EQ(result.plans[0].document_count, 2);
  EXPECT_EQ(result.plans[0].main_issue, "未发现集中问题");
}

TEST(PlanKnowledgeBases, NoDocumentsGiveNoPlans) {
  const auto result = plan_knowledge_bases({}, {});
  EXPECT_TRUE(result.records.empty());
  EXPECT_TRUE(result.plans.empty());
}

// Two items meet one record. The exception is caught by hand because its text is checked along
// with its type.
TEST(PlanKnowledgeBases, RejectsMismatchedInputs) {
  const auto items = documents("AB");
  auto records = assessed(items);
  records.pop_back();
  try {
    plan_knowledge_bases(items, records);
    FAIL() << "expected an error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "文档分析结果与规划输入数量不一致");
  }
}

// Three counts of the same type are easy to swap: the parameters run ready, not ready, needs work,
// while the records are added in the reverse order.
std::vector<FileRecord> with_statuses(int ready, int not_ready, int needs_work) {
  std::vector<FileRecord> records;
  auto add = [&](int n, std::string_view status) {
    for (int i = 0; i < n; ++i) {
      FileRecord record;
      record.use_status = std::string(status);
      records.push_back(record);
    }
  };
  add(needs_work, NEEDS_WORK);
  add(not_ready, NOT_READY);
  add(ready, READY);
  return records;
}

// Seven ready of 10 is enough for the best verdict, even with 3 not ready, so the ready share
// decides first. Below that, 3 not ready of 10 calls for priority work and 2 do not. An empty
// group has a verdict of its own.
TEST(Situation, ExactThresholds) {
  struct Case {
    int ready, not_ready, needs_work;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {7, 0, 3, "大部分可以使用"},  {7, 3, 0, "大部分可以使用"}, {6, 3, 1, "需要优先整理"},
      {6, 2, 2, "部分资料需要整理"}, {0, 0, 0, "暂无资料"},       {2, 1, 0, "需要优先整理"},
      {0, 0, 3, "部分资料需要整理"}, {1, 0, 0, "大部分可以使用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ready) + "/" + std::to_string(c.not_ready) + "/" +
                 std::to_string(c.needs_work));
    EXPECT_EQ(situation(with_statuses(c.ready, c.not_ready, c.needs_work)), c.expected);
  }
}

std::vector<FileRecord> with_issues(const std::vector<std::string>& issues) {
  std::vector<FileRecord> records;
  for (const auto& text : issues) {
    FileRecord record;
    record.issues = text;
    records.push_back(record);
  }
  return records;
}

// Each label counts at most once per record, and the highest count wins. In the case with two
// markers of one label, a damaged and encrypted file adds 1, not 2; otherwise it would tie with
// the two five-year findings and win by coming first.
TEST(ExtractMainIssue, CountsEachLabelOncePerRecord) {
  struct Case {
    std::string label;
    std::vector<std::string> issues;
    std::string expected;
  };
  const std::string scanned = "疑似扫描文件，需要先识别文字";
  // On equal counts an earlier record wins. Within one record the order of the label lists
  // decides, not the order in the text: the unclear name is written first there, but the sensitive
  // finding is reported.
  const std::vector<Case> cases = {
      {"nothing counted", {"", "内容较短；部分文字可能是乱码", "发现完全相同的资料（建议保留本文件）"},
       "未发现集中问题"},
      {"12 scanned", std::vector<std::string>(12, scanned), "扫描文件需要先识别文字（12份）"},
      {"encrypted is unreadable", {"文件已加密，需要提供可读取版本"}, "部分资料无法正常读取（1份）"},
      {"each unreadable marker",
       {"文件可能损坏或格式异常（BadZipFile）", "文件无法访问，请检查权限或是否被占用",
        "第一版暂不支持读取此类文件", "旧版Office文件，建议转换为常用格式"},
       "部分资料无法正常读取（4份）"},
      {"copies not to keep only", {"完全重复资料（不建议重复入库）", "发现完全相同的资料（建议保留本文件）"},
       "需要清理重复资料（1份）"},
      {"derived labels come before direct ones in a record",
       {"PPT排版较复杂（3页包含表格、图表或组合对象、1页存在复杂图文混排）；超过3年未更新"},
       "复杂表格或演示文稿需要先整理（1份）"},
      {"a layout finding and an age finding count once each",
       {"PPT排版较复杂（1页存在复杂图文混排）；超过3年未更新", "超过3年未更新"},
       "部分资料需要确认是否仍在使用（2份）"},
      {"two markers of one derived label count once",
       {"文件可能损坏或格式异常（BadZipFile）；文件已加密，需要提供可读取版本", "超过5年未更新",
        "超过5年未更新"},
       "部分资料需要确认是否仍然有效（2份）"},
      {"excel header is its own label",
       {"Excel表头前有标题或说明（正式表头前存在合并标题、说明或空行）"}, "部分Excel需要规范表头（1份）"},
      {"excel layout", {"Excel排版较复杂（包含12个计算公式）"}, "复杂表格或演示文稿需要先整理（1份）"},
      {"ties go to the label counted first", {"超过5年未更新", scanned, "疑似存在多个版本"},
       "部分资料需要确认是否仍然有效（1份）"},
      {"within a record, list order breaks ties",
       {"文件名称或归档位置不清楚；可能包含敏感信息；附件/模板资料，建议单独管理"},
       "需要确认使用范围（1份）"},
      {"five-year finding is not a three-year one", {"超过5年未更新"}, "部分资料需要确认是否仍然有效（1份）"},
      {"remaining labels",
       {"没有读取到有效内容", "有效内容过少", "有效内容过少；文件名称或归档位置不清楚", "有效内容过少"},
       "部分资料内容过少（3份）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(extract_main_issue(with_issues(c.issues)), c.expected);
  }
}

}  // namespace
}  // namespace varnel
