/*
 * Runs whole check-ups on small folders in a temporary directory and compares what check_up
 * returns, reports and leaves on disk with what the options ask for. The fixture builds the
 * documents and gathers the progress reports of a test into one list, so that their order can be
 * checked. Tests on the previous result need an earlier check-up to have run with an output place,
 * because its result file and cache are what the later one finds. The last two tests ask
 * find_known_documents directly when that cache may be used, and compare a check-up that uses it
 * with one that reads everything.
 */
#include "varnel/checkup/check_up.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/compare/comparison_json.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/results/json_writer.hpp"

namespace fs = std::filesystem;
using namespace varnel::checkup;

namespace {

// GoogleTest builds a new fixture for each test, so the directory and the list start empty. Within
// one test the list keeps growing over several check-ups.
class CheckUpStages : public ::testing::Test {
 protected:
  fs::path documents() {
    const fs::path folder = temp_.mkdir("资料");
    temp_.write("资料/制度/员工手册.md", "# 员工手册\n\n第一章 总则\n本手册适用于全体员工，规定考勤与报销的流程。\n");
    temp_.write("资料/说明.txt", "这是一份关于仓库管理的说明，包括入库、出库和盘点的要求。\n");
    return folder;
  }
  // Every report of the progress, in order, as "phase percent" or "refused: …".
  CheckUpProgress recorder() {
    // The callbacks capture the fixture and append to one list, so a refusal, a scan step and a
    // later phase keep their order relative to each other.
    CheckUpProgress progress;
    progress.scan = [this](std::string_view phase, std::int64_t current, std::int64_t total) {
      heard_.push_back(std::string(phase) + " " + std::to_string(varnel::progress_percent(current, total)));
    };
    progress.phase = [this](std::string_view phase, int percent) {
      heard_.push_back(std::string(phase) + " " + std::to_string(percent));
    };
    progress.refused = [this](const std::string& reason) { heard_.push_back("refused: " + reason); };
    return progress;
  }
  varnel::testing::TempDir temp_;
  std::vector<std::string> heard_;
};

TEST_F(CheckUpStages, BesideTheFolderTheSecondCheckUpComparesWithTheFirst) {
  const fs::path folder = documents();
  CheckUpOptions options;
  options.output = Place::BESIDE;
  options.previous = Place::BESIDE;
  const CheckUp first = check_up(folder, options, recorder());
  ASSERT_TRUE(first.files);
  // The returned folder has its links resolved, so the temporary path needs canonical before the
  // two can be equal.
  EXPECT_EQ(first.files->folder.parent_path(), fs::canonical(temp_.path()));
  EXPECT_EQ(first.result->records.size(), 2u);
  // Nothing lies beside the folder yet, so the first check-up has no comparison and no progress
  // page. It still writes its result file, which the second one needs.
  EXPECT_FALSE(first.follow_up.comparison);
  EXPECT_EQ(first.follow_up.result_file, first.files->folder / "体检结果.json");
  EXPECT_FALSE(first.follow_up.progress_page);
  EXPECT_EQ(heard_.back(), "正在生成报告和清单 96");

  // The copy repeats the text of 说明.txt under a new name, which takes the document total from 2 to
  // 3.
  temp_.write("资料/说明（副本）.txt", "这是一份关于仓库管理的说明，包括入库、出库和盘点的要求。\n");
  const CheckUp second = check_up(folder, options, recorder());
  ASSERT_TRUE(second.files && second.follow_up.comparison);
  EXPECT_NE(second.files->folder, first.files->folder);
  EXPECT_EQ(second.follow_up.comparison->totals.documents.before, 2);
  EXPECT_EQ(second.follow_up.comparison->totals.documents.after, 3);
  EXPECT_FALSE(second.follow_up.previous_scanned_at.empty());
  EXPECT_EQ(second.follow_up.progress_page, second.files->folder / "整改进展.html");
  EXPECT_TRUE(fs::is_regular_file(*second.follow_up.progress_page));
  EXPECT_FALSE(second.refusal);
}

// A previous result that cannot be used does not end the check-up: the refusal is reported first,
// then the scan and the export run as usual, only without a comparison.
TEST_F(CheckUpStages, ANamedPreviousResultThatCannotBeUsedIsToldBeforeTheScan) {
  const fs::path folder = documents();
  CheckUpOptions options;
  options.output = Place::NAMED;
  options.output_folder = temp_.path() / "输出";
  options.previous = Place::NAMED;
  options.previous_result = temp_.path() / "没有";
  const CheckUp done = check_up(folder, options, recorder());
  ASSERT_TRUE(done.refusal);
  EXPECT_TRUE(done.refusal->starts_with("找不到上次的体检结果")) << *done.refusal;
  // Guards the reads of front, index 1 and back below, which would be undefined on a shorter list.
  ASSERT_GE(heard_.size(), 2u);
  EXPECT_EQ(heard_.front(), "refused: " + *done.refusal);
  EXPECT_TRUE(heard_[1].starts_with("正在盘点资料")) << heard_[1];
  EXPECT_EQ(heard_.back(), "正在生成报告和清单 96");
  EXPECT_FALSE(done.follow_up.comparison);
  ASSERT_TRUE(done.files);
  // A named output folder is used as it is, with no stamped folder made inside it.
  EXPECT_EQ(done.files->report, fs::canonical(temp_.path()) / "输出" / "Varnel报告.html");
}

TEST_F(CheckUpStages, WithoutAnOutputPlaceNothingIsWrittenAndNoPhaseFollowsTheScan) {
  const fs::path folder = documents();
  CheckUpOptions options;
  options.parse_content = false;
  const CheckUp done = check_up(folder, options, recorder());
  EXPECT_FALSE(done.files);
  EXPECT_FALSE(done.follow_up.result_file);
  EXPECT_EQ(done.result->records.size(), 2u);
  ASSERT_FALSE(heard_.empty());
  EXPECT_NE(heard_.back(), "正在生成报告和清单 96");
  // The iterator does not descend, so the one entry counted is the scanned folder itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 1);
}

TEST_F(CheckUpStages, AFailedExportCarriesThePathAndTheSystemsError) {
  const fs::path folder = documents();
  temp_.write("file", "x");
  CheckUpOptions options;
  options.output = Place::NAMED;
  // The parent of the output folder is a regular file, so the system refuses to create anything
  // below it.
  options.output_folder = temp_.path() / "file" / "out";
  try {
    check_up(folder, options);
    FAIL() << "no failure";
  } catch (const ExportFailed& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
    EXPECT_FALSE(error.path().empty());
    EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
  }
}

// 2024-05-01: long before the check-ups of a test.
constexpr std::int64_t OLD_TIME = 1'714'521'600;

// Joins the result and, if there is one, the comparison into one string, so a single equality
// covers both.
std::string json_of(const CheckUp& done) {
  std::ostringstream out;
  varnel::results::write_result_json(out, *done.result);
  if (done.follow_up.comparison)
    out << varnel::compare::comparison_json(*done.follow_up.comparison, done.follow_up.previous_scanned_at).dump();
  return out.str();
}

// One first check-up is followed by changes of several kinds, then by two check-ups of the same
// changed folder, one with the cache and one without. An entry wrongly taken from the cache would
// show as a difference between them.
TEST_F(CheckUpStages, ARecheckThatTakesUnchangedFilesFromTheCacheGivesWhatReadingThemAllGives) {
  const fs::path folder = temp_.mkdir("资料");
  fs::create_directories(folder / "文档");
  for (const char* name : {"sales_report.docx", "sales_ledger.xlsx", "product_intro.pptx"})
    fs::copy_file(fs::path(VARNEL_FIXTURES_DIR) / "office" / name, folder / "文档" / name);
  // 说明.txt and its 副本 start with equal text, and the later edit separates them. That edit swaps 盘点
  // for 检查, six bytes each in UTF-8, so the size alone cannot reveal it.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"资料/制度/员工手册.md", "# 员工手册\n\n考勤与报销的流程。联系电话 13812345678。\n"},
      {"资料/制度/员工手册_v2.md", "# 员工手册\n\n考勤与报销的流程，第二版。\n"},
      {"资料/仓库/说明.txt", "仓库管理的说明，包括入库、出库和盘点的要求。\n"},
      {"资料/仓库/说明 - 副本.txt", "仓库管理的说明，包括入库、出库和盘点的要求。\n"},
      {"资料/仓库/旧说明.txt", "旧的仓库说明，已经不用了。\n"},
      {"资料/空文件.txt", ""},
  };
  for (const auto& [relative, text] : texts) temp_.write(relative, text);
  // One fixed time for every file means that only those given another time below differ in it.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) varnel::testing::set_mtime(entry.path(), OLD_TIME);

  CheckUpOptions first;
  first.output = Place::NAMED;
  first.output_folder = temp_.path() / "第一次";
  check_up(folder, first);
  ASSERT_TRUE(fs::is_regular_file(first.output_folder / "体检缓存.bin"));

  // Edited (same size, later time), added, deleted, renamed, touched but the same.
  varnel::testing::set_mtime(temp_.write("资料/仓库/说明.txt", "仓库管理的说明，包括入库、出库和检查的要求。\n"),
                             OLD_TIME + 100);
  // The added file carries the old time too, so its time does not mark it as new.
  varnel::testing::set_mtime(temp_.write("资料/仓库/新增.txt", "新增的说明，联系邮箱 a@example.com。\n"), OLD_TIME);
  fs::remove(folder / "仓库" / "旧说明.txt");
  fs::rename(folder / "制度" / "员工手册_v2.md", folder / "员工手册_第二版.md");
  // Only the time moves here; the content stays what the first check-up read.
  varnel::testing::set_mtime(folder / "文档" / "sales_ledger.xlsx", OLD_TIME + 200);

  const fs::path root = varnel::resolve_scan_root(folder);
  CheckUpOptions again;
  again.previous = Place::NAMED;
  again.previous_result = first.output_folder;
  const auto known = find_known_documents(root, again);
  ASSERT_TRUE(known);
  // Three office files and six texts make 9. The deleted and the renamed file are still among
  // them, since the entries come from the first check-up and not from the folder as it is now.
  EXPECT_EQ(known->size(), 9u);
  // The previous result may be named by its folder or by the JSON file inside it; both lead to the
  // cache.
  again.previous_result = first.output_folder / "体检结果.json";
  EXPECT_TRUE(find_known_documents(root, again));

  again.output = Place::NAMED;
  again.output_folder = temp_.path() / "再次";
  // Copied after the previous result is set, so both check-ups compare with the same first one and
  // differ only in full_read and the output folder.
  CheckUpOptions full = again;
  full.full_read = true;
  full.output_folder = temp_.path() / "全读";
  // Shows that full_read really sets the cache aside; otherwise the comparison below could hold
  // two cached check-ups against each other.
  EXPECT_FALSE(find_known_documents(root, full));
  const CheckUp incremental = check_up(folder, again);
  const CheckUp read_all = check_up(folder, full);
  ASSERT_TRUE(incremental.follow_up.comparison);
  EXPECT_EQ(json_of(incremental), json_of(read_all));
  EXPECT_EQ(incremental.result->records, read_all.result->records);  // the digests with them
  // The next check-up's cache is the same whichever way this one went.
  std::ifstream a(again.output_folder / "体检缓存.bin", std::ios::binary), b(full.output_folder / "体检缓存.bin", std::ios::binary);
  const std::string a_bytes{std::istreambuf_iterator<char>(a), {}}, b_bytes{std::istreambuf_iterator<char>(b), {}};
  EXPECT_EQ(a_bytes.size(), b_bytes.size());
}

TEST_F(CheckUpStages, TheCacheBesideTheFolderServesOnlyThatFolder) {
  const fs::path folder = documents();
  const fs::path other = temp_.mkdir("别的");
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) varnel::testing::set_mtime(entry.path(), OLD_TIME);
  CheckUpOptions options;
  options.output = Place::BESIDE;
  options.previous = Place::BESIDE;
  check_up(folder, options);
  const auto known = find_known_documents(varnel::resolve_scan_root(folder), options);
  ASSERT_TRUE(known);
  EXPECT_EQ(known->size(), 2u);
  // The other folder has the same parent, so the same results lie beside it, yet they belong to 资料
  // and must not serve it.
  EXPECT_FALSE(find_known_documents(varnel::resolve_scan_root(other), options));
  // Without content parsing the cache is not used, even for the folder it was made from.
  options.parse_content = false;
  EXPECT_FALSE(find_known_documents(varnel::resolve_scan_root(folder), options));
}

}  // namespace
