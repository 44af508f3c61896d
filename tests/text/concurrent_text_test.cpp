// Compiled patterns held in function-local statics, and the Unicode
// services, used from several threads at once give what one thread gets:
// match data must be each call's own, and nothing cached may be written
// after it is built.
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"

namespace varnel::text {
namespace {

constexpr unsigned kThreads = 4;
constexpr int kRounds = 40;

// Shared the way the analyzers share theirs: built once, by whichever thread
// comes first.
const std::array<Pattern, 4>& shared_patterns() {
  static const std::array<Pattern, 4> patterns = {
      Pattern(R"(\d+(?:\.\d+)?)"),
      Pattern(R"([A-Za-z]+)", Pattern::CASELESS),
      Pattern(R"(^\s*第.+条)", Pattern::MULTILINE),
      Pattern("<mergeCell", Pattern::BYTES),
  };
  return patterns;
}

// Texts that take every path: ASCII, Chinese (the shortcuts), and text that
// needs ICU (compatibility forms, Turkish and German letters, full-width
// digits). Long enough that the threads' matching overlaps.
std::vector<std::string> texts() {
  std::vector<std::string> out = {
      "第一条 报销须在10个工作日内提交。\n  第二条 金额超过５０００元需审批。\n",
      "İstanbul ŞUBE Straße ﬁnance ＡＢＣ ① ½ 3.14 and ٣٤ items",
      "<mergeCell ref=\"A1:F1\"/><mergeCell ref=\"B2:B3\"/>",
      "Ünïcödé Ǆ ǅ ǆ ΣΑΣ 123 ⅷ 𝟘𝟙𝟚",
  };
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += out[static_cast<std::size_t>(i) % out.size()];
  out.push_back(long_text);
  return out;
}

// Everything the services say about one text, in one comparable string.
std::string outcome(const std::string& text) {
  std::string out;
  for (const Pattern& pattern : shared_patterns()) {
    pattern.for_each_match(text, [&](const Match& m) {
      out += std::to_string(m.start) + "-" + std::to_string(m.end) + "/" + std::to_string(m.start_cp) + ",";
    });
    out += pattern.replace_all(text, "#") + "|";
    Match m;
    const Pattern::Matcher matcher(pattern, text);
    for (std::size_t at = 0; at < text.size(); at += 97)
      if (matcher.match_at(at, m)) out += std::to_string(m.start) + ";";
    out += std::to_string(pattern.count(text)) + "|";
  }
  out += nfkc(text) + "|" + case_fold(text) + "|" + to_lower(text) + "|" + normalized(text);
  return out;
}

TEST(ConcurrentText, SharedPatternsAndUnicodeServicesOnFourThreads) {
  const std::vector<std::string> inputs = texts();
  // The threads go first, so that the patterns are also built while other
  // threads wait on them.
  std::vector<std::vector<std::string>> got(kThreads);
  std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < inputs.size(); ++i)
          got[t].push_back(outcome(inputs[(i + t) % inputs.size()]));
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<std::string> expected;
  for (const auto& input : inputs) expected.push_back(outcome(input));
  for (unsigned t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kRounds * inputs.size());
    for (std::size_t j = 0; j < got[t].size(); ++j) {
      const std::size_t i = (j % inputs.size() + t) % inputs.size();
      // Not ASSERT_EQ: the long text's outcome would flood the log.
      ASSERT_TRUE(got[t][j] == expected[i]) << "thread " << t << ", input " << i << ", result " << j;
    }
  }
}

}  // namespace
}  // namespace varnel::text
