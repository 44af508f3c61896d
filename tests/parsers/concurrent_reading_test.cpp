// The readers on several threads at once give what one thread gives. Each
// reading opens its own poppler document, zip archive and XML parsers; what
// the libraries share between documents (poppler's global tables and its
// message hook, ICU data) is set up once and only read afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "varnel/parsers/parse_document.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kThreads = 4;
constexpr int kRounds = 12;

std::vector<fs::path> fixture_documents() {
  std::vector<fs::path> files;
  for (const char* folder : {"pdf", "office"})
    for (const auto& entry : fs::directory_iterator(fs::path(VARNEL_FIXTURES_DIR) / folder))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ConcurrentReading, FourThreadsReadEveryFixtureAsOneThreadDoes) {
  const std::vector<fs::path> files = fixture_documents();
  const std::size_t n = files.size();

  // The threads go first, so that in a process of its own this test also
  // covers the first PDF of the process being opened on several threads at
  // once (poppler's message hook and global tables being set up).
  // got[thread][round][file]
  std::vector<std::vector<std::vector<ParseResult>>> got(
      kThreads, std::vector<std::vector<ParseResult>>(kRounds, std::vector<ParseResult>(n)));
  std::barrier round_start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        round_start.arrive_and_wait();
        for (std::size_t i = 0; i < n; ++i) {
          // Even rounds: every thread reads the same file at the same time.
          // Odd rounds: each thread starts elsewhere, so different documents
          // and formats are read side by side.
          const std::size_t k = round % 2 == 0 ? i : (i + t * n / kThreads + round) % n;
          got[t][round][k] = parse_document(files[k]);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<ParseResult> expected;
  for (const auto& file : files) expected.push_back(parse_document(file));
  // A reader failing on every file would agree with itself: make sure each
  // format is really read.
  for (const char* suffix : {".pdf", ".docx", ".xlsx", ".pptx"}) {
    bool read = false;
    for (std::size_t k = 0; k < n; ++k)
      read |= files[k].extension() == suffix && expected[k].status == DIRECT && !expected[k].text.empty();
    EXPECT_TRUE(read) << "no " << suffix << " fixture was read";
  }

  for (unsigned t = 0; t < kThreads; ++t)
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t k = 0; k < n; ++k)
        EXPECT_EQ(got[t][round][k], expected[k])
            << files[k].filename() << " on thread " << t << ", round " << round;
}

}  // namespace
}  // namespace varnel
