// The window's state and its changes, without a display.
#include "varnel/gui/window_state.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace fs = std::filesystem;
using namespace varnel::gui;

namespace {

// Feeds window messages one after another through apply and compares the WindowState that comes
// back with the texts, flags and outputs a user should see. No window is created: apply takes a
// state and a message and returns the next state, so a test can keep an earlier state and branch
// from it several times. When a scan ends, apply asks a FolderCheck whether the scanned folder is
// still there, and most tests pass a lambda in its place so that the answer does not depend on the
// disk. The order of messages matters throughout, because texts, results and a chosen output place
// carry over until a later message replaces them.
const fs::path FOLDER = "/资料/制度";
const fs::path OTHER = "/资料/销售";
const fs::path OUT = "/资料/Varnel结果_制度_20240501_093000";

// The smallest completion: a default ScanResult and paths inside OUT, which are only compared here
// and never opened. The progress page and comparison line keep their defaults, so a test that
// needs them sets them on its own copy.
CompleteMessage completed() {
  return {std::make_shared<const varnel::ScanResult>(), OUT, OUT / "Varnel报告.html", OUT / "文档整改清单.xlsx",
          OUT / "完整文档台账.xlsx"};
}

const std::string INITIAL_STATUS = "请选择需要体检的文件夹";
const std::string INITIAL_HINT = "所有资料仅在本机处理，不上传、不修改、不删除任何文件";
const std::string CHOSEN = "已选择资料文件夹，可以开始体检";
const std::string RUNNING_HINT = "请保持窗口开启，个别文件无法读取不会中断整个体检。";
// The hint when no output place was chosen. After OutputPlaceChosen the completed hint names that
// place instead, which the table below spells out for /输出.
const std::string DONE_HINT = "报告和清单已保存在原资料文件夹的上一级目录。";
const std::string FAILED_HINT = "请检查文件夹是否可以访问，然后重新尝试。";
// What the summary reads for the default ScanResult of completed(). With 0 documents the usable
// share must read 0%, so this also covers the share of an empty total.
const std::string EMPTY_SUMMARY =
    "共检查 0 份资料   \u00B7   可直接使用 0%   \u00B7   需要处理 0 份   \u00B7   建议规划 0 个知识库";

// The table fills this by position, so the order of the fields is part of each case. The four
// flags at the end have the same type, and swapping two of them would still compile: false, true,
// true, true means bar hidden, results shown, start enabled, outputs present.
struct Expected {
  Stage stage;
  std::string folder_text, status, hint, summary, percent;
  bool progress_shown, results_shown, start_enabled, has_outputs;
};

struct Case {
  std::string name;
  std::vector<WindowMessage> messages;
  bool folder_still_there;  // at the moment a scan ends
  Expected expected;
};

TEST(WindowState, EachStageShowsItsTextsControlsAndOutputs) {
  const ScanStarted start;
  const auto chosen = [](const fs::path& folder) { return FolderSelected{folder}; };
  // Passes the percentage on unchanged, so that 130 and -4 reach apply as they are and the cases
  // can show them held to 100% and 0%.
  const auto progress = [](std::string phase, int percentage) { return ProgressMessage{std::move(phase), percentage}; };
  const std::vector<Case> cases = {
      {"initial", {}, true,
       {Stage::NO_FOLDER, "尚未选择文件夹", INITIAL_STATUS, INITIAL_HINT, "", "0%", false, false, false, false}},
      {"chosen", {chosen(FOLDER)}, true,
       {Stage::CHOSEN, FOLDER.string(), CHOSEN, INITIAL_HINT, "", "0%", false, false, true, false}},
      // The texts stay until the first progress message.
      {"started", {chosen(FOLDER), start}, true,
       {Stage::RUNNING, FOLDER.string(), CHOSEN, INITIAL_HINT, "", "0%", true, false, false, false}},
      {"progress", {chosen(FOLDER), start, progress("正在盘点资料", 5), progress("正在检查资料能否读取", 31)}, true,
       {Stage::RUNNING, FOLDER.string(), "正在检查资料能否读取", RUNNING_HINT, "", "31%", true, false, false, false}},
      {"progress out of range", {chosen(FOLDER), start, progress("a", 130)}, true,
       {Stage::RUNNING, FOLDER.string(), "a", RUNNING_HINT, "", "100%", true, false, false, false}},
      {"progress below 0", {chosen(FOLDER), start, progress("a", -4)}, true,
       {Stage::RUNNING, FOLDER.string(), "a", RUNNING_HINT, "", "0%", true, false, false, false}},
      {"completed", {chosen(FOLDER), start, progress("正在生成报告和清单", 96), completed()}, true,
       {Stage::DONE, FOLDER.string(), "体检完成", DONE_HINT, EMPTY_SUMMARY, "100%", false, true, true, true}},
      {"completed, folder gone", {chosen(FOLDER), start, completed()}, false,
       {Stage::DONE, FOLDER.string(), "体检完成", DONE_HINT, EMPTY_SUMMARY, "100%", false, true, false, true}},
      {"failed", {chosen(FOLDER), start, progress("正在生成报告和清单", 96), ErrorMessage{"Permission denied"}}, true,
       {Stage::FAILED, FOLDER.string(), "体检未完成", FAILED_HINT, "", "0%", true, false, true, false}},
      {"failed, folder gone", {chosen(FOLDER), start, ErrorMessage{"找不到待体检文件夹：/资料/制度"}}, false,
       {Stage::FAILED, FOLDER.string(), "体检未完成", FAILED_HINT, "", "0%", true, false, false, false}},
      // A place chosen for the outputs holds for the folder it was chosen for.
      {"completed into a chosen place", {chosen(FOLDER), OutputPlaceChosen{"/输出"}, start, completed()}, true,
       {Stage::DONE, FOLDER.string(), "体检完成", "报告和清单已保存在所选的文件夹：/输出", EMPTY_SUMMARY, "100%", false,
        true, true, true}},
      {"chosen place, the same folder again", {chosen(FOLDER), OutputPlaceChosen{"/输出"}, chosen(FOLDER), start,
        completed()}, true,
       {Stage::DONE, FOLDER.string(), "体检完成", "报告和清单已保存在所选的文件夹：/输出", EMPTY_SUMMARY, "100%", false,
        true, true, true}},
      {"chosen place, forgotten with another folder", {chosen(FOLDER), OutputPlaceChosen{"/输出"}, chosen(OTHER),
        chosen(FOLDER), start, completed()}, true,
       {Stage::DONE, FOLDER.string(), "体检完成", DONE_HINT, EMPTY_SUMMARY, "100%", false, true, true, true}},
      // After a completion the results stay until the next scan starts.
      {"completed, then another folder", {chosen(FOLDER), start, completed(), chosen(OTHER)}, true,
       {Stage::CHOSEN, OTHER.string(), CHOSEN, DONE_HINT, EMPTY_SUMMARY, "100%", false, true, true, true}},
      {"completed, then started again", {chosen(FOLDER), start, completed(), start}, true,
       {Stage::RUNNING, FOLDER.string(), "体检完成", DONE_HINT, "", "0%", true, false, false, false}},
      {"failed, then started again", {chosen(FOLDER), start, ErrorMessage{"x"}, start}, true,
       {Stage::RUNNING, FOLDER.string(), "体检未完成", FAILED_HINT, "", "0%", true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for the disk. The expectation inside fails the case if apply asks about a folder
    // other than the scanned one; the "folder gone" cases show that the answer counts, since start
    // stays disabled after both a completion and a failure.
    const FolderCheck check = [&](const fs::path& folder) {
      EXPECT_EQ(folder, FOLDER) << "the scan's folder is checked when it ends";
      return c.folder_still_there;
    };
    WindowState state;
    // Each result is the input of the next message, beginning with a default state. The "initial"
    // case has no messages and therefore checks the default state itself.
    for (const WindowMessage& message : c.messages) state = apply(state, message, check);
    const Expected& e = c.expected;
    EXPECT_EQ(state.stage, e.stage);
    EXPECT_EQ(state.running(), e.stage == Stage::RUNNING);
    EXPECT_EQ(state.folder_text(), e.folder_text);
    EXPECT_EQ(state.status, e.status);
    EXPECT_EQ(state.hint, e.hint);
    EXPECT_EQ(state.summary, e.summary);
    EXPECT_EQ(state.percent_text(), e.percent);
    EXPECT_EQ(state.progress_shown, e.progress_shown);
    EXPECT_EQ(state.results_shown, e.results_shown);
    EXPECT_EQ(state.start_enabled, e.start_enabled);
    // Only the presence of outputs is compared here; their paths have a test of their own.
    EXPECT_EQ(state.outputs.has_value(), e.has_outputs);
  }
}

TEST(WindowState, CompletionRemembersTheFourOutputs) {
  // The check is left to the default argument of apply. Its answer decides whether start is
  // enabled, which this test does not look at.
  WindowState state = apply(apply(apply({}, FolderSelected{FOLDER}), ScanStarted{}), completed());
  // Must stop the test when there are no outputs, because the lines below dereference the
  // optional.
  ASSERT_TRUE(state.outputs.has_value());
  EXPECT_EQ(state.outputs->folder, OUT);
  EXPECT_EQ(state.outputs->report, OUT / "Varnel报告.html");
  EXPECT_EQ(state.outputs->rectification, OUT / "文档整改清单.xlsx");
  EXPECT_EQ(state.outputs->inventory, OUT / "完整文档台账.xlsx");
}

// The progress listener hears each setting of the bar, a repeated value too.
// The card's comparison line: the comparison's own with its page, the reason
// there is none without one, nothing when no earlier result was found; and
// a new scan clears it.
TEST(WindowState, CompletionShowsTheComparisonOrWhyThereIsNone) {
  // One running state for all the completions below. Each apply returns a new state, so no
  // comparison line leaks from one completion into the next.
  const WindowState started = apply(apply({}, FolderSelected{FOLDER}), ScanStarted{});
  CompleteMessage compared = completed();
  compared.progress_page = OUT / "整改进展.html";
  compared.comparison_line = "与上次相比：暂不能使用 3 → 2 份，可直接使用 14% → 25%";
  // A line without a page: the reason for a missing comparison travels in the same field as the
  // comparison itself, and the absent progress page is the difference between the two messages.
  CompleteMessage refused = completed();
  refused.comparison_line = "未与上次对比：内存不足，无法读取上次的体检结果：/资料/Varnel结果_制度_1/体检结果.json";
  EXPECT_EQ(apply(started, compared).comparison, compared.comparison_line);
  EXPECT_EQ(apply(started, refused).comparison, refused.comparison_line);
  EXPECT_EQ(apply(started, completed()).comparison, "");
  // Starts from a state that holds the refusal text, so the empty result proves that the start
  // cleared it.
  EXPECT_EQ(apply(apply(started, refused), ScanStarted{}).comparison, "");
}

TEST(WindowState, EverySettingOfTheBarCountsAlsoWithTheSameValue) {
  // The expected bar value after the message, and whether the message counts as setting the bar.
  // The two are separate because a setting may leave the value as it was.
  struct Step {
    WindowMessage message;
    int progress;
    bool sets_bar;
  };
  // All steps run on one state, so each expected value builds on the step before. Going from 85 to
  // 85 counts as a setting although nothing moves, and so does the error, which sets 0 when the
  // start has already set 0. Choosing a folder leaves both the 100 and the counter alone.
  const std::vector<Step> steps = {
      {FolderSelected{FOLDER}, 0, false},
      {ScanStarted{}, 0, true},
      {ProgressMessage{"正在盘点资料", 5}, 5, true},
      {ProgressMessage{"正在分析", 85}, 85, true},
      {ProgressMessage{"正在规划", 85}, 85, true},
      {completed(), 100, true},
      {FolderSelected{OTHER}, 100, false},
      {ScanStarted{}, 0, true},
      {ErrorMessage{"x"}, 0, true},
  };
  WindowState state;
  for (const Step& step : steps) {
    // The counter runs on over the whole sequence, so each step is judged by its difference:
    // exactly 1 for a setting, 0 otherwise.
    const std::uint64_t before = state.progress_settings;
    state = apply(state, step.message, [](const fs::path&) { return true; });
    // The index tells which kind of message failed, as the steps have no names.
    EXPECT_EQ(state.progress, step.progress) << step.message.index();
    EXPECT_EQ(state.progress_settings - before, step.sets_bar ? 1u : 0u) << step.message.index();
  }
}

// Selecting while a scan runs changes only what selecting names: the scan
// keeps running with its bar in view.
TEST(WindowState, SelectingDuringAScanKeepsItRunning) {
  WindowState state = apply(apply(apply({}, FolderSelected{FOLDER}), ScanStarted{}), ProgressMessage{"正在盘点资料", 5});
  state = apply(state, FolderSelected{OTHER});
  EXPECT_TRUE(state.running());
  EXPECT_EQ(state.folder_text(), OTHER.string());
  EXPECT_EQ(state.status, CHOSEN);
  EXPECT_TRUE(state.progress_shown);
  EXPECT_EQ(state.progress, 5);
}

// The walk's count shows in the status while the bar stays where it is; the
// first progress report takes the status back, and a count after the end
// changes nothing.
TEST(WindowState, WalkCountShowsInTheStatusWithoutMovingTheBar) {
  const auto check = [](const fs::path&) { return true; };
  WindowState state = apply(apply({}, FolderSelected{FOLDER}), ScanStarted{});
  // Kept so that the count can be shown not to set the bar at all; comparing the value alone would
  // miss a repeated setting of 0.
  const std::uint64_t settings = state.progress_settings;
  state = apply(state, WalkProgressMessage{12345}, check);
  EXPECT_EQ(state.status, "正在盘点资料（已找到 12,345 个文件）");
  EXPECT_EQ(state.hint, RUNNING_HINT);
  EXPECT_EQ(state.progress, 0);
  EXPECT_EQ(state.progress_settings, settings);
  // Seven digits need two separators, 1,234,567, where 12,345 needs one; the 0 at the end of the
  // test has none.
  state = apply(state, WalkProgressMessage{1234567}, check);
  EXPECT_EQ(state.status, "正在盘点资料（已找到 1,234,567 个文件）");
  // The percentage is 0, the value the bar already has, yet the status must still change from the
  // count to the plain phase.
  state = apply(state, ProgressMessage{"正在盘点资料", 0}, check);
  EXPECT_EQ(state.status, "正在盘点资料");
  state = apply(state, completed(), check);
  // The finished state to compare with: a count that arrives late must not replace the completed
  // status or its hint.
  const WindowState done = state;
  state = apply(state, WalkProgressMessage{7}, check);
  EXPECT_EQ(state.status, done.status);
  EXPECT_EQ(state.hint, done.hint);
  EXPECT_EQ(walk_status_text(0), "正在盘点资料（已找到 0 个文件）");
}

}  // namespace

// The package button's stages: pressed once after a completed scan, its
// progress, written, and a failure that lets it be pressed again; messages
// of a package that no longer belongs to the card change nothing.
TEST(WindowState, PackageButtonWritesOnceThenOpensAndANewScanStartsAfresh) {
  const WindowState done = apply(apply(apply({}, FolderSelected{FOLDER}), ScanStarted{}), completed(),
                                 [](const fs::path&) { return true; });
  // Answers that the scanned folder still exists. Start is enabled again after the package only
  // when it could be enabled before, so the completed state above is built with the same answer.
  const auto always = [](const fs::path&) { return true; };
  EXPECT_EQ(done.package_button_text(), "生成知识库入库包");
  EXPECT_EQ(apply(WindowState{}, PackageStarted{}).package, PackageStage::NONE);  // no completed scan

  // While the package is written no scan may start, although the scan's own stage is still DONE.
  WindowState writing = apply(done, PackageStarted{}, always);
  EXPECT_EQ(writing.package, PackageStage::WRITING);
  EXPECT_FALSE(writing.start_enabled);
  writing = apply(writing, PackageProgressMessage{42}, always);
  EXPECT_EQ(writing.package_button_text(), "正在生成知识库入库包 42%");
  EXPECT_EQ(apply(writing, PackageStarted{}, always).package_progress, 42);  // a second press changes nothing

  // Success and failure both branch from the same writing state, so neither outcome influences the
  // other.
  const WindowState written = apply(writing, PackageCompleteMessage{OUT / "知识库入库包"}, always);
  EXPECT_EQ(written.package, PackageStage::WRITTEN);
  EXPECT_EQ(written.package_button_text(), "打开知识库入库包");
  EXPECT_EQ(written.package_folder, OUT / "知识库入库包");
  EXPECT_TRUE(written.start_enabled);
  EXPECT_EQ(written.summary, done.summary);
  EXPECT_EQ(written.outputs, done.outputs);

  // A failure has no stage of its own: the package goes back to NONE, from which it can be started
  // again, and the completed scan stays as it was.
  const WindowState failed = apply(writing, PackageErrorMessage{"磁盘已满"}, always);
  EXPECT_EQ(failed.package, PackageStage::NONE);
  EXPECT_TRUE(failed.start_enabled);
  EXPECT_EQ(failed.stage, Stage::DONE);

  const WindowState again = apply(written, ScanStarted{}, always);
  EXPECT_EQ(again.package, PackageStage::NONE);
  EXPECT_FALSE(again.package_folder);
  // Messages from the earlier package may still arrive after a new scan has started. They are
  // ignored because no package is being written: the stage stays NONE and the progress stays 0
  // instead of becoming 50.
  EXPECT_EQ(apply(again, PackageCompleteMessage{OUT}, always).package, PackageStage::NONE);
  EXPECT_EQ(apply(again, PackageProgressMessage{50}, always).package_progress, 0);
}
