#include "varnel/checkup/check_up.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "varnel/format/summary.hpp"

namespace fs = std::filesystem;
using namespace varnel::checkup;

namespace {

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
  EXPECT_EQ(first.files->folder.parent_path(), fs::canonical(temp_.path()));
  EXPECT_EQ(first.result->records.size(), 2u);
  EXPECT_FALSE(first.follow_up.comparison);
  EXPECT_EQ(first.follow_up.result_file, first.files->folder / "体检结果.json");
  EXPECT_FALSE(first.follow_up.progress_page);
  EXPECT_EQ(heard_.back(), "正在生成报告和清单 96");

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
  ASSERT_GE(heard_.size(), 2u);
  EXPECT_EQ(heard_.front(), "refused: " + *done.refusal);
  EXPECT_TRUE(heard_[1].starts_with("正在盘点资料")) << heard_[1];
  EXPECT_EQ(heard_.back(), "正在生成报告和清单 96");
  EXPECT_FALSE(done.follow_up.comparison);
  ASSERT_TRUE(done.files);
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
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 1);
}

TEST_F(CheckUpStages, AFailedExportCarriesThePathAndTheSystemsError) {
  const fs::path folder = documents();
  temp_.write("file", "x");
  CheckUpOptions options;
  options.output = Place::NAMED;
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

}  // namespace
