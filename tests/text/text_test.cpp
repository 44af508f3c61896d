#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "varnel/text/hex.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::text {
namespace {

TEST(Utf8, CountsAndSlicesCodePoints) {
  const std::string s = "a文𠀀b";  // 1 + 3 + 4 + 1 bytes
  EXPECT_EQ(code_point_count(s), 4u);
  EXPECT_EQ(slice(s, 1, 3), "文𠀀");
  EXPECT_EQ(slice(s, 3, 99), "b");
  EXPECT_EQ(slice(s, 5, 9), "");
  EXPECT_EQ(byte_offset(s, 2), 4u);
  EXPECT_EQ(to_utf8(to_utf32(s)), s);
  // Counted eight bytes at a time: every prefix of a longer mixed text, so
  // that each kind of byte meets each place in a word and the tail.
  const std::string mixed = "ab文𠀀ç，Ａ\u3000x𠀀中文zé\x80\xBF\xFF\xC0";
  for (std::size_t n = 0; n <= mixed.size(); ++n) {
    std::size_t starts = 0;
    for (std::size_t i = 0; i < n; ++i) starts += (static_cast<unsigned char>(mixed[i]) & 0xC0) != 0x80;
    EXPECT_EQ(code_point_count(std::string_view(mixed).substr(0, n)), starts) << n;
  }
}

TEST(Utf8, ValidationRejectsWhatStrictDecodersReject) {
  struct Case { std::string bytes; bool valid; } cases[] = {
      {"plain", true},
      {"\xE4\xB8\xAD", true},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xE4\xB8", false},          // truncated
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  // The same faults after a run of Chinese text, which is checked in a loop
  // of its own, and between two such runs.
  for (const auto& c : cases) {
    if (c.bytes == "plain") continue;
    EXPECT_EQ(is_valid_utf8("中文，\uFF01" + c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(is_valid_utf8("中文" + c.bytes + "中文"), c.valid) << c.bytes;
  }
  EXPECT_FALSE(is_valid_utf8("中文\xE4\x41\x80"));
  EXPECT_FALSE(is_valid_utf8("中文\xE4\xB8\xC0"));
  EXPECT_FALSE(is_valid_utf8("中文\xE0\x80\x80"));  // overlong
  EXPECT_TRUE(is_valid_utf8("中文\xE0\xA0\x80\xED\x9F\xBF中"));
  EXPECT_EQ(make_valid_utf8("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Hex, EveryByteGoesThereAndBackAndOtherFormsAreRefused) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string hex = hex_of_bytes(all);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
  EXPECT_EQ(bytes_of_hex(hex), all);
  EXPECT_EQ(bytes_of_hex(""), "");
  for (const std::string_view other : {"a", "0g", "FF", "0 ", "abc"}) EXPECT_FALSE(bytes_of_hex(other)) << other;
}

TEST(Utf8, EscapesWhatATerminalWouldObey) {
  const struct {
    std::string_view text, shown;
  } cases[] = {
      {"资料/a.txt", "资料/a.txt"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
      {std::string_view("\0\x7f", 2), "\\x00\\x7f"},
      {"\xc2\x9b" "31m", "\\u009b31m"},       // CSI as a C1 code point
      {"\xc2\xa0\xe3\x80\x80", "\xc2\xa0\xe3\x80\x80"},  // white space that prints stays
      {"\xff\x1b", "\xef\xbf\xbd\\x1b"},      // an invalid byte shows as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(text::escape_controls(c.text), c.shown) << c.text;
}

TEST(Unicode, WhiteSpaceIsExactlyTheProductSet) {
  const char32_t in_set[] = {0x09, 0x0D, 0x1C, 0x1F, 0x20, 0x85, 0xA0, 0x1680,
                             0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t cp : in_set) EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  // Mostly neighbours of the ranges above: 0x08 and 0x0E enclose 0x09 to 0x0D, 0x1B and 0x21
  // enclose 0x1C to 0x20.
  const char32_t not_in_set[] = {0x08, 0x0E, 0x1B, 0x21, 0x200B, 0xFEFF, 0x180E, 0x84};
  for (char32_t cp : not_in_set) EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  EXPECT_EQ(strip("\x1c\u3000 甲 乙\u2029\t"), "甲 乙");
  EXPECT_EQ(strip("\u200b甲"), "\u200b甲");
}

TEST(Unicode, NormalisationAndFolding) {
  // Each pair crosses the boundary of the ASCII/CJK shortcut in its own way.
  EXPECT_EQ(nfkc("文档ABC"), "文档ABC");
  EXPECT_EQ(nfkc("\u3000甲㈱"), " 甲(株)");
  EXPECT_EQ(nfkc("甲\uFA10"), "甲\u585A");  // compatibility ideograph
  EXPECT_EQ(case_fold("文档ABC カナ"), "文档abc カナ");
  EXPECT_EQ(case_fold("ＡＢＣ文"), "ａｂｃ文");
  EXPECT_EQ(case_fold("ΣΑ文"), "σα文");
  EXPECT_EQ(to_lower("报告.DOCX"), "报告.docx");
  EXPECT_EQ(to_lower("İ.TXT"), "i\u0307.txt");
  EXPECT_EQ(nfkc("Ｗｏｒｄ①"), "Word1");
  EXPECT_EQ(case_fold("Straße"), "strasse");
  EXPECT_EQ(normalized("ＡＢＣ"), "abc");
  EXPECT_EQ(to_lower(".DOCX"), ".docx");
  // is_case_folded agrees with case_fold on both sides of its shortcut.
  for (const char* t : {"", "文档abc/报告.docx", "文档ABC", "ａｂｃ文", "ＡＢＣ文", "σα文", "ΣΑ文", "strasse", "Straße", "ß"})
    EXPECT_EQ(is_case_folded(t), case_fold(t) == t) << t;
}

// NFKC and then full case folding of the whole text by ICU, through UTF-16:
// what normalized must give, however it splits the text.
std::string icu_normalized(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc_form = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString s = nfkc_form->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  EXPECT_TRUE(U_SUCCESS(status));
  std::string out;
  return s.toUTF8String(out);
}

TEST(Unicode, NormalizedGivesWholeTextNfkcAndFolding) {
  // Texts that cross the characters normalized maps itself (ASCII, CJK, the
  // punctuation blocks) with what only ICU knows, on both sides of them.
  const char* const texts[] = {
      "",
      "【通知】公司，ＡＢＣ：１２３。“引号”‘单’—…《书名》\u3000结束！",
      "ＡＢＣｘｙｚ０１２９　Ｗｏｒｄ",        // full-width letters, digits, space
      "第Ⅻ章ⅻ节Ⅳ", "ﬁle ﬂow ﬀ", "\uF900\uFA10\uFA2E甲", "한국어 텍스트 \u1100\u1161\u11A8",
      "e\u0301", "Ａ\u0301", "A\u0301中", "中\u0301", "，\u0301", "\u3000\u0301", "。\u20DD",
      "カ\u3099", "か\u3099中", "\u302A中", "中\u302A", "\u3099", "\u0301Ａ",
      "İstanbul", "\u212Aelvin", "\u017Fs", "Straße ＳＴＲＡẞＥ", "ΣΑΣ", "㈱㍿①⑩", "\u2026\u2025",
      "\u2000\u200A\u2028\u205F\u202F", "\uFF5F\uFF61\uFF9E\uFFE5\uFFE3", "\u2126\u212B",
      "\uFEFF中", "a\u200Bb", "𠀀𪜀中", "\U0001D400\U0001F600", "\u00C5\u00BD\u00A0",
      "ﾊﾟﾝ", "ｶﾞ", "ｶ\uFF9E"};
  for (const char* t : texts) {
    EXPECT_EQ(normalized(t), icu_normalized(t)) << t;
    EXPECT_EQ(normalized(t), case_fold(nfkc(t))) << t;
  }
  // Invalid UTF-8 goes to ICU as it went before, piece by piece.
  const std::string invalid[] = {"\xE4\xB8中", "中\xFF文", "\xC3", "a\xC3", "\xED\xA0\x80中",
                                 "abc\xE3\x80", "\xEF\xBC" "a", "\x80\x80中", "Ａ\xE2\x80", "\xF0\x9F中Ｂ",
                                 "e\xCC", "，\xEF\xBC\x8CＣ"};
  for (const std::string& t : invalid) EXPECT_EQ(normalized(t), case_fold(nfkc(t))) << t;

  // Every character that normalized may map itself, alone and between
  // neighbours that combine with it or cut it off.
  const auto check = [](char32_t first, char32_t last) {
    for (char32_t cp = first; cp <= last; ++cp) {
      const std::string c = to_utf8(cp);
      for (const std::string& t : {c, "A" + c, c + "\u0301", c + "\u3099", "\u1100" + c + "\u1161",
                                   c + "中" + c})
        ASSERT_EQ(normalized(t), icu_normalized(t)) << std::hex << static_cast<std::uint32_t>(cp);
    }
  };
  check(0x01, 0x7F);
  check(0x1FF0, 0x2090);
  check(0x2FF0, 0x3050);
  check(0x3FF0, 0xA010);
  check(0xFEF0, 0xFFFD);
}

TEST(Unicode, CategoriesIncludeNewerAdditions) {
  // Late additions to Unicode: a character database from before they were assigned reports Cn
  // here.
  EXPECT_EQ(general_category(0x2EBF0), GeneralCategory::Lo);
  EXPECT_EQ(general_category(0x2FFC), GeneralCategory::So);
  EXPECT_EQ(general_category(0x31EF), GeneralCategory::So);
  EXPECT_EQ(general_category(0xE000), GeneralCategory::Co);
  EXPECT_EQ(general_category(0x0378), GeneralCategory::Cn);
  EXPECT_EQ(general_category(0x01), GeneralCategory::Cc);
  EXPECT_TRUE(is_decimal_digit(0x0663));   // Arabic-Indic three
  EXPECT_EQ(digit_value(0xFF17), 7);       // full-width seven
  EXPECT_EQ(digit_value(0x11F55), 5);      // Kawi five
  EXPECT_EQ(digit_value(U'a'), -1);
}

TEST(Pattern, WhiteSpaceEscapeMeansTheProductSet) {
  const Pattern ws(R"(^\s+$)");
  EXPECT_TRUE(ws.search("\x1c\x1d\x1e\x1f \u3000"));
  EXPECT_FALSE(ws.search("\u200b"));
  const Pattern in_class(R"(^[\s,]+$)");
  EXPECT_TRUE(in_class.search(", \x1f"));
}

TEST(Pattern, DigitEscapeTakesEveryDecimalDigit) {
  const Pattern digits(R"(^\d+$)");
  EXPECT_TRUE(digits.search("0１٣\U00011F50\U0001E4F9"));
  EXPECT_FALSE(digits.search("²"));  // No, not Nd
}

TEST(Pattern, CaselessClassesTakeTheSpecialLetters) {
  const Pattern letters("^[A-Z]+$", Pattern::CASELESS);
  EXPECT_TRUE(letters.search("abcXYZ\u0130\u0131\u017F\u212A"));
  const Pattern word("^final$", Pattern::CASELESS);
  EXPECT_TRUE(word.search("FINAL"));
  EXPECT_TRUE(word.search("f\u0130nal"));
}

TEST(Pattern, MultilineEndsLinesOnlyAtLineFeed) {
  const Pattern line("^x$", Pattern::MULTILINE);
  // The x before the carriage return doesn't count, since $ wants a line feed or the end of the
  // text; the first and last x do.
  EXPECT_EQ(line.count("x\nx\r\nx"), 2u);
  EXPECT_EQ(line.count("x\rx"), 0u);
}

TEST(Pattern, CountsNonOverlappingMatchesWithCodePointOffsets) {
  const Pattern p("aa");
  EXPECT_EQ(p.count("aaaaa"), 2u);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // The first 号 lies at bytes 3 to 6 but at code points 1 to 2, so byte offsets would fail this
  // test.
  Pattern("号").for_each_match("甲号乙号", [&](const Match& m) {
    spans.emplace_back(m.start_cp, m.end_cp);
  });
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(Pattern("b*").count("abc"), 4u);  // "", "b", "", "": empty matches step forward
  EXPECT_EQ(Pattern(R"(\d)").replace_all("a1b٢", "#"), "a#b#");
}

TEST(Pattern, BytesModeSearchesRawBytes) {
  const Pattern p("<mergeCell", Pattern::BYTES);
  // The length is 1 + 10 + 11 + 1 + 10 = 33 bytes. 0xFF and 0xFE can't occur in valid UTF-8, and a
  // pattern without BYTES throws on such text.
  EXPECT_EQ(p.count(std::string("\xFF<mergeCell ref=\"A1\"/>\xFE<mergeCell", 33)), 2u);
}

TEST(Pattern, RejectsInvalidInput) {
  EXPECT_THROW(Pattern("("), std::invalid_argument);
  EXPECT_THROW(Pattern("a").search("\xFF"), std::invalid_argument);
  EXPECT_THROW(Pattern("a").count("\xFF"), std::invalid_argument);
  EXPECT_THROW(CheckedText("a\xE4\xB8"), std::invalid_argument);
}

TEST(Pattern, CheckedTextGivesTheSameMatches) {
  const std::string s = "号1号22号333";
  const CheckedText checked(s);
  const Pattern digits(R"(\d+)");
  EXPECT_EQ(digits.count(checked), digits.count(s));
  std::vector<std::size_t> starts;
  digits.for_each_match(checked, [&](const Match& m) { starts.push_back(m.start_cp); });
  EXPECT_EQ(starts, (std::vector<std::size_t>{1, 3, 6}));
  Match m;
  // The offset says where the search begins, not where the match must start: this match starts at
  // byte 3, after the first 号.
  ASSERT_TRUE(Pattern::Matcher(digits, checked).match_at(0, m));
  EXPECT_EQ(s.substr(m.start, m.end - m.start), "1");
}

}  // namespace
}  // namespace varnel::text
