// The scan on several threads: the pool's contract, and outputs that do not
// depend on the number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/parsers/parse_document.hpp"
#include "varnel/planner/planner.hpp"
#include "varnel/scanner/scanner.hpp"
#include "varnel/scanner/work_pool.hpp"

namespace varnel {
namespace {

using testing::TempDir;

// The first callback gets the task index and the number of the worker that runs it, and may run on
// several threads at once. The second is called once per finished task on the thread that called
// run_tasks().
TEST(ParallelPool, RunsEveryTaskOnceAndReportsEachOnTheCallingThread) {
  for (unsigned workers : {1u, 2u, 8u}) {
    // Atomic, since workers count at the same time. Atomics cannot be copied or moved, so the
    // vector gets its full size here and cannot grow.
    std::vector<std::atomic<int>> runs(500);
    std::vector<std::atomic<int>> by_worker(workers);
    const auto caller = std::this_thread::get_id();
    // These two are plain variables, which is correct only because progress is reported on the
    // calling thread; the id comparison below checks exactly that.
    std::size_t done = 0;
    bool done_elsewhere = false;
    const bool completed = run_tasks(
        runs.size(), workers, {},
        [&](std::size_t i, unsigned worker) {
          ++runs[i];
          // at() throws for a worker number outside 0 to workers - 1, so a wrong number makes the
          // test fail instead of writing past the vector.
          ++by_worker.at(worker);
        },
        [&] {
          ++done;
          done_elsewhere = done_elsewhere || std::this_thread::get_id() != caller;
        });
    EXPECT_TRUE(completed);
    EXPECT_EQ(done, runs.size()) << workers;
    EXPECT_FALSE(done_elsewhere);
    // A value of 0 would mean a lost task and 2 a task handed out twice; the total in done could
    // not tell these apart.
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
  }
}

// With several workers, other tasks are still under way when task 20 throws. run_tasks() must wait
// for them before rethrowing, because they use variables of the caller by reference.
TEST(ParallelPool, FailureStopsNewTasksAndIsRethrownAfterTheOthersFinish) {
  for (unsigned workers : {1u, 4u}) {
    std::atomic<int> started{0}, running{0};
    EXPECT_THROW(run_tasks(10'000, workers, {},
                           [&](std::size_t i, unsigned) {
                             ++started;
                             ++running;
                             // Keeps tasks running long enough to overlap with the failure.
                             std::this_thread::sleep_for(std::chrono::microseconds(50));
                             --running;
                             // Thrown after the counter has gone down. Otherwise the failing task
                             // itself would leave running at 1 and the check below could not
                             // succeed.
                             if (i == 20) throw std::logic_error("boom");
                           }),
                 std::logic_error);
    EXPECT_EQ(running.load(), 0) << "a task was still running when the failure surfaced";
    EXPECT_LT(started.load(), 10'000);
  }
}

// A stop is not an error: run_tasks() returns false instead of throwing.
TEST(ParallelPool, StopRequestEndsPromptly) {
  for (unsigned workers : {1u, 3u}) {
    std::stop_source source;
    std::atomic<int> started{0};
    const bool completed = run_tasks(100'000, workers, source.get_token(), [&](std::size_t, unsigned) {
      // The atomic increment hands out each value once, so exactly one task sees 30 and asks for
      // the stop.
      if (++started == 30) source.request_stop();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    EXPECT_FALSE(completed);
    // Tasks already started at that moment may still finish, so the limit leaves room above 30
    // while staying far below 100,000.
    EXPECT_LT(started.load(), 100);
  }
  // A stop asked for while progress is reported, even when every task has
  // already finished, stops the reporting there and abandons the work.
  for (unsigned workers : {1u, 3u}) {
    std::stop_source source;
    std::size_t done = 0;
    const bool completed = run_tasks(400, workers, source.get_token(), [](std::size_t, unsigned) {},
                                     [&] {
                                       // The request comes from inside the progress callback, so
                                       // the count must stand at exactly 10 afterwards, even if
                                       // the workers have long run through all 400 empty tasks.
                                       if (++done == 10) source.request_stop();
                                     });
    EXPECT_FALSE(completed);
    EXPECT_EQ(done, 10u) << workers;
  }
}

// The first argument is the number asked for and the second the number of tasks. The result is the
// smaller of the two but at least 1, so 8 workers for 3 tasks give 3, and for no tasks 1. Asking
// for 0 leaves the choice to the function.
TEST(ParallelPool, WorkerCount) {
  EXPECT_EQ(worker_count(1, 100), 1u);
  EXPECT_EQ(worker_count(8, 3), 3u);
  EXPECT_EQ(worker_count(8, 0), 1u);
  EXPECT_GE(worker_count(0, 100), 1u);
}

// A folder of real documents with everything that crosses documents: byte
// copies, equal texts under other names, version families, unreadable files,
// sensitive information and several themes.
void fill_real_folder(const TempDir& dir) {
  const std::filesystem::path samples = std::filesystem::path(VARNEL_FIXTURES_DIR) / ".." / ".." /
                                        "examples" / "sample-documents";
  std::filesystem::copy(samples, dir.path() / "资料", std::filesystem::copy_options::recursive);
  const std::filesystem::path fixtures(VARNEL_FIXTURES_DIR);
  for (const char* kind : {"office", "pdf"})
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / kind)) {
      // copy_file() does not create folders, so the caller must have made "样本/office" and "样本/pdf"
      // before calling this function.
      std::filesystem::copy_file(entry.path(), dir.path() / "样本" / kind / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  // The three rounds produce the groups: the same docx under the names v0, v1 and v2, three md
  // files with equal text under different names, and txt files of one name whose text differs by a
  // digit.
  for (int round = 0; round < 3; ++round) {
    const std::string suffix = std::to_string(round);
    std::filesystem::create_directories(dir.path() / "版本" / suffix);
    std::filesystem::copy_file(fixtures / "office" / "sales_report.docx",
                               dir.path() / "版本" / suffix / ("季度销售报告_v" + suffix + ".docx"));
    dir.write("版本/" + suffix + "/季度销售报告_final.txt", "第" + suffix + "季度销售情况说明，联系电话13812345678。");
    dir.write("制度/差旅费报销管理办法" + suffix + ".md", "差旅费报销管理办法：出差人员须在返回后十日内提交报销单据。");
  }
}

// Takes the scan on one thread as the reference and compares the scans with 2 and 8 threads
// against it, including the groups that need several documents to be seen together.
TEST(ParallelScan, ResultIsTheSameWhateverTheNumberOfThreads) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "样本" / "office");
  std::filesystem::create_directories(dir.path() / "样本" / "pdf");
  fill_real_folder(dir);
  const ScanResult one = scan_folder(dir.path(), {.jobs = 1});
  // Guards against an almost empty folder, with which the comparison would succeed without proving
  // much.
  ASSERT_GT(one.records.size(), 30u);
  bool has_duplicate = false, has_version = false;
  for (const auto& r : one.records) {
    has_duplicate = has_duplicate || !r.duplicate_group.empty();
    has_version = has_version || !r.version_group.empty();
  }
  EXPECT_TRUE(has_duplicate && has_version) << "the folder should exercise both kinds of group";
  for (unsigned jobs : {2u, 8u}) {
    std::vector<std::int64_t> handled;
    const ScanResult many = scan_folder(
        dir.path(), {.progress_callback =
                         [&](std::string_view phase, std::int64_t current, std::int64_t) {
                           // Other phases report through the same callback with counts of their
                           // own, so only the reading phase is collected.
                           if (phase == "正在检查资料能否读取") handled.push_back(current);
                         },
                     .jobs = jobs});
    EXPECT_EQ(many.records, one.records) << jobs;
    EXPECT_EQ(many.knowledge_base_plans, one.knowledge_base_plans) << jobs;
    EXPECT_EQ(many.access_errors, one.access_errors) << jobs;
    EXPECT_EQ(many.skipped_system_files, one.skipped_system_files) << jobs;
    // Progress counts up by one per file, as on one thread.
    ASSERT_EQ(handled.size(), one.records.size());
    for (std::size_t i = 0; i < handled.size(); ++i) EXPECT_EQ(handled[i], static_cast<std::int64_t>(i + 1));
  }
}

// A cancelled scan throws ScanCancelled and gives no partial result. The 400 files leave plenty of
// work after the request at the tenth.
TEST(ParallelScan, StopRequestCancelsTheScan) {
  TempDir dir;
  for (int i = 0; i < 400; ++i) dir.write("d/" + std::to_string(i) + ".txt", "内容" + std::to_string(i));
  for (unsigned jobs : {1u, 4u}) {
    std::stop_source source;
    std::int64_t last = 0;
    ScanOptions options{.progress_callback =
                            [&](std::string_view, std::int64_t current, std::int64_t) {
                              last = current;
                              if (current == 10) source.request_stop();
                            },
                        .jobs = jobs,
                        .stop = source.get_token()};
    EXPECT_THROW(scan_folder(dir.path(), options), ScanCancelled);
    // Reaching 400 would mean that the scan had gone through to the end before it noticed the
    // request.
    EXPECT_LT(last, 400) << jobs;
  }
}

TEST(ExamineDocument, FileThatVanishesIsAnAccessError) {
  TempDir dir;
  const auto path = dir.write("a.txt", "正文");
  platform::StatusReader status;
  // Removing the file after its path is known imitates a file that disappears between the walk and
  // the reading.
  std::filesystem::remove(path);
  const DocumentOutcome outcome = examine_document(path, dir.path(), true, status);
  ASSERT_TRUE(std::holds_alternative<AccessError>(outcome));
  // The line begins with the path followed by a colon, the same form that scan_folder() reports
  // among its access errors.
  EXPECT_TRUE(std::get<AccessError>(outcome).line.starts_with(path.string() + ": "));
}

// The third argument asks for the content. With true the outcome is an ExaminedDocument, and with
// false, as in the last check, a plain FileRecord without facts.
TEST(ExamineDocument, KeepsFactsButNoText) {
  TempDir dir;
  const auto path = dir.write("销售/报价说明.txt", "报价联系人电话13812345678，报价有效期三十天，合同金额人民币十万元整。");
  const DocumentOutcome outcome = examine_document(path, dir.path(), true);
  ASSERT_TRUE(std::holds_alternative<ExaminedDocument>(outcome));
  const auto& examined = std::get<ExaminedDocument>(outcome);
  EXPECT_GT(examined.facts.parsed.content_length, 20);
  EXPECT_TRUE(examined.facts.text_hash.has_value());
  // The telephone number in the text is what makes this list non-empty.
  EXPECT_FALSE(examined.facts.sensitive_risks.empty());
  EXPECT_EQ(examined.facts.record.relative_path, "销售/报价说明.txt");
  EXPECT_FALSE(examined.knowledge_base.empty());
  EXPECT_TRUE(std::holds_alternative<FileRecord>(examine_document(path, dir.path(), false)));
}

// A text within the planner's body limit is normalised once for the text
// hash and the planner: the facts and the knowledge base are those that
// normalising separately gives, for texts that normalisation changes and
// for one past the limit.
TEST(ExamineDocument, SharedNormalisationGivesTheSeparateResults) {
  TempDir dir;
  // The first text has full-width letters and a ligature that normalisation replaces. The second
  // is 3 characters below the limit, as 7 characters follow the BODY_SCAN_LIMIT - 10 letters. In
  // the third the business words begin beyond the limit.
  const std::vector<std::string> texts = {
      "ＨＲ人事制度：员工入职、离职与考勤办法ﬁ，ＩＴ系统账号权限",
      std::string(BODY_SCAN_LIMIT - 10, 'a') + "销售报价ＡＢＣ",  // just within the limit
      [] {
        std::string long_text;
        for (std::size_t i = 0; i < BODY_SCAN_LIMIT + 5; ++i) long_text += "Ａ";
        return long_text + "销售客户报价";
      }(),
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto path = dir.write("制度/文件" + std::to_string(i) + ".txt", texts[i]);
    const DocumentOutcome outcome = examine_document(path, dir.path(), true);
    ASSERT_TRUE(std::holds_alternative<ExaminedDocument>(outcome)) << i;
    const auto& examined = std::get<ExaminedDocument>(outcome);
    // Parses the file a second time, so the values compared below come from a separate pass and
    // not from data that examine_document() kept.
    const AnalysisInput item{path, examined.record, parse_document(path)};
    const DocumentFacts separate = document_facts(item);
    EXPECT_EQ(examined.facts.text_hash, separate.text_hash) << i;
    EXPECT_EQ(examined.facts.sensitive_risks, separate.sensitive_risks) << i;
    EXPECT_EQ(examined.knowledge_base, assign_category(item)) << i;
  }
}

}  // namespace
}  // namespace varnel
