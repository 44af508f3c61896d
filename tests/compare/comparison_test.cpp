/*
 * Checks how two scan results are matched and compared, and how the outcome appears as lists,
 * totals, JSON and an HTML page. Records are built in memory by small helpers, so no document is
 * read from disk. Documents are paired by path first and then, for those left over, by content
 * digest; the change in grade and issues decides which list a pair lands in. The totals, the
 * one-line texts and the page are all derived from the resulting Comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "varnel/compare/comparison.hpp"
#include "varnel/compare/comparison_json.hpp"
#include "varnel/compare/progress_page.hpp"

namespace varnel::compare {
namespace {

// Several issues or risks go into one string separated by "；", the form the comparison splits
// again. The digest and native path are not set here; tests that need them add them afterwards.
FileRecord doc(std::string path, std::string use_status, std::string issues = "", std::string risks = "") {
  FileRecord r;
  r.relative_path = std::move(path);
  r.use_status = std::move(use_status);
  r.issues = std::move(issues);
  r.sensitive_risks = std::move(risks);
  return r;
}

// Groups and knowledge base plans are left for the test to fill in where totals depend on them.
ScanResult scan(std::vector<FileRecord> records) {
  ScanResult result;
  result.root = "/资料";
  result.records = std::move(records);
  return result;
}

// The records of `result` given the digests of `tags` by path: equal tags, equal bytes.
ScanResult with_digests(ScanResult result, const std::vector<std::pair<std::string, std::string>>& tags) {
  // A tag whose path matches no record is passed over silently, so a misspelt path in a test shows
  // up as a missing match later on.
  for (const auto& [path, tag] : tags)
    for (FileRecord& record : result.records)
      if (record.relative_path == path) {
        platform::Digest digest;
        // std::copy does not check the size of its target, so a tag must be no longer than the
        // digest's byte array.
        std::copy(tag.begin(), tag.end(), digest.bytes.begin());
        record.content_digest = digest;
      }
  return result;
}

// The earlier scan as a later check-up reads it back.
Comparison compare_results(const ScanResult& before, const ScanResult& after) {
  // The qualified name picks the function declared directly in varnel::compare over this helper of
  // the same name.
  return varnel::compare::compare_results(previous_of(before), after);
}

// Keeps the order of the list, so comparing the returned vector checks order as well as
// membership.
std::vector<std::string> paths(const Comparison& c, ListKind kind) {
  std::vector<std::string> out;
  for (const auto& change : c.list(kind)) out.push_back(change.path);
  return out;
}

// The grades from best to worst, spelled exactly as scan records carry them.
constexpr auto R = "可直接使用";
constexpr auto W = "整理后使用";
constexpr auto B = "暂不能使用";

// One document seen twice: the list it lands in (none when nothing of note changed).
TEST(Comparison, PutsEachMatchedDocumentInOneList) {
  // The cases show the precedence. A change of grade decides first, so blocked → needs work is an
  // improvement despite a new issue. At an equal grade, blocked stays in its own list whatever its
  // issues, and elsewhere a new issue outweighs a fixed one.
  const struct {
    const char* name;
    FileRecord before, after;
    // Empty means that no list may hold the document and that it is counted as unchanged.
    std::optional<ListKind> list;
  } cases[] = {
      {"needs work → ready", doc("a", W, "内容较短"), doc("a", R), ListKind::newly_usable},
      {"blocked → ready", doc("a", B, "文件已加密，需要提供可读取版本"), doc("a", R), ListKind::newly_usable},
      {"blocked → needs work", doc("a", B, "文件已加密，需要提供可读取版本"), doc("a", W, "内容较短"), ListKind::improved},
      {"needs work, one of two issues fixed", doc("a", W, "内容较短；超过3年未更新"), doc("a", W, "内容较短"),
       ListKind::improved},
      {"blocked both times", doc("a", B, "完全重复资料（不建议重复入库）"), doc("a", B, "完全重复资料（不建议重复入库）"),
       ListKind::still_blocked},
      {"blocked both times, other issue", doc("a", B, "文件已加密，需要提供可读取版本"), doc("a", B, "第一版暂不支持读取此类文件"),
       ListKind::still_blocked},
      {"ready → needs work", doc("a", R), doc("a", W, "可能包含敏感信息"), ListKind::worse},
      {"needs work → blocked", doc("a", W, "内容较短"), doc("a", B, "完全重复资料（不建议重复入库）"), ListKind::worse},
      {"needs work, another issue", doc("a", W, "内容较短"), doc("a", W, "内容较短；可能包含敏感信息"),
       ListKind::new_problems},
      {"ready, a note added", doc("a", R), doc("a", R, "包含联系方式，建议确认展示范围"), ListKind::new_problems},
      {"issue swapped at the same grade", doc("a", W, "内容较短"), doc("a", W, "超过3年未更新"), ListKind::new_problems},
      {"unchanged", doc("a", W, "内容较短"), doc("a", W, "内容较短"), std::nullopt},
      {"ready both times", doc("a", R), doc("a", R), std::nullopt},
      {"only taken stock", doc("a", "尚未判断"), doc("a", "尚未判断"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Comparison result = compare_results(scan({c.before}), scan({c.after}));
    // Goes through all the lists, not just the expected one, so a document that appears in two of
    // them fails.
    for (std::size_t i = 0; i < LIST_COUNT; ++i) {
      const auto kind = static_cast<ListKind>(i);
      // An empty optional equals no kind, so the unchanged cases expect zero entries everywhere.
      EXPECT_EQ(result.list(kind).size(), c.list == kind ? 1u : 0u) << list_key(kind);
    }
    EXPECT_EQ(result.unchanged, c.list ? 0 : 1);
  }
}

TEST(Comparison, ComparesIssueByIssue) {
  // The grade stays the same while two issues go, one stays and one arrives. The new one decides
  // the list, and the fixed ones are still recorded in their earlier order.
  const Comparison c = compare_results(scan({doc("a", W, "内容较短；超过3年未更新；可能包含敏感信息")}),
                                       scan({doc("a", W, "超过3年未更新；文件名称或归档位置不清楚")}));
  ASSERT_EQ(c.list(ListKind::new_problems).size(), 1u);
  const DocumentChange& change = c.list(ListKind::new_problems)[0];
  EXPECT_EQ(change.fixed_issues, (std::vector<std::string>{"内容较短", "可能包含敏感信息"}));
  EXPECT_EQ(change.remaining_issues, (std::vector<std::string>{"超过3年未更新"}));
  EXPECT_EQ(change.new_issues, (std::vector<std::string>{"文件名称或归档位置不清楚"}));
}

TEST(Comparison, FindsMovedAndRenamedDocumentsByContent) {
  // Equal tags stand for equal bytes. h1 and h5 turn up under new paths, h2 disappears, and the
  // document tagged h3 keeps its path but is tagged h9 afterwards.
  const ScanResult before =
      with_digests(scan({doc("旧/报价.csv", B, "第一版暂不支持读取此类文件"), doc("手册.docx", W, "内容较短"),
                         doc("删掉的.txt", W, "内容较短"), doc("同名.txt", R), doc("规定.pdf", R)}),
                   {{"旧/报价.csv", "h1"}, {"删掉的.txt", "h2"}, {"手册.docx", "h3"}, {"同名.txt", "h4"}, {"规定.pdf", "h5"}});
  // 手册.docx kept its path although its content changed; 新增.txt holds
  // the bytes of 同名.txt, whose path still exists, so it is new.
  const ScanResult after =
      with_digests(scan({doc("新/报价_2026.csv", B, "第一版暂不支持读取此类文件"), doc("手册.docx", R),
                         doc("新增.txt", W, "有效内容过少"), doc("同名.txt", R), doc("制度/规定.pdf", R)}),
                   {{"新/报价_2026.csv", "h1"}, {"手册.docx", "h9"}, {"新增.txt", "h4"}, {"同名.txt", "h4"},
                    {"制度/规定.pdf", "h5"}});
  const Comparison c = compare_results(before, after);
  // Moved and otherwise unchanged: listed, and no longer counted unchanged.
  ASSERT_EQ(c.list(ListKind::moved).size(), 1u);
  // The spreadsheet moved too but is still blocked, so it is listed under that heading with its
  // previous path, and this list holds just the other document.
  EXPECT_EQ(c.list(ListKind::moved)[0].path, "制度/规定.pdf");
  EXPECT_EQ(c.list(ListKind::moved)[0].previous_path, "规定.pdf");
  ASSERT_EQ(c.list(ListKind::still_blocked).size(), 1u);
  EXPECT_EQ(c.list(ListKind::still_blocked)[0].path, "新/报价_2026.csv");
  EXPECT_EQ(c.list(ListKind::still_blocked)[0].previous_path, "旧/报价.csv");
  EXPECT_EQ(paths(c, ListKind::newly_usable), (std::vector<std::string>{"手册.docx"}));
  EXPECT_EQ(paths(c, ListKind::added), (std::vector<std::string>{"新增.txt"}));
  EXPECT_EQ(paths(c, ListKind::removed), (std::vector<std::string>{"删掉的.txt"}));
  // Counts both moved documents, although one of them is shown in another list, so this figure can
  // exceed the length of the moved list.
  EXPECT_EQ(c.moved, 2);
  // 同名.txt alone: same path, same grade, no issues before or after.
  EXPECT_EQ(c.unchanged, 1);

  // Two copies moved: each previous document is claimed once.
  const Comparison copies =
      compare_results(with_digests(scan({doc("a1", W), doc("a2", W)}), {{"a1", "h"}, {"a2", "h"}}),
                      with_digests(scan({doc("b1", W), doc("b2", W), doc("b3", W)}), {{"b1", "h"}, {"b2", "h"}, {"b3", "h"}}));
  // Three identical files face two earlier ones. The first two take one predecessor each, and b3,
  // with none left to claim, counts as added.
  EXPECT_EQ(copies.moved, 2);
  EXPECT_EQ(paths(copies, ListKind::added), (std::vector<std::string>{"b3"}));
  EXPECT_TRUE(copies.list(ListKind::removed).empty());
}

TEST(Comparison, TotalsThenAndNow) {
  ScanResult before = scan({doc("a", B, "文件已加密，需要提供可读取版本"), doc("b", W, "可能包含敏感信息", "手机号码（3处）；合同金额（1处）"),
                            doc("c", R)});
  before.records[1].duplicate_group = "重复组1";
  before.records[2].duplicate_group = "重复组1";
  // 待确认资料 is a holding place for undecided documents and is left out of the knowledge base count,
  // so these two plans give 1.
  before.knowledge_base_plans = {{"制度流程知识库"}, {"待确认资料"}};
  ScanResult after = scan({doc("a", R), doc("b", W, "可能包含敏感信息", "手机号码（4处）；电子邮箱（2处）"), doc("c", R),
                           doc("d", W, "疑似扫描文件，需要先识别文字")});
  after.records[3].version_group = "版本组1";
  after.knowledge_base_plans = {{"制度流程知识库"}, {"人事知识库"}};
  const Comparison c = compare_results(before, after);
  const Totals& t = c.totals;
  EXPECT_EQ(t.documents, (Figure{"总文档数", 3, 4}));
  EXPECT_EQ(t.ready, (Figure{"可直接使用", 1, 2}));
  EXPECT_EQ(t.needs_work, (Figure{"整理后使用", 1, 2}));
  EXPECT_EQ(t.not_ready, (Figure{"暂不能使用", 1, 0}));
  // Kinds of problem with no hits are included, so the positions used below do not shift with the
  // data.
  EXPECT_EQ(t.problems.size(), 11u);
  EXPECT_EQ(t.problems[1], (Figure{"扫描文件", 0, 1}));
  EXPECT_EQ(t.problems[3], (Figure{"无法正常读取", 1, 0}));
  // Kinds found in the earlier scan come first, followed by those that are new; a kind missing on
  // one side counts as 0 there.
  EXPECT_EQ(t.sensitive, (std::vector<Figure>{{"手机号码", 3, 4}, {"合同金额", 1, 0}, {"电子邮箱", 0, 2}}));
  // Two records share the group name, so they make one group.
  EXPECT_EQ(t.duplicate_groups, (Figure{"重复资料组", 1, 0}));
  EXPECT_EQ(t.version_groups, (Figure{"多版本资料组", 0, 1}));
  EXPECT_EQ(t.knowledge_bases, (Figure{"建议规划知识库", 1, 2}));
  // One of three documents is 33.3%, shown as 33; afterwards two of four give 50.
  EXPECT_EQ(c.ready_percent_before, 33);
  EXPECT_EQ(c.ready_percent_after, 50);
  EXPECT_EQ(comparison_line(c), "与上次相比：暂不能使用 1 → 0 份，可直接使用 33% → 50%");
  EXPECT_EQ(headline(c, "2026年05月01日"), "上次体检 2026年05月01日：暂不能使用 1 份 → 本次 0 份");

  const auto json = comparison_json(c, "2026-05-01T09:30:00+08:00");
  EXPECT_EQ(json["totals"]["not_ready"]["before"], 1);
  EXPECT_EQ(json["lists"]["newly_usable"][0]["path"], "a");
  // An added document has nothing to be compared with, so its issues are all listed as new.
  EXPECT_EQ(json["lists"]["added"][0]["new_issues"][0], "疑似扫描文件，需要先识别文字");
}

// Two files whose names are not UTF-8 show alike ("��.txt") and are
// told apart by their bytes: the untouched one stays, the deleted one is removed.
TEST(Comparison, PairsDocumentsByTheirExactNames) {
  const auto gbk = [](std::string native, std::string status, std::string issues = "") {
    // The shown path is two replacement characters for both files, and the raw bytes are kept in
    // native_path alone. Pairing by the shown path could not tell them apart.
    FileRecord r = doc("\xef\xbf\xbd\xef\xbf\xbd.txt", std::move(status), std::move(issues));
    r.native_path = std::move(native);
    return r;
  };
  const Comparison c = compare_results(scan({gbk("\xb1\xa8.txt", W, "内容较短"), gbk("\xb8\xe6.txt", R)}),
                                scan({gbk("\xb8\xe6.txt", R)}));
  EXPECT_EQ(c.unchanged, 1);
  EXPECT_TRUE(c.list(ListKind::worse).empty());
  ASSERT_EQ(c.list(ListKind::removed).size(), 1u);
  // The earlier grade identifies the removed file: it is the one that needed work, not the ready
  // one that is still there.
  EXPECT_EQ(c.list(ListKind::removed)[0].before_status, W);
}

// Hit counts near the top of the range add up to the ceiling instead of
// overflowing; a negative one counts for nothing.
TEST(Comparison, HitCountsSaturate) {
  // Seven below the largest signed 64-bit value, so adding two of these would overflow.
  const std::string near_top = "手机号码（9223372036854775800处）";
  const Comparison c =
      compare_results(scan({doc("a", W, "", near_top), doc("b", W, "", near_top), doc("c", W, "", "手机号码（-5处）")}),
                      scan({doc("a", W, "", "手机号码（1处）")}));
  ASSERT_EQ(c.totals.sensitive.size(), 1u);
  // The sum stops at INT64_MAX, and the -5 from the third record does not pull it below that.
  EXPECT_EQ(c.totals.sensitive[0], (Figure{"手机号码", INT64_MAX, 1}));
  EXPECT_NE(render_progress_page(c, {"企业", "资料", "2026年05月01日", "2026年06月01日"}).find("9,223,372,036,854,775,807"),
            std::string::npos);
}

TEST(Comparison, EmptyScansCompareWithoutDividingByZero) {
  const Comparison c = compare_results(scan({}), scan({}));
  // With no documents the share of ready ones is given as 0%, since 0 of 0 has no quotient.
  EXPECT_EQ(comparison_line(c), "与上次相比：暂不能使用 0 → 0 份，可直接使用 0% → 0%");
  // When there is nothing to list, the page says so in a sentence.
  EXPECT_NE(render_progress_page(c, {"企业", "资料", "2026年05月01日", "2026年06月01日"})
                .find("两次体检之间，没有资料的结论发生变化。"),
            std::string::npos);
}

TEST(ProgressPage, EscapesDataAndShortensLongLists) {
  std::vector<FileRecord> before, after;
  // Starting at 100 gives every name three digits, so sorting by name and by number agree and the
  // 50th entry is known to be 149.
  for (int i = 0; i < 53; ++i) {
    const std::string name = "文档" + std::to_string(100 + i) + ".txt";
    before.push_back(doc(name, W, "内容较短"));
    after.push_back(doc(name, R));
  }
  // The name contains all five characters that matter in HTML text and attributes: angle brackets,
  // ampersand and both kinds of quote.
  before.push_back(doc("<b>&\"'.txt", B, "文件已加密，需要提供可读取版本"));
  after.push_back(doc("<b>&\"'.txt", B, "文件已加密，需要提供可读取版本"));
  const Comparison c = compare_results(scan(before), scan(after));
  const std::string page = render_progress_page(c, {"<公司>", "资料&", "2026年05月01日", "2026年06月01日"});
  EXPECT_NE(page.find("<title>&lt;公司&gt;整改进展</title>"), std::string::npos);
  EXPECT_NE(page.find("<strong>&lt;b&gt;&amp;&quot;&#x27;.txt</strong>"), std::string::npos);
  // The raw form must be absent as well, in case the name is written in a second place without
  // escaping.
  EXPECT_EQ(page.find("<b>&"), std::string::npos);
  EXPECT_NE(page.find("体检范围：资料&amp;"), std::string::npos);
  EXPECT_NE(page.find("文档149.txt"), std::string::npos);  // the 50th
  EXPECT_EQ(page.find("文档150.txt"), std::string::npos);  // the 51st
  // 53 entries minus the 50 shown leaves 3, while the heading below still gives the full 53.
  EXPECT_NE(page.find("<li class=\"more\">另有 3 份，请在《文档整改清单》中查看</li>"), std::string::npos);
  EXPECT_NE(page.find("<h3>已可直接使用<small>53 份</small></h3>"), std::string::npos);
  EXPECT_NE(page.find("整理后使用 → 可直接使用；已解决：内容较短"), std::string::npos);
  EXPECT_NE(page.find("仍为暂不能使用；仍存在：文件已加密，需要提供可读取版本"), std::string::npos);
  // The page must stand on its own: no scripts, and no web address to load anything from.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
}

TEST(ProgressPage, ListsTheChangesFirstAndTheStillBlockedLast) {
  // One document for each of the eight lists. The later scan has them in another order, so the
  // order of the headings cannot come from the input.
  const ScanResult before = scan({doc("升.txt", W, "内容较短"), doc("好转.txt", B, "文件已加密，需要提供可读取版本"),
                                  doc("卡住.txt", B, "文件已加密，需要提供可读取版本"), doc("变差.txt", R),
                                  doc("新问题.txt", W, "内容较短"), doc("删.txt", R), doc("旧名.txt", R)});
  const ScanResult after = scan({doc("卡住.txt", B, "文件已加密，需要提供可读取版本"), doc("升.txt", R),
                                 doc("好转.txt", W, "内容较短"), doc("变差.txt", W, "内容较短"),
                                 doc("新问题.txt", W, "内容较短；超过3年未更新"), doc("增.txt", R), doc("新名.txt", R)});
  const Comparison c =
      compare_results(with_digests(before, {{"旧名.txt", "h"}}), with_digests(after, {{"新名.txt", "h"}}));
  const std::string page = render_progress_page(c, {"公司", "资料", "2026年05月01日", "2026年06月01日"});
  std::vector<std::string> titles;
  for (std::size_t at = page.find("<h3>"); at != std::string::npos; at = page.find("<h3>", at + 1))
    titles.push_back(page.substr(at + 4, page.find("<small>", at) - at - 4));
  EXPECT_EQ(titles, (std::vector<std::string>{"已可直接使用", "有所改善", "情况变差", "出现新问题", "新增资料", "已移除资料",
                                              "已移动或改名", "仍暂不能使用"}));
  EXPECT_NE(page.find("<strong>新名.txt</strong><span>仍为可直接使用；由“旧名.txt”移动或改名而来</span>"),
            std::string::npos);
  EXPECT_EQ(comparison_json(c, "")["lists"]["moved_or_renamed"][0]["previous_path"], "旧名.txt");
}

TEST(ProgressPage, DateOfScanTime) {
  // The time and offset are dropped without converting between zones. Text that does not begin
  // with a date in full four-two-two digit form comes back unchanged, as the next lines show.
  EXPECT_EQ(date_of_scan_time("2026-05-01T09:30:00+08:00"), "2026年05月01日");
  EXPECT_EQ(date_of_scan_time("昨天"), "昨天");
  EXPECT_EQ(date_of_scan_time("2026-5-1"), "2026-5-1");
  EXPECT_EQ(date_of_scan_time(""), "");
}

}  // namespace
}  // namespace varnel::compare
