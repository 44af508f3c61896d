#include "varnel/analyzers/sensitive.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "varnel/models/issue_texts.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

using text::Match;
using text::Pattern;

constexpr std::array<std::string_view, 5> HIGH_IMPACT_RISK_CATEGORIES = {
    SENSITIVE_LABEL_CONTRACT, SENSITIVE_LABEL_ID, SENSITIVE_LABEL_BANK_CARD,
    SENSITIVE_LABEL_SALARY, SENSITIVE_LABEL_CONFIDENTIAL};

constexpr std::string_view PHONE_PATTERN = R"((?<!\d)1[3-9]\d{9}(?!\d))";
constexpr std::string_view ID_PATTERN = R"((?<!\d)(?:\d{17}[0-9Xx]|\d{15})(?!\d))";
constexpr std::string_view BANK_CARD_PATTERN = R"((?<!\d)(?:\d[ -]?){15,19}(?!\d))";
constexpr std::string_view BANK_CARD_CONTEXT_PATTERN = "银行卡号?|银行账号|银行账户|卡号|账户号码|收款账号";
constexpr std::string_view EMAIL_PATTERN = R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}(?![A-Z0-9_.-]))";
// After the star, "\s*(?:\d+年)?\s*$" is written as "(?:\s*+\d+年\s*$|\s*$)":
// the same match with the same end, tried in the same order (the years
// first, then the latest line end in the blank run), but a blank run is not
// split between two quantifiers in every possible way: that costs the square
// of its length and exhausts the matcher on a few thousand blanks.
constexpr std::string_view CONFIDENTIAL_PATTERN =
    R"((?:(?:文件)?密级|保密级别)\s*[:：]\s*(?:绝密|机密|秘密)|^\s*[【\[]?(?:绝密|机密|秘密)[】\]]?\s*[★☆](?:\s*+\d+年\s*$|\s*$)|^\s*(?:内部机密|仅限内部使用|仅限内部传阅|禁止外传|严禁外传)\s*$)";
// The amount in the salary and contract patterns is possessive: digits and
// white space cannot be given back to a unit that starts with neither, so the
// matches are the same, and a long digit run no longer backtracks. Every
// blank run of the contract pattern is possessive too: blanks given back
// could only be taken by the next run (the optional words and the currency
// sign cannot start with a blank), which reaches the same place, so again
// the matches are the same, and a long blank run is crossed once instead of
// once per split.
constexpr std::string_view SALARY_PATTERN =
    R"((?:基本工资|岗位工资|月工资|月薪|年薪|应发工资|实发工资|税前工资|税后工资|工资标准|薪资标准|薪酬标准|工资明细|薪资明细|薪酬明细)[^\n。；;]{0,20}(?:\d[\d,.]*+\s*+(?:元|万元|人民币|RMB|￥|¥)))";
constexpr std::string_view CONTRACT_AMOUNT_PATTERN =
    R"((?:本合同(?:总)?金额|本协议(?:总)?金额|本合同总价|双方约定的合同金额)\s*+(?:为|是|[:：=])\s*+(?:人民币\s*+)?(?:RMB\s*+)?[￥¥]?\s*+(?:\d[\d,.]*+\s*+(?:万元|元)|[￥¥]\s*+\d[\d,.]*))";

struct Patterns {
  Pattern phone{PHONE_PATTERN};
  Pattern id{ID_PATTERN};
  Pattern bank_card{BANK_CARD_PATTERN};
  Pattern bank_card_context{BANK_CARD_CONTEXT_PATTERN};
  Pattern email{EMAIL_PATTERN, Pattern::CASELESS};
  Pattern confidential{CONFIDENTIAL_PATTERN, Pattern::CASELESS | Pattern::MULTILINE};
  Pattern salary{SALARY_PATTERN, Pattern::CASELESS};
  Pattern contract{CONTRACT_AMOUNT_PATTERN, Pattern::CASELESS};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// Characters of the e-mail local-part class under caseless matching.
bool in_local_part_class(char32_t cp) {
  if (cp < 0x80)
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') ||
           cp == '.' || cp == '_' || cp == '%' || cp == '+' || cp == '-';
  return cp == 0x130 || cp == 0x131 || cp == 0x17F || cp == 0x212A;
}

// Byte-string search. For the CJK needles used here the standard find stops
// at every occurrence of the (very common) lead byte, and a general search
// such as memmem steps only a few bytes at a time over short needles. The
// last byte of such a needle is a continuation byte, one of some sixty that
// share the text: memchr runs to each of its occurrences, where the rest of
// the needle is compared.
std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty() || from > text.size()) return text.find(needle, from);
  const std::size_t rest = needle.size() - 1;
  const char last = needle.back();
  for (std::size_t pos = from + rest; pos < text.size();) {
    const void* hit = std::memchr(text.data() + pos, last, text.size() - pos);
    if (!hit) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (std::memcmp(text.data() + at - rest, needle.data(), rest) == 0) return at - rest;
    pos = at + 1;
  }
  return std::string_view::npos;
}

// E-mail addresses without the quadratic cost of retrying every start in a
// long run that has no "@": the leftmost match for an "@" can only begin where
// the run of local-part characters before it begins (or at the resume point),
// and if it fails there it fails everywhere in that run.
template <typename OnMatch>
void for_each_email(const text::CheckedText& checked, OnMatch on_match) {
  const std::string_view text = checked.view();
  if (text.find('@') == std::string_view::npos) return;  // most texts: no matcher made
  const Pattern::Matcher email(patterns().email, checked);
  std::size_t resume = 0;
  std::size_t search_from = 0;
  while (true) {
    const std::size_t at = text.find('@', search_from);
    if (at == std::string_view::npos) break;
    std::size_t start = at;
    while (start > resume) {
      const std::size_t previous = text::previous_code_point_start(text, start);
      std::size_t pos = previous;
      if (!in_local_part_class(text::next_code_point(text, pos))) break;
      start = previous;
    }
    Match m;
    if (start < at && email.match_at(start, m, /*anchored=*/true)) {
      on_match(m);
      resume = m.end;
      search_from = m.end;
    } else {
      search_from = at + 1;
    }
  }
}

// Confidentiality markings. Matches begin either at a keyword of the first
// alternative or at a line start; a line start inside a run of white space
// already tried from an earlier line start of that run cannot match, so each
// run is crossed once instead of once per line. Only those positions are
// visited: the text between them is skipped with find. Every keyword (密级,
// 文件密级, 保密级别) holds 密级, which is rare in any text, so only the
// places of 密级 are sought: a match of the other alternatives needs one of
// 【[绝机秘内仅禁严 after its blanks, so no other keyword start can match.
std::int64_t count_confidential(const text::CheckedText& checked) {
  const std::string_view text = checked.view();
  const Pattern::Matcher pattern(patterns().confidential, checked);
  constexpr std::string_view GRADE = "密级";
  constexpr std::string_view FILE = "文件";
  constexpr std::string_view KEEP = "保";
  std::size_t next_grade = find_bytes(text, GRADE, 0);  // found again only once passed
  // The first keyword start at or after `from`.
  auto keyword_at_or_after = [&](std::size_t from) {
    if (next_grade != std::string_view::npos && next_grade < from) next_grade = find_bytes(text, GRADE, from);
    const std::size_t at = next_grade;
    if (at == std::string_view::npos) return at;
    if (at >= from + FILE.size() && text.substr(at - FILE.size(), FILE.size()) == FILE) return at - FILE.size();
    if (at >= from + KEEP.size() && text.substr(at - KEEP.size(), KEEP.size()) == KEEP) return at - KEEP.size();
    return at;
  };
  std::size_t next_line = 0;  // the first line start at or after pos
  std::int64_t count = 0;
  std::size_t pos = 0;
  std::size_t covered_until = 0;  // line starts up to here are known to fail
  bool have_cover = false;
  while (pos <= text.size()) {
    if (next_line < pos) {
      const std::size_t feed = text.find('\n', pos - 1);
      next_line = feed == std::string_view::npos ? std::string_view::npos : feed + 1;
    }
    const std::size_t keyword_start = keyword_at_or_after(pos);
    const std::size_t candidate = std::min(next_line, keyword_start);
    if (candidate == std::string_view::npos || candidate > text.size()) break;
    pos = candidate;
    const bool line_start = pos == next_line;
    const bool covered = have_cover && line_start && pos <= covered_until;
    const bool keyword = pos == keyword_start;
    if ((line_start && !covered) || keyword) {
      Match m;
      if (pattern.match_at(pos, m, /*anchored=*/true)) {
        ++count;
        have_cover = false;
        pos = m.end > pos ? m.end : pos + 1;
        continue;
      }
      if (line_start && !covered) {
        std::size_t end = pos;
        while (end < text.size()) {
          std::size_t next = end;
          if (!text::is_white_space(text::next_code_point(text, next))) break;
          end = next;
        }
        covered_until = end;
        have_cover = true;
      }
    }
    if (pos == text.size()) break;
    text::next_code_point(text, pos);
  }
  return count;
}

// Next position at or after `from` where a run of decimal digits begins (the
// previous code point is not a digit). Patterns that open with "(?<!\d)\d"
// can only match there, so they are tried anchored at these places instead
// of at every code point.
std::size_t next_digit_run_start(std::string_view text, std::size_t from) {
  bool previous_is_digit = false;
  if (from > 0) {
    std::size_t p = text::previous_code_point_start(text, from);
    previous_is_digit = text::is_decimal_digit(text::next_code_point(text, p));
  }
  std::size_t pos = from;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const auto b = static_cast<unsigned char>(text[pos]);
    bool digit;
    if (b < 0x80) {
      digit = b >= '0' && b <= '9';
      ++pos;
    } else if (b >= 0xE3 && b <= 0xE9) {  // U+3000–U+9FFF: no decimal digits there
      digit = false;
      pos += 3;
    } else {
      digit = text::is_decimal_digit(text::next_code_point(text, pos));
    }
    if (digit && !previous_is_digit) return here;
    previous_is_digit = digit;
  }
  return std::string_view::npos;
}

// A maximal run of decimal digits: where it begins and how many code points
// it holds.
struct DigitRun {
  std::size_t start = 0;
  std::size_t digits = 0;
};

// The text's digit runs, in order: found once for the three patterns that
// open with "(?<!\d)\d", which can only match at their starts.
std::vector<DigitRun> digit_runs(std::string_view text) {
  std::vector<DigitRun> runs;
  std::size_t pos = 0;
  while ((pos = next_digit_run_start(text, pos)) != std::string_view::npos) {
    DigitRun run{pos, 0};
    while (pos < text.size()) {
      const auto b = static_cast<unsigned char>(text[pos]);
      if (b >= '0' && b <= '9') {
        ++pos;
        ++run.digits;
        continue;
      }
      if (b < 0x80) break;
      std::size_t next = pos;
      if (!text::is_decimal_digit(text::next_code_point(text, next))) break;
      pos = next;
      ++run.digits;
    }
    runs.push_back(run);
  }
  return runs;
}

// Calls on_match for each non-overlapping match of a pattern that begins
// with "(?<!\d)\d", left to right, exactly as a plain search would find
// them. `possible` turns away runs at which the pattern cannot match, so
// that most runs of a text full of figures cost no matcher call.
template <typename Possible, typename OnMatch>
void for_each_digit_run_match(const Pattern& pattern, const text::CheckedText& checked,
                              const std::vector<DigitRun>& runs, Possible possible, OnMatch on_match) {
  if (runs.empty()) return;
  const Pattern::Matcher matcher(pattern, checked);
  std::size_t pos = 0;  // the end of the last match
  for (const DigitRun& run : runs) {
    if (run.start < pos || !possible(run)) continue;
    Match m;
    if (matcher.match_at(run.start, m, /*anchored=*/true)) {
      on_match(m);
      pos = m.end;
    }
  }
}

// "1[3-9]\d{9}(?!\d)": eleven digits exactly, opening with 13 to 19.
template <typename OnMatch>
void for_each_phone(const text::CheckedText& checked, const std::vector<DigitRun>& runs, OnMatch on_match) {
  const std::string_view text = checked.view();
  for_each_digit_run_match(
      patterns().phone, checked, runs,
      [&](const DigitRun& run) {
        return run.digits == 11 && text[run.start] == '1' && text[run.start + 1] >= '3' && text[run.start + 1] <= '9';
      },
      on_match);
}

// "\d{17}[0-9Xx]|\d{15}" before a non-digit: runs of 15, 17 (then X) or 18.
template <typename OnMatch>
void for_each_id(const text::CheckedText& checked, const std::vector<DigitRun>& runs, OnMatch on_match) {
  const std::string_view text = checked.view();
  for_each_digit_run_match(
      patterns().id, checked, runs,
      [](const DigitRun& run) { return run.digits == 15 || run.digits == 17 || run.digits == 18; },
      [&](const Match& m) {
        if (valid_mainland_id(text.substr(m.start, m.end - m.start))) on_match(m);
      });
}

// Whether "(?:\d[ -]?){15}" can match at `pos`: fifteen digits, each perhaps
// followed by one space or hyphen.
bool fifteen_separated_digits(std::string_view text, std::size_t pos) {
  std::size_t digits = 0;
  while (digits < 15 && pos < text.size()) {
    std::size_t next = pos;
    if (!text::is_decimal_digit(text::next_code_point(text, next))) break;
    ++digits;
    pos = next;
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == '-')) ++pos;
  }
  return digits == 15;
}

template <typename OnMatch>
void for_each_bank_card(const text::CheckedText& checked, const std::vector<DigitRun>& runs, OnMatch on_match) {
  constexpr std::size_t CONTEXT = 18;
  const std::string_view text = checked.view();
  for_each_digit_run_match(
      patterns().bank_card, checked, runs,
      [&](const DigitRun& run) { return fifteen_separated_digits(text, run.start); },
      [&](const Match& m) {
        const std::string_view value = text.substr(m.start, m.end - m.start);
        if (!valid_luhn(value)) return;
        std::size_t begin = m.start;
        for (std::size_t i = 0; i < CONTEXT && begin > 0; ++i) begin = text::previous_code_point_start(text, begin);
        std::size_t end = m.end;
        for (std::size_t i = 0; i < CONTEXT && end < text.size(); ++i) text::next_code_point(text, end);
        if (patterns().bank_card_context.search(text.substr(begin, end - begin))) on_match(m);
      });
}

std::int64_t count_emails(const text::CheckedText& checked) {
  std::int64_t n = 0;
  for_each_email(checked, [&](const Match&) { ++n; });
  return n;
}
template <typename ForEach>
std::int64_t count_of(ForEach for_each, const text::CheckedText& checked, const std::vector<DigitRun>& runs) {
  std::int64_t n = 0;
  for_each(checked, runs, [&](const Match&) { ++n; });
  return n;
}

// Salary figures. Every salary keyword holds 工资 or 薪 within its first
// three code points, so a match can only begin up to two code points before
// one of them; only those places are tried, in order. (资 alone, as in 资料
// and 投资, is far more common than 工资.)
std::int64_t count_salaries(const text::CheckedText& checked) {
  const std::string_view text = checked.view();
  const Pattern::Matcher matcher(patterns().salary, checked);
  constexpr std::size_t LOOKBACK = 2;
  constexpr std::string_view WAGE = "工资";
  constexpr std::string_view PAY = "薪";
  std::int64_t n = 0;
  std::size_t untried = 0;  // every start before this has been tried
  // The next 工资 and 薪, each searched again only once it has been passed.
  std::size_t next_wage = find_bytes(text, WAGE, 0);
  std::size_t next_pay = find_bytes(text, PAY, 0);
  while (untried < text.size()) {
    if (next_wage != std::string_view::npos && next_wage < untried) next_wage = find_bytes(text, WAGE, untried);
    if (next_pay != std::string_view::npos && next_pay < untried) next_pay = find_bytes(text, PAY, untried);
    const std::size_t anchor = std::min(next_wage, next_pay);
    if (anchor == std::string_view::npos) break;
    std::size_t start = anchor;
    for (std::size_t i = 0; i < LOOKBACK && start > untried; ++i)
      start = text::previous_code_point_start(text, start);
    if (start < untried) start = untried;
    bool matched = false;
    for (std::size_t c = start; c <= anchor; text::next_code_point(text, c)) {
      Match m;
      if (matcher.match_at(c, m, /*anchored=*/true)) {
        ++n;
        untried = m.end;
        matched = true;
        break;
      }
    }
    if (!matched) {
      untried = anchor;
      text::next_code_point(text, untried);
    }
  }
  return n;
}

}  // namespace

bool is_high_impact_risk_category(std::string_view label) {
  for (auto high : HIGH_IMPACT_RISK_CATEGORIES)
    if (high == label) return true;
  return false;
}

bool valid_mainland_id(std::string_view value) {
  const std::u32string chars = text::to_utf32(value);
  if (chars.size() == 15) {
    for (char32_t c : chars)
      if (!text::is_decimal_digit(c)) return false;
    return true;
  }
  if (chars.size() != 18) return false;
  static constexpr std::array<int, 17> WEIGHTS = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    const int digit = text::digit_value(chars[i]);
    if (digit < 0) return false;
    sum += digit * WEIGHTS[i];
  }
  constexpr std::string_view CHECK = "10X98765432";
  char32_t last = chars[17];
  if (last == 'x') last = 'X';
  return last == static_cast<char32_t>(CHECK[static_cast<std::size_t>(sum % 11)]);
}

bool valid_luhn(std::string_view value) {
  std::vector<int> digits;
  text::for_each_code_point(value, [&](char32_t cp) {
    const int d = text::digit_value(cp);
    if (d >= 0) digits.push_back(d);
  });
  if (digits.size() < 16 || digits.size() > 19) return false;
  bool all_equal = true;
  for (int d : digits) all_equal = all_equal && d == digits.front();
  if (all_equal) return false;
  int sum = 0;
  const std::size_t parity = digits.size() % 2;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int d = digits[i];
    if (i % 2 == parity) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 == 0;
}

RiskCounts detect_sensitive_risks(std::string_view text) {
  if (text.empty()) return {};
  return detect_sensitive_risks(text::CheckedText(text));  // one UTF-8 check for all patterns
}

RiskCounts detect_sensitive_risks(const text::CheckedText& checked) {
  RiskCounts risks;
  if (checked.view().empty()) return risks;
  const Patterns& p = patterns();
  const std::vector<DigitRun> runs = digit_runs(checked.view());
  const auto phones = [](const auto&... a) { for_each_phone(a...); };
  const auto ids = [](const auto&... a) { for_each_id(a...); };
  const auto cards = [](const auto&... a) { for_each_bank_card(a...); };
  const std::array<std::pair<std::string_view, std::int64_t>, 7> counts = {{
      {SENSITIVE_LABEL_PHONE, count_of(phones, checked, runs)},
      {SENSITIVE_LABEL_ID, count_of(ids, checked, runs)},
      {SENSITIVE_LABEL_BANK_CARD, count_of(cards, checked, runs)},
      {SENSITIVE_LABEL_EMAIL, count_emails(checked)},
      {SENSITIVE_LABEL_CONFIDENTIAL, count_confidential(checked)},
      {SENSITIVE_LABEL_SALARY, count_salaries(checked)},
      {SENSITIVE_LABEL_CONTRACT, static_cast<std::int64_t>(p.contract.count(checked))},
  }};
  for (const auto& [label, count] : counts)
    if (count > 0) risks.emplace_back(label, count);
  return risks;
}

namespace {

// What masking does to each byte of a text; the stronger action wins where
// matches of several kinds overlap.
enum Action : unsigned char { KEEP = 0, STAR = 1, HIDE = 2 };

// The kinds that masking hides, in the order of the detection's table.
constexpr std::array<std::string_view, 4> MASKED_LABELS = {SENSITIVE_LABEL_PHONE, SENSITIVE_LABEL_ID,
                                                           SENSITIVE_LABEL_BANK_CARD, SENSITIVE_LABEL_EMAIL};

// Stars the code points of [start, end) except the first `head` and the last
// `tail` counted among those that `counts` accepts (all, or digits only).
template <typename Counts>
void star_between(std::string_view text, std::vector<unsigned char>& actions, std::size_t start,
                  std::size_t end, std::size_t head, std::size_t tail, Counts counts) {
  std::vector<std::pair<std::size_t, std::size_t>> counted;  // byte ranges of counted code points
  for (std::size_t pos = start; pos < end;) {
    const std::size_t at = pos;
    const char32_t cp = text::next_code_point(text, pos);
    if (counts(cp)) counted.emplace_back(at, pos);
  }
  for (std::size_t i = head; i + tail < counted.size(); ++i)
    for (std::size_t b = counted[i].first; b < counted[i].second; ++b)
      actions[b] = std::max<unsigned char>(actions[b], STAR);
}

// One masking pass; `found` (empty) gets the counts of what it masked, the
// kinds above 0 in the order of MASKED_LABELS. `text` is valid UTF-8.
// Returns "" when it masked nothing.
std::string mask_once(std::string_view text, RiskCounts& found, std::vector<std::size_t>& email_ats) {
  const text::CheckedText checked = text::CheckedText::known_valid(text);
  std::vector<unsigned char> actions(text.size(), KEEP);
  email_ats.clear();
  const auto any = [](char32_t) { return true; };
  const auto digit = [](char32_t cp) { return text::is_decimal_digit(cp); };
  std::array<std::int64_t, 4> counts{};
  const std::vector<DigitRun> runs = digit_runs(text);
  for_each_phone(checked, runs, [&](const Match& m) {
    ++counts[0];
    star_between(text, actions, m.start, m.end, 3, 4, any);
  });
  for_each_id(checked, runs, [&](const Match& m) {
    ++counts[1];
    star_between(text, actions, m.start, m.end, 6, 4, any);
  });
  for_each_bank_card(checked, runs, [&](const Match& m) {
    ++counts[2];
    star_between(text, actions, m.start, m.end, 4, 4, digit);
  });
  for_each_email(checked, [&](const Match& m) {
    ++counts[3];
    const std::size_t at = text.find('@', m.start);
    std::size_t second = m.start;
    text::next_code_point(text, second);
    for (std::size_t b = second; b < at; ++b) actions[b] = HIDE;
    email_ats.push_back(at);
  });
  for (std::size_t k = 0; k < MASKED_LABELS.size(); ++k)
    if (counts[k] != 0) found.emplace_back(std::string(MASKED_LABELS[k]), counts[k]);
  // Nothing masked: the caller keeps its text, so no copy is made.
  if (counts == std::array<std::int64_t, 4>{}) return {};

  std::string out;
  out.reserve(text.size());
  std::size_t next_at = 0;  // index into email_ats, which ascend
  bool hidden = false;      // the previous code point was hidden
  for (std::size_t pos = 0; pos < text.size();) {
    // What is kept up to the next masked code point or "@" goes in whole.
    while (next_at < email_ats.size() && email_ats[next_at] < pos) ++next_at;
    std::size_t kept = static_cast<std::size_t>(
        std::find_if(actions.begin() + static_cast<std::ptrdiff_t>(pos), actions.end(),
                     [](unsigned char a) { return a != KEEP; }) -
        actions.begin());
    if (next_at < email_ats.size()) kept = std::min(kept, email_ats[next_at]);
    if (kept > pos) {
      out.append(text, pos, kept - pos);
      hidden = false;
      pos = kept;
      continue;
    }
    const std::size_t at = pos;
    text::next_code_point(text, pos);
    const bool email_at = next_at < email_ats.size() && email_ats[next_at] == at;
    if (actions[at] == HIDE) {
      if (!hidden) out += "***";
      hidden = true;
      continue;
    }
    // A one-character local part still gets its stars, so that the address
    // no longer reads as one.
    if (email_at && !hidden) out += "***";
    hidden = false;
    if (actions[at] == STAR) out += '*';
    else out.append(text, at, pos - at);
  }
  return out;
}

}  // namespace

void add_risk_counts(RiskCounts& into, const RiskCounts& more) {
  for (const auto& entry : more) {
    auto it = std::find_if(into.begin(), into.end(), [&entry](const auto& e) { return e.first == entry.first; });
    if (it == into.end()) into.push_back(entry);
    else it->second += entry.second;
  }
}

MaskedText mask_personal_data(std::string_view text) {
  MaskedText result;
  result.text = text::is_valid_utf8(text) ? std::string(text) : text::make_valid_utf8(text);
  std::vector<std::size_t> email_ats;
  // Each pass leaves no match of what it found; a later pass only meets
  // what the earlier replacements brought together, which is rare and
  // shrinks each time.
  constexpr int MAX_PASSES = 16;
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    RiskCounts found;
    std::string next = mask_once(result.text, found, email_ats);
    if (found.empty()) break;
    add_risk_counts(result.masked, found);
    result.text = std::move(next);
  }
  // Keep the order of the detection's table whatever pass found a kind first.
  const auto rank = [](const std::string& label) {
    return std::find(MASKED_LABELS.begin(), MASKED_LABELS.end(), label) - MASKED_LABELS.begin();
  };
  std::stable_sort(result.masked.begin(), result.masked.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  return result;
}

}  // namespace varnel
