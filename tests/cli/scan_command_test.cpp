/*
 * Runs the scan command in-process through run_scan_command, with string streams standing in for
 * standard output and standard error. Tests build their input in temporary folders, pass arguments
 * through run_command, and check the returned CommandRun together with the files left on disk. The
 * exit status carries meaning throughout: 0 for a finished run, 1 for a run that failed on its
 * folders or files, 2 for arguments that were refused. Messages are compared as literal text, so a
 * change of wording, line order or stream in the command has to be matched here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "varnel/cli/scan_command.hpp"

namespace varnel::cli {
namespace {

using testing::TempDir;

// The two streams are kept apart because many tests turn on which of them a piece of text went to.
struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// `args` starts at the first option, with no program name in front. With `terminal` left false,
// progress comes as plain lines instead of a bar that redraws itself.
CommandRun run_command(std::vector<std::string> args, bool terminal = false) {
  std::ostringstream out, err;
  const int status = run_scan_command(args, out, err, terminal);
  return CommandRun{status, out.str(), err.str()};
}

TEST(ScanCommand, JsonOnStandardOutputIsAloneThereAndTheSummaryMovesToStandardError) {
  TempDir dir;
  dir.write("制度/员工手册.txt", "员工手册正文");
  // --quiet keeps progress lines out, so whatever reaches standard error here is the summary or an
  // error.
  const CommandRun r = run_command({"--quiet", "--json", "-", dir.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole of standard output parses as one document (as `| jq .` needs).
  const auto json = nlohmann::ordered_json::parse(r.out);
  // ordered_json keeps keys in document order, so the comparison below pins their order as well as
  // their names. Plain nlohmann::json would sort them and hide a reordering.
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "skipped_system_files", "access_errors",
                                            "records", "knowledge_base_plans"}));
  ASSERT_EQ(json["records"].size(), 1u);
  // The number of fields in one record. Adding or dropping a field in the JSON output has to be
  // reflected here.
  EXPECT_EQ(json["records"][0].size(), 23u);
  EXPECT_EQ(json["records"][0]["relative_path"], "制度/员工手册.txt");
  EXPECT_EQ(r.out.find("共检查 1 份资料"), std::string::npos);
  EXPECT_NE(r.err.find("共检查 1 份资料"), std::string::npos);

  // The same folder without --json: the summary is back on standard output and standard error
  // stays empty.
  const CommandRun plain = run_command({"--quiet", dir.path().string()});
  EXPECT_NE(plain.out.find("共检查 1 份资料"), std::string::npos);
  EXPECT_EQ(plain.err, "");
}

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison below relies
// on. A file that cannot be opened gives an empty string and no error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScanCommand, JsonFileHoldsTheSameBytesAsStandardOutput) {
  // Enough records for a document larger than the file's write buffer.
  TempDir folder;
  for (int i = 0; i < 2000; ++i) folder.write("资料/文件" + std::to_string(i) + ".txt", "");
  // The result goes to a second folder so that it does not become part of the input of the run
  // that follows.
  TempDir out_dir;
  const std::string file = (out_dir.path() / "结果.json").string();
  const CommandRun to_file =
      run_command({"--quiet", "--inventory-only", "--json", file, folder.path().string()});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  const CommandRun piped =
      run_command({"--quiet", "--inventory-only", "--json", "-", folder.path().string()});
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string written = read_file(file);
  // Keeps the premise of the test true: the document must exceed 1 MiB, 1,048,576 bytes, which
  // 2000 records reach at an average of about 525 bytes each.
  EXPECT_GT(written.size(), std::size_t{1} << 20);
  EXPECT_EQ(piped.out, written);
  // The summary is the same text in both runs, but sits on standard output when the JSON goes to a
  // file and on standard error when the JSON is piped.
  EXPECT_EQ(piped.err, to_file.out);
  EXPECT_EQ(nlohmann::json::parse(written)["records"].size(), 2000u);
}

TEST(ScanCommand, JsonWriteFailureNamesTheFileWithTheSystemsMessage) {
  TempDir folder;
  folder.write("a.txt", "x");
  struct Case {
    std::string target;
    bool before_scan;  // the destination is refused before anything is read
  };
  // The first target lies in a folder that does not exist, the second is itself a folder; neither
  // can be opened as a file for writing.
  std::vector<Case> cases = {{(folder.path() / "没有" / "结果.json").string(), true},
                             {folder.path().string(), true}};
  // On Linux this device opens normally and then reports no space left on writing, so the failure
  // comes after the scan. Systems without it skip the case.
  if (std::filesystem::exists("/dev/full")) cases.push_back({"/dev/full", false});  // fails on flush
  for (const auto& [target, before_scan] : cases) {
    const CommandRun r = run_command({"--json", target, folder.path().string()});
    EXPECT_EQ(r.status, 1) << target;
    // Ends at the opening bracket because the system's own message follows, and its wording
    // differs between platforms. The closing bracket is checked separately.
    const std::string failure = "体检过程中遇到问题：\n无法写入 " + target + "（";
    ASSERT_NE(r.err.find(failure), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("）\n")) << r.err;
    // Without --quiet, the first progress line is the evidence that scanning began: it must be
    // missing exactly when the destination was refused beforehand.
    EXPECT_EQ(r.err.find("正在盘点资料") == std::string::npos, before_scan) << r.err;
    EXPECT_EQ(r.out, "") << target;
  }
  // A refused destination must not have its missing parent folder created along the way.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "没有"));
}

TEST(ScanCommand, OutputDestinationsAreCheckedBeforeTheScan) {
  TempDir folder;
  folder.write("a.txt", "x");
  folder.write("一个文件", "x");
  const std::string file = (folder.path() / "一个文件").string();
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string error;  // the start of standard error
  };
  // The first two cases put a regular file where a folder is needed, once as the target and once
  // as its parent, and end with status 1. The other three give an empty value, which is a usage
  // error with status 2.
  const std::vector<Case> cases = {
      {{"-o", file}, 1, "体检过程中遇到问题：\n无法创建输出文件夹：" + file + "（"},
      {{"-o", file + "/下一层"}, 1, "体检过程中遇到问题：\n无法创建输出文件夹：" + file + "/下一层（"},
      {{"-o", ""}, 2, "varnel-scan: -o 需要一个文件夹名\n用法: "},
      {{"--output-dir="}, 2, "varnel-scan: --output-dir 需要一个文件夹名\n用法: "},
      {{"--json", ""}, 2, "varnel-scan: --json 需要一个文件名或 -\n用法: "},
  };
  for (const auto& [options, status, error] : cases) {
    std::vector<std::string> args = options;
    // The folder goes last, so an empty string in the options stays the value of the option before
    // it.
    args.push_back(folder.path().string());
    const CommandRun r = run_command(args);
    EXPECT_EQ(r.status, status) << options[0];
    EXPECT_TRUE(r.err.starts_with(error)) << r.err;
    // These runs are not quiet, so the missing progress line shows that the refusal came before
    // the scan.
    EXPECT_EQ(r.err.find("正在盘点资料"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The destination check leaves nothing behind in a usable folder.
  const auto target = folder.path() / "结果";
  ASSERT_EQ(run_command({"--quiet", "-o", target.string(), folder.path().string()}).status, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(target))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no set order, so the names are sorted first. Byte order
  // puts the name starting with a Latin letter ahead of the Chinese ones. The list is complete, so
  // a leftover probe file would fail the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Varnel报告.html", "体检结果.json", "体检缓存.bin", "完整文档台账.xlsx",
                                            "文档整改清单.xlsx"}));
}

TEST(ScanCommand, InventoryOnlyTakesStockWithoutJudgingAndRefusesTheReport) {
  TempDir folder;
  folder.write("制度/员工手册.txt", "员工手册正文");
  // The content is not a Word document, yet the file counts as one of the 2 because its body is
  // not read.
  folder.write("制度/报价.docx", "不是真的Word");
  const CommandRun r = run_command({"--quiet", "--inventory-only", folder.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared in full, so a verdict count slipping into the stock-taking summary would fail here.
  EXPECT_EQ(r.out, "共盘点 2 份资料   ·   只盘点，未读取正文\n");

  TempDir out;
  const CommandRun refused =
      run_command({"--inventory-only", "-o", (out.path() / "结果").string(), folder.path().string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.starts_with("varnel-scan: --inventory-only 只盘点文件，不能与 -o 一起使用"))
      << refused.err;
  // The refusal comes while the arguments are checked, before the output folder is created.
  EXPECT_FALSE(std::filesystem::exists(out.path() / "结果"));
}

TEST(ScanCommand, ValuesOfLongOptionsAlsoFollowAnEqualsSign) {
  TempDir folder;
  folder.write("a.txt", "x");
  TempDir out;
  const auto json = out.path() / "结果.json";
  // One run covers four options in the `--name=value` spelling. For --jobs and --company it shows
  // just that the value is accepted; for the other two the written files are checked.
  const CommandRun r = run_command({"--quiet", "--jobs=2", "--json=" + json.string(), "--company=甲公司",
                                    "--output-dir=" + (out.path() / "报告").string(), folder.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(read_file(json))["records"].size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(out.path() / "报告" / "Varnel报告.html"));
  // The range check holds in this spelling too.
  EXPECT_EQ(run_command({"--jobs=0", folder.path().string()}).status, 2);
  // A switch that takes no value refuses one, even a value that would seem to agree with it.
  EXPECT_EQ(run_command({"--quiet=yes", folder.path().string()}).status, 2);
}

TEST(ScanCommand, FailuresAndUsage) {
  TempDir dir;
  const CommandRun missing = run_command({(dir.path() / "无").string()});
  EXPECT_EQ(missing.status, 1);
  // The whole of standard error is compared, so no progress line may come before the message.
  EXPECT_EQ(missing.err, "体检过程中遇到问题：\n找不到待体检文件夹：" + (dir.path() / "无").string() + "\n");
  // From here on, usage errors: no folder at all, an unknown option, two folders, and an option
  // whose value is missing.
  EXPECT_EQ(run_command({}).status, 2);
  EXPECT_EQ(run_command({"--bogus", "x"}).status, 2);
  EXPECT_EQ(run_command({"a", "b"}).status, 2);
  EXPECT_EQ(run_command({"--json"}).status, 2);
  const CommandRun version = run_command({"--version"});
  EXPECT_EQ(version.status, 0);
  // Tied to the release number, so it has to change together with the version the command prints.
  EXPECT_NE(version.out.find("1.0.5"), std::string::npos);
  EXPECT_EQ(run_command({"--help"}).status, 0);
}

TEST(ScanCommand, ProgressOnePerPhaseWhenNotATerminalEndingAtAHundredPercent) {
  TempDir dir;
  dir.write("a.txt", "x");
  dir.write("b.txt", "x");
  const CommandRun inventory = run_command({"--inventory-only", dir.path().string()});
  EXPECT_EQ(inventory.status, 0);
  // Two documents still give one line per phase. Taking stock skips the duplicate, knowledge base
  // and report phases, so the figure goes from 45% straight to 100%.
  EXPECT_EQ(inventory.err, "正在盘点资料 5%\n正在检查资料能否读取 45%\n体检完成 100%\n");

  TempDir out;
  const CommandRun full = run_command({"-o", out.path().string(), dir.path().string()});
  EXPECT_EQ(full.status, 0);
  // Two phases share the 85% mark, so a phase is announced when its name changes, even if the
  // percentage does not.
  EXPECT_EQ(full.err,
            "正在盘点资料 5%\n正在检查资料能否读取 45%\n正在查找重复资料和多个版本 85%\n"
            "正在整理知识库建议 85%\n正在生成报告和清单 96%\n体检完成 100%\n");
}

TEST(ScanCommand, ProgressOnATerminalShowsTheWritingAndEndsFullOnItsOwnLine) {
  TempDir dir;
  dir.write("a.txt", "x");
  TempDir out;
  const CommandRun r = run_command({"-o", out.path().string(), dir.path().string()}, true);
  ASSERT_EQ(r.status, 0) << r.err;
  // Carriage return plus the erase-line sequence: each update overwrites the one before it on the
  // same terminal line.
  const std::size_t writing = r.err.find("\r\x1b[2K正在生成报告和清单 [");
  ASSERT_NE(writing, std::string::npos) << r.err;
  // Cutting from the writing phase onward also proves the order. The finished bar is 30 characters
  // wide, and the newline after it leaves the cursor on a fresh line.
  EXPECT_TRUE(r.err.substr(writing).ends_with("\r\x1b[2K体检完成 [" + std::string(30, '#') + "] 100%\n"))
      << r.err;
}

TEST(ScanCommand, ParallelJsonIsTheSameWhateverTheNumberOfThreads) {
  // Real documents of every kind, with byte copies and a version family so
  // that group numbering and tie-breaks are exercised.
  TempDir dir;
  // VARNEL_FIXTURES_DIR is a macro the build must define. The sample documents are found two
  // levels above it, so moving either folder breaks this test.
  const std::filesystem::path fixtures(VARNEL_FIXTURES_DIR);
  std::filesystem::copy(fixtures / ".." / ".." / "examples" / "sample-documents", dir.path() / "样例",
                        std::filesystem::copy_options::recursive);
  for (const char* copy : {"a", "b"}) {
    // Copying a directory creates the last folder of the target path but not its parents, so these
    // must exist first.
    std::filesystem::create_directories(dir.path() / copy);
    // Without the recursive option, files directly inside the folder are copied and nested folders
    // are left out.
    std::filesystem::copy(fixtures / "office", dir.path() / copy / "office");
    std::filesystem::copy(fixtures / "pdf", dir.path() / copy / "pdf");
  }
  dir.write("版本/报价单_v1.txt", "报价单第一版：单价一百元，联系电话13812345678。");
  dir.write("版本/报价单_v2.txt", "报价单第二版：单价一百二十元，联系电话13812345678。");
  // All runs scan the same folder, because the JSON contains the root path and would otherwise
  // differ for that reason alone. The single-threaded result is the reference.
  const CommandRun one = run_command({"--quiet", "--jobs", "1", "--json", "-", dir.path().string()});
  ASSERT_EQ(one.status, 0) << one.err;
  // Guards the test's premise: if the input stopped forming groups, the comparisons below would
  // pass without exercising the numbering.
  EXPECT_NE(one.out.find("重复组001"), std::string::npos);
  EXPECT_NE(one.out.find("版本组001"), std::string::npos);
  for (const char* jobs : {"2", "8"}) {
    const CommandRun many = run_command({"--quiet", "--jobs", jobs, "--json", "-", dir.path().string()});
    ASSERT_EQ(many.status, 0) << many.err;
    // EXPECT_TRUE on the comparison keeps a failure message to the job count; EXPECT_EQ would
    // print both documents in full.
    EXPECT_TRUE(many.out == one.out) << "--jobs " << jobs << " changed the output";
  }
}

TEST(ScanCommand, JobsMustBeAWholeNumberFromOneTo1024) {
  TempDir dir;
  // Includes both ends of the range, 1 and 1024.
  for (const char* good : {"1", "4", "1024"}) {
    const CommandRun r = run_command({"--quiet", "--jobs", good, dir.path().string()});
    EXPECT_EQ(r.status, 0) << good << ": " << r.err;
  }
  // Values just outside both ends, signs, a fraction, trailing and leading characters, an empty
  // value, a Chinese numeral, and a number too large for 64 bits, which must not wrap round into
  // the range.
  for (const char* bad : {"0", "1025", "-1", "+2", "2.5", "3x", " 3", "", "四",
                          "99999999999999999999"}) {
    const CommandRun r = run_command({"--jobs", bad, dir.path().string()});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    // The refused value is repeated exactly as given, including a leading space or nothing at all.
    EXPECT_TRUE(r.err.starts_with(std::string("varnel-scan: --jobs 需要 1 到 1024 之间的整数，而不是 ") +
                                  bad + "\n用法: "))
        << r.err;
  }
  // With --jobs as the last argument there is no value to quote, so the message differs from the
  // one for an empty value.
  const CommandRun missing = run_command({dir.path().string(), "--jobs"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("varnel-scan: --jobs 需要一个值\n用法: ")) << missing.err;
}

}  // namespace
}  // namespace varnel::cli

namespace varnel::cli {
namespace {

TEST(ScanCommand, OutputFolderGetsBothWorkbooksAndTheirPaths) {
  testing::TempDir folder;
  folder.write("制度/员工手册.txt", "员工手册正文");
  testing::TempDir out;
  const auto target = out.path() / "结果";
  const CommandRun r = run_command({"--quiet", "-o", target.string(), folder.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Taken after the run, since canonical needs an existing path. The command prints resolved
  // paths, which can differ from `target` when the temporary folder lies behind a symbolic link.
  const auto folder_path = std::filesystem::canonical(target);
  // Everything before the summary must be these four paths in this order. The cache file is
  // written to the folder as well but is not printed.
  EXPECT_EQ(r.out.substr(0, r.out.find("共检查")),
            (folder_path / "Varnel报告.html").string() + "\n" +
                (folder_path / "文档整改清单.xlsx").string() + "\n" +
                (folder_path / "完整文档台账.xlsx").string() + "\n" +
                (folder_path / "体检结果.json").string() + "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_path / "完整文档台账.xlsx"));

  // A directory where a workbook should go: the failure and the system's message.
  std::filesystem::remove(folder_path / "完整文档台账.xlsx");
  // The inner folder keeps the directory from being empty, so a plain remove cannot clear it out
  // of the workbook's way.
  std::filesystem::create_directories(folder_path / "完整文档台账.xlsx" / "x");
  const CommandRun failed = run_command({"--quiet", "-o", target.string(), folder.path().string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.starts_with("体检过程中遇到问题：\n无法写入")) << failed.err;
  EXPECT_NE(failed.err.find("完整文档台账.xlsx"), std::string::npos) << failed.err;
  EXPECT_EQ(run_command({"-o"}).status, 2);
}

}  // namespace
}  // namespace varnel::cli

namespace varnel::cli {
namespace {

TEST(ScanCommand, OutputDirGetsTheReportAndEveryWrittenPathIsPrinted) {
  TempDir folder;
  folder.write("制度/员工手册.txt", "员工手册正文");
  TempDir out_dir;
  // Neither level exists on the first pass, so the command has to create both. The second pass
  // writes into the folder the first one left.
  const auto target = out_dir.path() / "新" / "结果";
  for (const char* option : {"-o", "--output-dir"}) {
    const CommandRun r = run_command({"--quiet", option, target.string(), folder.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);) printed.push_back(line);
    ASSERT_GE(printed.size(), 2u) << r.out;
    EXPECT_EQ(printed.front(), (std::filesystem::canonical(target) / "Varnel报告.html").string());
    // Stops one short of the end because the last line is the summary and not a path.
    for (std::size_t i = 0; i + 1 < printed.size(); ++i)
      EXPECT_TRUE(std::filesystem::is_regular_file(printed[i])) << printed[i];
    EXPECT_NE(printed.back().find("共检查 1 份资料"), std::string::npos);
    // Without --company, the report title takes the name of the scanned folder.
    EXPECT_NE(read_file(printed.front()).find("<title>" + folder.path().filename().string() + "Varnel报告</title>"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace varnel::cli

namespace varnel::cli {
namespace {

TEST(ScanCommand, KnowledgeBasePackageNeedsTheOutputFolderAndAChunkSizeInRange) {
  testing::TempDir folder;
  folder.write("制度/员工手册.txt", "员工手册正文，适用于全体员工。联系电话13812345678。");
  testing::TempDir out;
  const std::string target = (out.path() / "结果").string();
  // Each option depends on another: --kb-package needs -o, and --chunk-size needs --kb-package.
  EXPECT_EQ(run_command({"--kb-package", folder.path().string()}).status, 2);
  EXPECT_EQ(run_command({"-o", target, "--chunk-size", "800", folder.path().string()}).status, 2);
  // 199 is refused while the run further down accepts 200. The equals sign lets the empty value be
  // passed as well.
  for (std::string size : {"199", "4001", "8x", ""}) {
    const CommandRun r = run_command({"-o", target, "--kb-package", "--chunk-size=" + size, folder.path().string()});
    EXPECT_EQ(r.status, 2) << size;
  }
  const CommandRun r = run_command({"--quiet", "-o", target, "--kb-package", "--chunk-size", "200", folder.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto package = std::filesystem::canonical(target) / "知识库入库包";
  // The package path is the last one printed, directly before the summary.
  EXPECT_NE(r.out.find(package.string() + "\n共检查"), std::string::npos) << r.out;
  // Stays empty if the file is not found, and the check on its parent folder then ends the test
  // before anything is opened.
  std::filesystem::path written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
    if (entry.path().filename() == "员工手册.txt.md") written = entry.path();
  ASSERT_EQ(written.parent_path().filename(), "制度");
  std::ifstream md(written);
  // The extra parentheses around the first argument stop the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(md)), std::istreambuf_iterator<char>());
  // The number 13812345678 keeps its first three and last four digits, and the four between become
  // asterisks.
  EXPECT_NE(text.find("联系电话138****5678。"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_regular_file(package / "分段.jsonl"));
  // A second run replaces its own package.
  EXPECT_EQ(run_command({"--quiet", "-o", target, "--kb-package", folder.path().string()}).status, 0);
}

// HOME pointed at a fresh folder for the life of the value.
class TemporaryHome {
 public:
  TemporaryHome() {
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    // HOME belongs to the whole process, so anything running at the same time sees the change too.
    if (const char* home = std::getenv("HOME")) saved_ = home;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  // A HOME that was not set is removed again instead of being left as an empty string, which
  // programs may treat differently.
  ~TemporaryHome() {
    if (saved_)
      setenv("HOME", saved_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  // A copy would restore HOME a second time, possibly while the other object still needs its own
  // value.
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  // Members are destroyed after the destructor body has run, so HOME points back at its old value
  // before this folder goes away.
  TempDir dir_;
  std::optional<std::string> saved_;
};

// A newline at the end adds no empty element: "a\nb\n" gives two lines, so back() is the last line
// with text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "~" in every path option, in both spellings, whether or not the shell
// would have expanded it.
TEST(ScanCommand, EveryPathOptionTakesALeadingTilde) {
  const TemporaryHome home;
  const std::filesystem::path folder = home.path() / "资料";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // scan reads it.
  std::ofstream(folder / "说明.txt") << "仓库管理说明，包括入库与出库。\n";
  // No shell is involved, so the command receives the tilde literally, after an equals sign, as a
  // separate value and in the folder argument.
  const CommandRun first = run_command({"--quiet", "--json=~/第一次.json", "-o", "~/第一次", "~/资料"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "第一次.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "第一次" / "体检结果.json"));
  // Swaps the spellings of the first run for the JSON and output options, and gives --compare the
  // folder of that run instead of a file in it.
  const CommandRun second =
      run_command({"--quiet", "--compare=~/第一次", "--json", "~/第二次.json", "--output-dir=~/第二次", "~/资料"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("未与上次对比"), std::string::npos) << second.err;
  EXPECT_TRUE(nlohmann::json::parse(read_file(home.path() / "第二次.json")).contains("comparison"));
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "第二次" / "整改进展.html"));
  // A tilde taken literally would have created a folder of that name in the working directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "~"));
}

// A previous result that cannot be used is told before the scan's first
// progress line; with one that can, its headline precedes the summary.
TEST(ScanCommand, ComparisonIsCheckedBeforeTheScanAndItsHeadlinePrecedesTheSummary) {
  TempDir dir;
  dir.write("资料/说明.txt", "仓库管理说明，包括入库与出库。\n");
  // The scanned folder is one level below the temporary one, so results saved beside it do not add
  // to the document counts.
  const std::string folder = (dir.path() / "资料").string();
  const std::string missing = (dir.path() / "没有.json").string();
  const CommandRun refused = run_command({"--compare", missing, folder});
  // An unusable previous result costs the comparison but not the scan, so the status stays 0.
  ASSERT_EQ(refused.status, 0) << refused.err;
  const std::vector<std::string> lines = lines_of(refused.err);
  ASSERT_GE(lines.size(), 2u) << refused.err;
  EXPECT_EQ(lines[0], "未与上次对比：找不到上次的体检结果：" + missing);
  EXPECT_TRUE(lines[1].starts_with("正在盘点资料")) << refused.err;
  EXPECT_EQ(refused.err.find("上次体检 "), std::string::npos) << refused.err;

  const std::string first = (dir.path() / "第一次").string();
  ASSERT_EQ(run_command({"--quiet", "-o", first, folder}).status, 0);
  dir.write("资料/说明（副本）.txt", "仓库管理说明，包括入库与出库。\n");
  for (const bool piped : {false, true}) {
    std::vector<std::string> args = {"--quiet", "--compare", first};
    if (piped) args.insert(args.end(), {"--json", "-"});
    args.push_back(folder);
    const CommandRun compared = run_command(args);
    ASSERT_EQ(compared.status, 0) << compared.err;
    // The copy and its original form a duplicate pair: one of them is blocked.
    const std::vector<std::string> err = lines_of(compared.err);
    ASSERT_FALSE(err.empty());
    // The date is matched by its shape because it is the day the test runs.
    EXPECT_TRUE(std::regex_match(err[0], std::regex("上次体检 \\d{4}年\\d{2}月\\d{2}日：暂不能使用 0 份 → 本次 1 份")))
        << compared.err;
    const std::vector<std::string> summary_lines = lines_of(piped ? compared.err : compared.out);
    EXPECT_TRUE(summary_lines.back().starts_with("共检查 2 份资料")) << compared.out << compared.err;
    // Piped JSON moves the summary to standard error behind the headline, making two lines;
    // otherwise the headline is there alone.
    EXPECT_EQ(err.size(), piped ? 2u : 1u) << compared.err;
  }
}

}  // namespace
}  // namespace varnel::cli
