// The detector counts e-mail addresses, confidentiality markings, salary
// figures, identity and bank card numbers with its own match drivers
// (anchored attempts at candidate positions only) and runs the amount
// patterns with possessive quantifiers. These tests hold every one
// of them to the plain left-to-right count of the rule as written, on many
// small random texts built from the characters that decide a match.
#include <gtest/gtest.h>

#include <random>

#include "varnel/analyzers/sensitive.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

using text::Pattern;

// The rules exactly as they are stated, without any matching shortcut.
constexpr std::string_view EMAIL_RULE =
    R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}(?![A-Z0-9_.-]))";
constexpr std::string_view CONFIDENTIAL_RULE =
    R"((?:(?:文件)?密级|保密级别)\s*[:：]\s*(?:绝密|机密|秘密)|^\s*[【\[]?(?:绝密|机密|秘密)[】\]]?\s*[★☆]\s*(?:\d+年)?\s*$|^\s*(?:内部机密|仅限内部使用|仅限内部传阅|禁止外传|严禁外传)\s*$)";
constexpr std::string_view SALARY_RULE =
    R"((?:基本工资|岗位工资|月工资|月薪|年薪|应发工资|实发工资|税前工资|税后工资|工资标准|薪资标准|薪酬标准|工资明细|薪资明细|薪酬明细)[^\n。；;]{0,20}(?:\d[\d,.]*\s*(?:元|万元|人民币|RMB|￥|¥)))";
constexpr std::string_view CONTRACT_RULE =
    R"((?:本合同(?:总)?金额|本协议(?:总)?金额|本合同总价|双方约定的合同金额)\s*(?:为|是|[:：=])\s*(?:人民币\s*)?(?:RMB\s*)?[￥¥]?\s*(?:\d[\d,.]*\s*(?:万元|元)|[￥¥]\s*\d[\d,.]*))";

std::int64_t count_of(const RiskCounts& risks, std::string_view label) {
  for (const auto& [name, count] : risks)
    if (name == label) return count;
  return 0;
}

// Texts of up to `max_tokens` pieces drawn from `tokens`, from a fixed seed.
class RandomTexts {
 public:
  RandomTexts(std::vector<std::string> tokens, std::size_t max_tokens, unsigned seed)
      : tokens_(std::move(tokens)), max_tokens_(max_tokens), rng_(seed) {}

  std::string next() {
    std::uniform_int_distribution<std::size_t> length(0, max_tokens_);
    std::uniform_int_distribution<std::size_t> pick(0, tokens_.size() - 1);
    std::string out;
    for (std::size_t n = length(rng_); n > 0; --n) out += tokens_[pick(rng_)];
    return out;
  }

 private:
  std::vector<std::string> tokens_;
  std::size_t max_tokens_;
  std::mt19937 rng_;
};

// Shows a failing text with its line breaks and carriage returns visible.
std::string visible(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

void expect_same_counts(const Pattern& rule, std::string_view label, RandomTexts& texts,
                        int rounds) {
  int hits = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string text = texts.next();
    const auto expected = static_cast<std::int64_t>(rule.count(text));
    const std::int64_t got = count_of(detect_sensitive_risks(text), label);
    hits += expected > 0;
    ASSERT_EQ(got, expected) << label << " in \"" << visible(text) << "\"";
  }
  // The alphabet must produce matches often enough for the comparison to mean something.
  EXPECT_GT(hits, rounds / 40) << label;
}

TEST(SensitiveMatching, EmailCountEqualsThePlainLeftToRightCount) {
  RandomTexts texts({"a", "Z", "k", "s", "0", "9", "@", "@", ".", ".", "-", "_", "%", "+", " ",
                     "\n", "\r", "机", "ab", "cn", ".cn", "x@y", "\u017F", "\u212A", "\u0130",
                     "\u0131", "é", "#", "１", "ab", "a.b", "@ab.cn", "x.org", "b-c"},
                    14, 20240501);
  expect_same_counts(Pattern(EMAIL_RULE, Pattern::CASELESS), "电子邮箱", texts, 40000);
}

TEST(SensitiveMatching, ConfidentialCountEqualsThePlainLeftToRightCount) {
  RandomTexts texts({"文件", "密级", "保密级别", "文", "密", "保", "级", "件", "绝密", "机密", "秘密",
                     "绝", "机", "秘", "★", "☆", "【", "】", "[", "]", ":", "：", " ", " ", "\n",
                     "\n", "\r", "\t", "\u3000", "\u00A0", "5", "٣", "年", "内部机密", "仅限内部使用",
                     "仅限内部传阅", "禁止外传", "严禁外传", "内部", "x", "\n\n", "  \n", "\r\n"},
                    12, 20240502);
  expect_same_counts(Pattern(CONFIDENTIAL_RULE, Pattern::CASELESS | Pattern::MULTILINE),
                     "明确密级标识", texts, 40000);
}

TEST(SensitiveMatching, SalaryCountEqualsThePlainLeftToRightCount) {
  RandomTexts texts({"月薪", "基本工资", "年薪", "工资", "薪资明细", "薪酬标准", "工资标准", "岗位工资",
                     "应发工资", "月工", "工", "资", "薪", "基本", "为", "：", " ", "\u3000", "\n", "。", "；",
                     ";", "x", "1", "8", "0", "٣", "１", ",", ".", "元", "万元", "万", "人民币", "RMB",
                     "rmb", "Rm", "￥", "¥"},
                    14, 20240503);
  expect_same_counts(Pattern(SALARY_RULE, Pattern::CASELESS), "个人薪酬数据", texts, 40000);
}

TEST(SensitiveMatching, PossessiveBlanksAndAmountsChangeNoContractCount) {
  RandomTexts texts({"本合同金额", "本合同总金额", "本协议金额", "本合同总价", "双方约定的合同金额",
                     "本合同", "为", "是", ":", "：", "=", " ", "\t", "\n", "人民币", "RMB", "rmb",
                     "￥", "¥", "1", "0", "٣", ",", ".", "元", "万元", "万", "x", "本合同金额为",
                     "本合同总金额：", "100元", "￥100", "人民币 1万元", "RMB ¥"},
                    10, 20240504);
  expect_same_counts(Pattern(CONTRACT_RULE, Pattern::CASELESS), "合同金额", texts, 40000);
}

// The e-mail driver walks back over local-part characters with its own
// character test; it must take exactly the characters the caseless class
// takes. "c@ab.cd" misses when c is wrongly refused and "xcy@ab.cd" when it
// is wrongly taken, so every mistake lowers the driver's count.
TEST(SensitiveMatching, EmailLocalPartTakesExactlyTheCaselessClass) {
  const Pattern rule(EMAIL_RULE, Pattern::CASELESS);
  constexpr char32_t CHUNK = 0x4000;
  for (char32_t first = 0; first <= 0x10FFFF; first += CHUNK) {
    std::string text;
    for (char32_t cp = first; cp < first + CHUNK && cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const std::string c = text::to_utf8(cp);
      text += " " + c + "@ab.cd x" + c + "y@ab.cd";
    }
    ASSERT_EQ(count_of(detect_sensitive_risks(text), "电子邮箱"),
              static_cast<std::int64_t>(rule.count(text)))
        << "code points from U+" << std::hex << static_cast<std::uint32_t>(first);
  }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

constexpr std::string_view ID_RULE = R"((?<!\d)(?:\d{17}[0-9Xx]|\d{15})(?!\d))";
constexpr std::string_view BANK_CARD_RULE = R"((?<!\d)(?:\d[ -]?){15,19}(?!\d))";
constexpr std::string_view BANK_CARD_CONTEXT_RULE = "银行卡号?|银行账号|银行账户|卡号|账户号码|收款账号";

// Digit runs with every kind of digit and separator the two number rules care about.
std::vector<std::string> digit_tokens() {
  return {"0", "1", "7", "９", "٣", "\U0001E4F5", "X", "x", " ", "-", "  ", "卡号", "银行卡号：",
          "文", "\n", "11010519491231002X", "4111111111111111", "4111 1111 1111 1111",
          "110101199003070054", "123456789012345", "622202000000000000"};
}

TEST(SensitiveMatching, IdentityNumbersFoundOnlyAtDigitRunStartsAsAPlainSearchFindsThem) {
  const Pattern rule(ID_RULE);
  RandomTexts texts(digit_tokens(), 12, 20261215);
  int hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = texts.next();
    std::int64_t expected = 0;
    rule.for_each_match(text, [&](const text::Match& m) {
      expected += valid_mainland_id(std::string_view(text).substr(m.start, m.end - m.start));
    });
    hits += expected > 0;
    ASSERT_EQ(count_of(detect_sensitive_risks(text), "身份证号码"), expected) << visible(text);
  }
  EXPECT_GT(hits, 500);
}

TEST(SensitiveMatching, BankCardsFoundOnlyAtDigitRunStartsAsAPlainSearchFindsThem) {
  const Pattern rule(BANK_CARD_RULE);
  const Pattern context(BANK_CARD_CONTEXT_RULE);
  RandomTexts texts(digit_tokens(), 12, 1215);
  int hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = texts.next();
    const std::size_t length = text::code_point_count(text);
    std::int64_t expected = 0;
    rule.for_each_match(text, [&](const text::Match& m) {
      if (!valid_luhn(std::string_view(text).substr(m.start, m.end - m.start))) return;
      const std::size_t from = m.start_cp >= 18 ? m.start_cp - 18 : 0;
      expected += context.search(text::slice(text, from, std::min(length, m.end_cp + 18)));
    });
    hits += expected > 0;
    ASSERT_EQ(count_of(detect_sensitive_risks(text), "银行卡号码"), expected) << visible(text);
  }
  EXPECT_GT(hits, 500);
}

}  // namespace
}  // namespace varnel
