#include "varnel/planner/scoring.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "varnel/planner/categories.hpp"
#include "varnel/planner/keyword_matcher.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

// A document at `relative` (slash-separated) below the scanned folder
// `scanned` (an absolute POSIX path), with `text` as its extracted text.
AnalysisInput document(const std::string& scanned, const std::string& relative,
                       const std::string& text = "") {
  AnalysisInput item;
  item.path = platform::path_from_text(scanned == "/" ? "/" + relative : scanned + "/" + relative);
  item.record.relative_path = relative;
  item.record.file_name = relative.substr(relative.rfind('/') + 1);
  item.parsed.status = std::string(DIRECT);
  item.parsed.text = text;
  item.parsed.content_length = static_cast<std::int64_t>(text::code_point_count(text));
  return item;
}

// Short category names, as the tables below write them.
const std::map<std::string, std::string> kLong = {
    {"IT", "IT系统与运维知识库"},       {"员工办事", "员工办事知识库"},
    {"销售", "销售与客户服务知识库"},   {"产品", "产品与解决方案知识库"},
    {"生产", "生产与操作规范知识库"},   {"制度", "公司制度与管理知识库"},
    {"财经", "财经与金融知识库"},       {"财务", "财务与经营知识库"},
    {"合同", "合同与法务知识库"},
};

std::map<std::string, int> non_zero(const CategoryScores& scores) {
  std::map<std::string, int> out;
  for (const auto& [name, score] : scores)
    if (score != 0) out[std::string(name)] = score;
  return out;
}

std::map<std::string, int> expand(const std::map<std::string, int>& short_scores) {
  std::map<std::string, int> out;
  for (const auto& [name, score] : short_scores) out[kLong.at(name)] = score;
  return out;
}

TEST(ContainsKeyword, AsciiKeywordsMatchOnlyAsWholeWords) {
  struct Case {
    std::string text, keyword;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"IT运维手册", "IT", true},
      {"Audit报告", "IT", false},
      {"HR2024", "HR", false},
      {"HR_2024", "HR", true},
      {"ＩＴ部", "IT", true},          // full-width letters normalise to "it"
      {"ＨＲ２０２４", "HR", false},    // full-width digits bind the word too
      {"audit it", "IT", true},        // a later occurrence may stand alone
      {"auditit", "IT", false},
      {"open api文档", "API", true},
      {"RAPID部署", "API", false},
      {"vpn.", "VPN", true},
      {"VPN", "vpn", true},
      {"信息系统", "系统", true},       // other keywords match anywhere
      {"系 统", "系统", false},
      {"", "IT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.keyword);
    EXPECT_EQ(contains_keyword(c.text, c.keyword), c.expected);
  }
}

TEST(KeywordScore, CountsEachDistinctKeywordOnceTimesWeight) {
  const std::vector<std::string_view> keywords = {"系统", "账号", "IT"};
  EXPECT_EQ(keyword_score("系统系统系统", keywords, 5), 5);
  EXPECT_EQ(keyword_score("系统账号 it", keywords, 8), 24);
  EXPECT_EQ(keyword_score("audit", keywords, 20), 0);
  EXPECT_EQ(keyword_score("系统", {}, 20), 0);
}

TEST(RelativePath, SplitsAtEverySeparatorGiven) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_relative_path("报价/2024/报价单模板.xlsx", "/"), (V{"报价", "2024", "报价单模板.xlsx"}));
  EXPECT_EQ(split_relative_path("报价\\2024/单.xlsx", "\\/"), (V{"报价", "2024", "单.xlsx"}));
  EXPECT_EQ(split_relative_path("报价\\单.xlsx", "/"), (V{"报价\\单.xlsx"}));
  EXPECT_EQ(split_relative_path("a.txt", "/"), (V{"a.txt"}));
  EXPECT_EQ(split_relative_path("", "/"), V{});
  EXPECT_NE(path_separators().find(platform::separator_text()), std::string_view::npos);
}

TEST(GenericFolders, ComparedWholeAndNormalised) {
  EXPECT_TRUE(is_generic_folder_name("公司资料"));
  EXPECT_TRUE(is_generic_folder_name("测试用知识库"));
  EXPECT_FALSE(is_generic_folder_name("销售资料"));
  EXPECT_FALSE(is_generic_folder_name(" 资料"));
  EXPECT_FALSE(is_generic_folder_name(""));
}

TEST(ThemeAnchor, FollowsTheScannedFolderUnlessItIsGeneric) {
  struct Case {
    std::string scanned, relative, root_name, anchor;
    std::map<std::string, int> scores;  // non-zero, short names
  };
  const std::vector<Case> cases = {
      {"/data/销售部资料", "报价单模板.xlsx", "销售部资料", "销售部资料", {{"销售", 25}}},
      // folder text "报价 2024" (8) and file text "报价单模板" (5) on top of the anchor
      {"/data/销售部资料", "报价/2024/报价单模板.xlsx", "销售部资料", "销售部资料", {{"销售", 33}}},
      {"/data/公司资料", "人事/考勤管理办法.pdf", "公司资料", "人事", {{"员工办事", 33}, {"制度", 5}}},
      {"/data/公司资料", "总目录.xlsx", "公司资料", "", {}},
      // a generic first-level folder is still the anchor, but never folder text
      {"/data/公司资料", "资料/其他/设备清单.xlsx", "公司资料", "资料", {{"生产", 5}}},
      {"/", "a.txt", "", "", {}},
      {"/", "财务/a.txt", "", "", {{"财务", 8}}},
      // a scanned folder named with a keyword counts for every document
      {"/srv/财务部", "a.txt", "财务部", "财务部", {{"财务", 20}}},
      {"/srv/财务部", "x/y/b.txt", "财务部", "财务部", {{"财务", 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanned + " | " + c.relative);
    const auto item = document(c.scanned, c.relative);
    const auto relative = split_relative_path(item.record.relative_path, "/");
    EXPECT_EQ(root_folder_name(item, relative), c.root_name);
    EXPECT_EQ(theme_anchor_text(item, relative), c.anchor);
    EXPECT_EQ(non_zero(source_scores(item)), expand(c.scores));
  }
}

TEST(RootFolderName, EmptyWhenThePathIsNotThatDeep) {
  const auto item = document("/", "a.txt");
  EXPECT_EQ(root_folder_name(item, {"x", "y", "a.txt"}), "");
}

TEST(SourceScores, ListsEveryCategoryInCatalogueOrder) {
  const auto scores = source_scores(document("/data/共享盘", "a.txt"));
  ASSERT_EQ(scores.size(), CATEGORIES.size());
  for (std::size_t i = 0; i < CATEGORIES.size(); ++i) {
    EXPECT_EQ(scores[i].first, CATEGORIES[i].name);
    EXPECT_EQ(scores[i].second, 0);
  }
}

TEST(ChooseCategory, WorkedResults) {
  struct Case {
    std::string scanned, relative, text;
    std::map<std::string, int> scores;
    std::string expected;
  };
  const std::string pending(PENDING);
  const std::vector<Case> cases = {
      {"/d/销售部资料", "报价单模板.xlsx", "", {{"销售", 25}}, "销售与客户服务知识库"},
      {"/d/公司资料", "人事/考勤管理办法.pdf", "", {{"员工办事", 33}, {"制度", 5}}, "员工办事知识库"},
      {"/d/共享盘", "报销流程.pdf", "", {{"员工办事", 5}, {"财务", 5}}, pending},
      {"/d/共享盘", "报销/报销流程.pdf", "", {{"员工办事", 13}, {"财务", 13}}, "员工办事知识库"},
      {"/d/共享盘", "说明.txt", "本系统的账号由管理员分配", {{"IT", 2}}, pending},
      {"/d/共享盘", "说明.txt", "本系统的账号和权限由管理员分配", {{"IT", 3}}, "IT系统与运维知识库"},
      {"/d/共享盘", "IT运维手册.pdf", "", {{"IT", 10}}, "IT系统与运维知识库"},
      {"/d/经销商服务资料", "政策/2024返利政策.pdf", "", {{"销售", 20}}, "经销商与客户服务知识库"},
      {"/d/门店销售助手", "话术/开场白.pdf", "", {{"销售", 20}}, "门店销售助手知识库"},
      // nothing anywhere
      {"/d/共享盘", "a.txt", "", {}, pending},
      // a generic scanned folder with the document directly inside: no anchor
      {"/d/资料", "会议纪要.docx", "", {{"制度", 5}}, "公司制度与管理知识库"},
      // ties: below 8 pending, at 8 or more the name first in code-point order
      // (合同… before 财务…, against catalogue order)
      {"/d/共享盘", "财务合同.txt", "预算 协议", {{"财务", 6}, {"合同", 6}}, pending},
      {"/d/共享盘", "财务合同.txt", "预算 付款 协议 法务", {{"财务", 7}, {"合同", 7}}, pending},
      {"/d/共享盘", "财务合同/a.txt", "", {{"财务", 8}, {"合同", 8}}, "合同与法务知识库"},
      // a unique best of 3 wins however close the second is
      {"/d/共享盘", "a.txt", "账号 权限 登录 合同 协议", {{"IT", 3}, {"合同", 2}}, "IT系统与运维知识库"},
      // folder names are joined with blanks: 销售 + 话术 is not 销售话术
      {"/d/共享盘", "销售/话术/a.txt", "", {{"销售", 8}}, "销售与客户服务知识库"},
      {"/d/共享盘", "销售话术/a.txt", "", {{"销售", 16}}, "销售与客户服务知识库"},
      // only the anchor specialises; the dealer test comes first
      {"/d/共享盘", "经销商/a.txt", "", {{"销售", 8}}, "销售与客户服务知识库"},
      {"/d/公司资料", "经销商/a.txt", "", {{"销售", 28}}, "经销商与客户服务知识库"},
      {"/d/经销商与销售助手", "a.txt", "", {{"销售", 40}}, "经销商与客户服务知识库"},
      {"/d/销售助手", "合同/a.txt", "合同", {{"销售", 20}, {"合同", 9}}, "门店销售助手知识库"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanned + " | " + c.relative + " | " + c.text);
    const auto item = document(c.scanned, c.relative, c.text);
    EXPECT_EQ(non_zero(source_scores(item)), expand(c.scores));
    const auto chosen = choose_category(item);
    EXPECT_EQ(specialize_category(item, chosen), c.expected);
    EXPECT_EQ(assign_category(item), c.expected);
  }
}

TEST(SpecializeCategory, LeavesOtherCategoriesAlone) {
  const auto item = document("/d/经销商资料", "a.txt");
  EXPECT_EQ(specialize_category(item, "财务与经营知识库"), "财务与经营知识库");
  EXPECT_EQ(specialize_category(item, PENDING), PENDING);
  EXPECT_EQ(specialize_category(item, "销售与客户服务知识库"), "经销商与客户服务知识库");
}

TEST(BodyScore, OnePointPerDistinctKeywordUpToFive) {
  std::string repeated;
  for (int i = 0; i < 100; ++i) repeated += "合同，";
  EXPECT_EQ(non_zero(source_scores(document("/d/共享盘", "a.txt", repeated))),
            expand({{"合同", 1}}));
  EXPECT_EQ(non_zero(source_scores(
                document("/d/共享盘", "a.txt", "合同 协议 法务 法律 合规 风险 诉讼 授权书"))),
            expand({{"合同", 5}}));
}

TEST(BodyScore, LooksOnlyAtTheFirst50000CodePoints) {
  const std::string filler(49'998, 'x');
  // The keyword ends exactly at the limit: counted.
  EXPECT_EQ(non_zero(source_scores(document("/d/共享盘", "a.txt", filler + "合同"))),
            expand({{"合同", 1}}));
  // Cut in the middle: not counted. Code points, not bytes, are counted.
  EXPECT_EQ(non_zero(source_scores(document("/d/共享盘", "a.txt", filler + " 合同"))),
            (std::map<std::string, int>{}));
  const std::string cjk_filler = [] {
    std::string s;
    for (int i = 0; i < 49'998; ++i) s += "字";
    return s;
  }();
  EXPECT_EQ(non_zero(source_scores(document("/d/共享盘", "a.txt", cjk_filler + "合同"))),
            expand({{"合同", 1}}));
}

TEST(BodyScore, ShortTextIsNormalisedBeforeMatching) {
  // Full-width letters and compatibility forms reach their keywords.
  EXPECT_EQ(non_zero(source_scores(document("/d/共享盘", "a.txt", "ＶＰＮ与ａｐｉ"))),
            expand({{"IT", 2}}));
}

// The one-pass catalogue matcher must agree with keyword_score on any text,
// including ASCII keywords next to letters, digits and other keywords.
TEST(SourceScores, AgreesWithKeywordScoreOnMixedTexts) {
  std::vector<std::string> pieces = {"x", "1", "_", " ", "。", "Ａ", "it", "IT", "hr", "api", "vpn",
                                     "HR2", "a", "系", "财经共享", "保密协议", "信息系统", "报销"};
  for (const auto& category : CATEGORIES)
    for (auto keyword : category.keywords) pieces.emplace_back(keyword);
  std::mt19937 random(20240501);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 12);
  for (int round = 0; round < 400; ++round) {
    std::string body;
    for (std::size_t n = length(random); n > 0; --n) body += pieces[pick(random)];
    SCOPED_TRACE(body);
    const auto scores = source_scores(document("/d/共享盘", "a.txt", body));
    for (std::size_t c = 0; c < CATEGORIES.size(); ++c)
      EXPECT_EQ(scores[c].second, std::min(keyword_score(body, CATEGORIES[c].keywords, 1), 5))
          << CATEGORIES[c].name;
  }
}

TEST(KeywordMatcher, ReportsOverlappingAndNestedKeywords) {
  KeywordMatcher matcher({"系统", "信息系统", "统", "息系", "it", "ed", "财务"});
  std::vector<bool> found(matcher.size(), false);
  matcher.find("信息系统 edit", found);
  EXPECT_EQ(found, (std::vector<bool>{true, true, true, true, false, false, false}));
  matcher.find("edit it", found);  // earlier finds stay; a later word occurrence counts
  EXPECT_EQ(found, (std::vector<bool>{true, true, true, true, true, false, false}));
}

// The matcher scans long texts in parts side by side; whatever the length,
// and wherever a keyword falls against the parts' borders, it finds what a
// search for each keyword on its own finds.
TEST(KeywordMatcher, FindsWhatASearchForEachKeywordFinds) {
  const std::vector<std::string> keywords = {"系统", "信息系统", "统", "it", "vpn", "ed", "财务报销流程",
                                             "人力资源", "hr2", "a", "共享盘", "报销"};
  const KeywordMatcher matcher(keywords);
  const std::vector<std::string> pieces = {"系", "统", "信息", "信息系统", "i", "t", "it", "vp", "n", " ",
                                           "财务", "报销", "流程", "财务报销流程", "人力", "资源", "hr", "2",
                                           "a", "e", "d", "共享", "盘", "，", "x", "。"};
  std::mt19937 random(20270102);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 160);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
    std::vector<bool> found(matcher.size(), false);
    matcher.find(text, found);
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      bool expected = false;
      for (auto pos = text.find(keywords[k]); pos != std::string::npos && !expected;
           pos = text.find(keywords[k], pos + 1))
        expected = !is_word_keyword(keywords[k]) || is_word_occurrence(text, pos, pos + keywords[k].size());
      ASSERT_EQ(found[k], expected) << keywords[k] << " in " << text;
    }
  }
}

}  // namespace
}  // namespace varnel
