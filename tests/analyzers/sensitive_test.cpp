/*
 * Runs detect_sensitive_risks on short texts with known answers and compares the count for one
 * category at a time. The result is a list of label and count pairs, which count_of searches.
 * Further tests cover digits shared between categories, the order of the result, the Luhn check by
 * itself, and very long inputs on which a careless search would take far too long or give up.
 */
#include <gtest/gtest.h>

#include "varnel/analyzers/sensitive.hpp"

namespace varnel {
namespace {

// Categories without a hit are missing from the result, so an absent label means 0.
std::int64_t count_of(const RiskCounts& risks, std::string_view label) {
  for (const auto& [name, count] : risks)
    if (name == label) return count;
  return 0;
}

struct Case {
  const char* text;
  const char* label;
  std::int64_t count;
};

// Valid check digits: 11010519491231002X, 110105194912310029 is invalid.
TEST(DetectSensitiveRisks, CountsEachCategoryByItsRule) {
  const Case cases[] = {
      {"+86 13812345678", "手机号码", 1},
      {"8613812345678", "手机号码", 0},
      {"138123456789", "手机号码", 0},
      {"电话：13８１２３４５６７８", "手机号码", 1},  // any decimal digit after the first two
      {"电话：１３８１２３４５６７８", "手机号码", 0},
      {"123456789012345", "身份证号码", 1},
      {"1234567890123456", "身份证号码", 0},
      {"12345678901234567", "身份证号码", 0},
      {"11010519491231002X", "身份证号码", 1},
      {"11010519491231002x", "身份证号码", 1},
      {"110105194912310029", "身份证号码", 0},
      {"4111111111111111", "银行卡号码", 0},
      {"银行卡号：4111111111111111", "银行卡号码", 1},
      {"卡号 4111 1111 1111 1111", "银行卡号码", 1},
      {"卡号 4111-1111-1111-1111", "银行卡号码", 1},
      {"卡号 4111  1111  1111  1111", "银行卡号码", 0},
      {"卡号 1111111111111111", "银行卡号码", 0},
      {"收款账号4111111111111111 这里是很长的一段文字", "银行卡号码", 1},
      {"4111111111111111 这里是一段足够长的文字所以不在范围内卡号", "银行卡号码", 0},
      {"a@b.cn", "电子邮箱", 1},
      {"a@b.c", "电子邮箱", 0},
      {"a@b.cn-", "电子邮箱", 0},
      {"a@b.cn_", "电子邮箱", 0},
      {"a@b.cn.", "电子邮箱", 0},
      {"a@b.cnx1", "电子邮箱", 0},
      {"Zhang.San@Example.COM；li@x.org", "电子邮箱", 2},
      {"a@b.cc%x@y.zz", "电子邮箱", 2},
      {"密级：秘密 的文件", "明确密级标识", 1},
      {"文件密级: 绝密", "明确密级标识", 1},
      {"机密★", "明确密级标识", 1},
      {"  【绝密】☆  \n正文", "明确密级标识", 1},
      {"机密★5年", "明确密级标识", 1},
      {"这是机密★", "明确密级标识", 0},
      {"内部机密", "明确密级标识", 1},
      {"这份内部机密文件", "明确密级标识", 0},
      {"正文\n\n\n  \n禁止外传\r\n下一行", "明确密级标识", 1},
      {"月薪8000元", "个人薪酬数据", 1},
      {"基本工资为 8,000.00 rmb", "个人薪酬数据", 1},
      {"月薪：￥8000", "个人薪酬数据", 0},
      {"月薪。8000元", "个人薪酬数据", 0},
      {"月薪\n8000元", "个人薪酬数据", 0},
      {"月薪一二三四五六七八九十一二三四五六七八九十一8000元", "个人薪酬数据", 0},
      {"本合同金额为￥100", "合同金额", 1},
      {"本合同总金额：人民币 100万元", "合同金额", 1},
      {"本合同金额为100", "合同金额", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(count_of(detect_sensitive_risks(c.text), c.label), c.count) << c.text << " / " << c.label;
}

TEST(DetectSensitiveRisks, SameDigitsMayCountInSeveralCategories) {
  // An 18-digit identity number that also passes the Luhn check, near 卡号.
  const std::string id = "110101199003070054";
  // Both checks must hold first, or the counts below would say nothing about sharing.
  ASSERT_TRUE(valid_mainland_id(id));
  ASSERT_TRUE(valid_luhn(id));
  const RiskCounts risks = detect_sensitive_risks("卡号" + id);
  EXPECT_EQ(count_of(risks, "身份证号码"), 1);
  EXPECT_EQ(count_of(risks, "银行卡号码"), 1);
}

TEST(DetectSensitiveRisks, MapKeepsTableOrderAndOnlyHits) {
  const RiskCounts risks =
      detect_sensitive_risks("本合同金额为￥100。13812345678 13912345678 13712345678");
  // The amount comes first in the text but last here, so the order is not that of appearance.
  EXPECT_EQ(risks, (RiskCounts{{"手机号码", 3}, {"合同金额", 1}}));
  EXPECT_TRUE(detect_sensitive_risks("").empty());
}

TEST(ValidLuhn, Rules) {
  // Doubling every second digit from the right gives 8 + 7 * 2, plus eight single ones: 30, a
  // multiple of 10. Ending in 2 makes it 31.
  EXPECT_TRUE(valid_luhn("4111 1111 1111 1111"));
  EXPECT_FALSE(valid_luhn("4111 1111 1111 1112"));
  EXPECT_FALSE(valid_luhn("411111111111111"));  // 15 digits
  // The sum 0 is a multiple of 10 as well, so all zeros need a rule of their own.
  EXPECT_FALSE(valid_luhn("0000000000000000"));
  EXPECT_TRUE(valid_luhn("6222020000000000000"));  // 19 digits
}

TEST(DetectSensitiveRisks, StaysLinearOnHostileRuns) {
  // Long runs that tempt a backtracking engine: local-part characters without
  // "@", white space lines before a marking, digits without a unit. A
  // quadratic search takes hours here and trips the test timeout.
  const std::string letters(2'000'000, 'a');
  const std::string blank_lines(1'000'000, '\n');
  std::string mixed;
  for (int i = 0; i < 200000; ++i) mixed += "a.b-c ";
  EXPECT_EQ(count_of(detect_sensitive_risks(letters + "@x.cn"), "电子邮箱"), 1);
  EXPECT_EQ(count_of(detect_sensitive_risks(blank_lines + "机密★"), "明确密级标识"), 1);
  // The blank lines and the blanks around the marking belong to its line rule, and still it counts
  // once.
  EXPECT_EQ(count_of(detect_sensitive_risks(" \n" + blank_lines + " 内部机密 \n"), "明确密级标识"), 1);
  EXPECT_TRUE(detect_sensitive_risks(mixed).empty());
  EXPECT_TRUE(detect_sensitive_risks("月薪" + std::string(500000, '9')).empty());
}

TEST(DetectSensitiveRisks, LongWhiteSpaceAfterAMarkingOrAnAmountKeywordNeverFails) {
  // A blank run that two white-space quantifiers of a rule could share must
  // not exhaust the matcher: a failing detection fails the whole scan.
  const std::string blanks(200000, ' ');
  // Without a year, the blanks after ★ could be split between two neighbouring white-space parts
  // in 200001 ways, and the closing x makes them all fail.
  const struct { std::string text; const char* label; std::int64_t count; } runs[] = {
      {"机密★" + blanks + "x", "明确密级标识", 0},
      {"机密★" + blanks, "明确密级标识", 1},
      {"机密★" + blanks + "5年" + blanks + "\n正文", "明确密级标识", 1},
      {"【绝密】☆" + blanks + "\n" + blanks + "正文", "明确密级标识", 1},
      {"本合同金额为" + blanks + "x", "合同金额", 0},
      {"本合同金额为" + blanks + "100元", "合同金额", 1},
      {"本合同总金额：人民币" + blanks + "RMB" + blanks + "￥" + blanks + "100", "合同金额", 1},
  };
  // Prints the size, as the text itself would flood the output with blanks.
  for (const auto& run : runs)
    EXPECT_EQ(count_of(detect_sensitive_risks(run.text), run.label), run.count)
        << run.label << " / " << run.text.size();
}

}  // namespace
}  // namespace varnel
