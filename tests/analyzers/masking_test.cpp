#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>

#include "varnel/analyzers/sensitive.hpp"

namespace varnel {
namespace {

std::int64_t count_of(const RiskCounts& counts, std::string_view label) {
  for (const auto& [l, n] : counts)
    if (l == label) return n;
  return 0;
}

// The four kinds that masking covers, as the detection counts them.
std::int64_t personal_hits(std::string_view text) {
  const RiskCounts found = detect_sensitive_risks(text);
  return count_of(found, "手机号码") + count_of(found, "身份证号码") + count_of(found, "银行卡号码") +
         count_of(found, "电子邮箱");
}

// An independent look with plain regular expressions (ASCII digits) and
// the two check sums written out again: anything that still reads as one of
// the four kinds.
bool plain_luhn(const std::string& digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return digits.find_first_not_of(digits[0]) != std::string::npos && sum % 10 == 0;
}

bool plain_id_check(const std::string& v) {
  if (v.size() == 15) return true;
  static constexpr int W[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (v[i] - '0') * W[i];
  return std::toupper(static_cast<unsigned char>(v[17])) == "10X98765432"[sum % 11];
}

bool plain_regex_hit(const std::string& text) {
  static const std::regex phone(R"((^|[^0-9])1[3-9][0-9]{9}([^0-9]|$))");
  static const std::regex id(R"((?:^|[^0-9])([0-9]{17}[0-9Xx]|[0-9]{15})(?![0-9]))");
  static const std::regex card(R"((?:^|[^0-9])((?:[0-9][ -]?){15,19})(?![0-9]))");
  static const std::regex email(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}(?![A-Za-z0-9_.-]))");
  static const std::regex context("银行卡|银行账|卡号|账户号码|收款账号");
  if (std::regex_search(text, phone) || std::regex_search(text, email)) return true;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
    if (plain_id_check((*it)[1].str())) return true;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), card); it != std::sregex_iterator(); ++it) {
    std::string digits;
    for (char c : (*it)[1].str())
      if (c >= '0' && c <= '9') digits += c;
    // Context: 18 code points on either side (UTF-8 lead bytes counted).
    auto step = [&](std::size_t pos, int dir) {
      for (int n = 0; n < 18; ++n) {
        if (dir < 0 && pos == 0) break;
        if (dir > 0 && pos >= text.size()) break;
        do pos += dir; while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
      }
      return pos;
    };
    const std::size_t start = static_cast<std::size_t>((*it).position(1));
    const std::size_t begin = step(start, -1);
    const std::size_t end = step(start + (*it)[1].length(), 1);
    if (digits.size() >= 16 && plain_luhn(digits) &&
        std::regex_search(text.substr(begin, end - begin), context))
      return true;
  }
  return false;
}

TEST(Masking, EachKindKeepsItsVisibleParts) {
  struct Case {
    std::string text;
    std::string masked;
    std::vector<std::pair<std::string, std::int64_t>> counts;
  };
  const std::vector<Case> cases = {
      {"电话13812345678。", "电话138****5678。", {{"手机号码", 1}}},
      {"+86 13812345678", "+86 138****5678", {{"手机号码", 1}}},
      {"身份证110101199003074258", "身份证110101********4258", {{"身份证号码", 1}}},
      {"旧证号110101900307425", "旧证号110101*****7425", {{"身份证号码", 1}}},
      {"银行卡号：6222 0212 3456 7894", "银行卡号：6222 **** **** 7894", {{"银行卡号码", 1}}},
      {"卡号6222-0212-3456-7894", "卡号6222-****-****-7894", {{"银行卡号码", 1}}},
      {"邮箱 zhang.san@example.com 联系", "邮箱 z***@example.com 联系", {{"电子邮箱", 1}}},
      {"a@example.cn", "a***@example.cn", {{"电子邮箱", 1}}},
      // A mobile number used as the local part: both kinds counted, one address left.
      {"13812345678@qq.com", "1***@qq.com", {{"手机号码", 1}, {"电子邮箱", 1}}},
      // Not counted, so not masked.
      {"订单号 6222021234567890 已付", "订单号 6222021234567890 已付", {}},
      {"编号1381234567890", "编号1381234567890", {}},
      {"本合同金额为￥100", "本合同金额为￥100", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MaskedText m = mask_personal_data(c.text);
    EXPECT_EQ(m.text, c.masked);
    RiskCounts expected;
    for (const auto& [l, n] : c.counts) expected.emplace_back(l, n);
    EXPECT_EQ(m.masked, expected);
    EXPECT_EQ(personal_hits(m.text), 0);
  }
}

TEST(Masking, IdentityNumberThatIsAlsoACardNumberIsMaskedAsBoth) {
  // 18 digits, a valid identity number that also passes Luhn, near 卡号.
  std::string id = "11010119900307803X";
  // Find a valid 18-digit id that passes Luhn by varying the sequence digits.
  std::string found;
  for (int seq = 0; seq < 1000 && found.empty(); ++seq) {
    std::string body = "11010119900307" + std::string(seq < 10 ? "00" : seq < 100 ? "0" : "") + std::to_string(seq);
    static constexpr int W[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (body[i] - '0') * W[i];
    const char check = "10X98765432"[sum % 11];
    if (check == 'X') continue;
    std::string candidate = body + check;
    if (valid_luhn(candidate)) found = candidate;
  }
  ASSERT_FALSE(found.empty());
  const MaskedText m = mask_personal_data("卡号" + found);
  EXPECT_EQ(m.text, "卡号" + found.substr(0, 4) + "**********" + found.substr(14));
  EXPECT_EQ(count_of(m.masked, "身份证号码"), 1);
  EXPECT_EQ(count_of(m.masked, "银行卡号码"), 1);
}

// Texts built from pieces that sit at the edges of the patterns; after
// masking neither the detection nor plain regular expressions find any of
// the four kinds, and the counts equal what the detection found before.
TEST(Masking, RandomTextsLeaveNoHitAndCountWhatWasFound) {
  const std::vector<std::string> pieces = {
      "13812345678", "110101199003074258", "110101900307425", "6222021234567894", "6222 0212 3456 7894",
      "zhang@example.com", "x@y.cn", "卡号", "银行卡号：", " ", "-", "。", "\n", "电话", "1", "8", "@", ".com",
      "a", "收款账号", "9", "0", "X", "＠", "１３８１２３４５６７８"};
  std::mt19937 random(27);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(text);
    const MaskedText m = mask_personal_data(text);
    ASSERT_EQ(personal_hits(m.text), 0);
    // The plain expressions know only ASCII digits, which full-width ones would split.
    if (text.find("１") == std::string::npos) {
      ASSERT_FALSE(plain_regex_hit(m.text));
    }
    // One pass finds everything the detection counts; what it masked is at least that.
    const RiskCounts before = detect_sensitive_risks(text);
    for (std::string_view label : {"手机号码", "身份证号码", "银行卡号码", "电子邮箱"})
      ASSERT_GE(count_of(m.masked, label), count_of(before, label)) << label;
  }
}

}  // namespace
}  // namespace varnel
