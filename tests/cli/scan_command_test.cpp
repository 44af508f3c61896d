#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.hpp"
#include "varnel/cli/scan_command.hpp"

namespace varnel::cli {
namespace {

using testing::TempDir;

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

CommandRun run_command(std::vector<std::string> args, bool terminal = false) {
  std::ostringstream out, err;
  const int status = run_scan_command(args, out, err, terminal);
  return CommandRun{status, out.str(), err.str()};
}

TEST(Separators, GroupsOfThree) {
  EXPECT_EQ(with_separators(0), "0");
  EXPECT_EQ(with_separators(999), "999");
  EXPECT_EQ(with_separators(1234567), "1,234,567");
}

TEST(ProgressPercent, MatchesTheWindow) {
  EXPECT_EQ(progress_percent(0, 0), 10);
  EXPECT_EQ(progress_percent(0, 7), 5);
  EXPECT_EQ(progress_percent(1, 3), 31);
  EXPECT_EQ(progress_percent(7, 7), 85);
}

TEST(ResultSummary, RoundsHalvesToEven) {
  ScanResult result;
  for (int i = 0; i < 8; ++i) {
    FileRecord r;
    r.use_status = i < 1 ? "可直接使用" : "整理后使用";
    result.records.push_back(r);
  }
  result.knowledge_base_plans = {{"制度流程", "", 1, "", ""}, {"待确认资料", "", 7, "", ""}};
  // 1 × 100 / 8 = 12.5 → 12
  EXPECT_EQ(result_summary(result),
            "共检查 8 份资料   ·   可直接使用 12%   ·   需要处理 7 份   ·   建议规划 1 个知识库");
  EXPECT_EQ(result_summary(ScanResult{}),
            "共检查 0 份资料   ·   可直接使用 0%   ·   需要处理 0 份   ·   建议规划 0 个知识库");
}

TEST(ScanCommand, WritesJsonAndSummary) {
  TempDir dir;
  dir.write("制度/员工手册.txt", "员工手册正文");
  const CommandRun r = run_command({"--quiet", "--json", "-", dir.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto json_end = r.out.rfind("}\n");
  ASSERT_NE(json_end, std::string::npos);
  const auto json = nlohmann::ordered_json::parse(r.out.substr(0, json_end + 1));
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "skipped_system_files", "access_errors",
                                            "records", "knowledge_base_plans"}));
  ASSERT_EQ(json["records"].size(), 1u);
  EXPECT_EQ(json["records"][0].size(), 23u);
  EXPECT_EQ(json["records"][0]["relative_path"], "制度/员工手册.txt");
  EXPECT_NE(r.out.find("共检查 1 份资料"), std::string::npos);
}

TEST(ScanCommand, ProgressOnePerPhaseWhenNotATerminal) {
  TempDir dir;
  dir.write("a.txt", "x");
  dir.write("b.txt", "x");
  const CommandRun r = run_command({"--inventory-only", dir.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "正在盘点资料 5%\n正在检查资料能否读取 45%\n");
}

TEST(ScanCommand, FailuresAndUsage) {
  TempDir dir;
  const CommandRun missing = run_command({(dir.path() / "无").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "体检过程中遇到问题：\n找不到待体检文件夹：" + (dir.path() / "无").string() + "\n");
  EXPECT_EQ(run_command({}).status, 2);
  EXPECT_EQ(run_command({"--bogus", "x"}).status, 2);
  EXPECT_EQ(run_command({"a", "b"}).status, 2);
  EXPECT_EQ(run_command({"--json"}).status, 2);
  const CommandRun version = run_command({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("1.0.5"), std::string::npos);
  EXPECT_EQ(run_command({"--help"}).status, 0);
}

}  // namespace
}  // namespace varnel::cli
