/*
 * Holds the command's whole help text as constant data. SCAN_HELP ties the synopsis, the option
 * table and the closing notes together, and scan_command.cpp makes both its --help output and its
 * usage message from it. The parser does not read this table, so an option added or renamed here
 * needs the same change in parse_arguments.
 */
#pragma once
// varnel-scan's command line as one table: its --help and its manual page.
#include <array>
#include <string_view>

#include "varnel/format/help_text.hpp"

namespace varnel::cli {

// The first two literals join into one string, so the array has two entries; the space after
// [--quiet] keeps the halves apart.
inline constexpr std::array<std::string_view, 2> SCAN_SYNOPSIS = {
    "varnel-scan [--company NAME] [--compare OLD [--full]] [--json FILE|-] [--inventory-only] [--jobs N] [--quiet] "
    "[-o DIR [--kb-package [--chunk-size N]]] FOLDER",
    "varnel-scan -h|--help|--version",
};

// The ranges are plain text here: the 1024 of --jobs has to follow MAX_JOBS by hand.
inline constexpr std::array<HelpOption, 12> SCAN_OPTIONS = {{
    {"--company NAME", "公司名称"},
    {"--compare OLD",
     "与上次体检对比：OLD 是上次的体检结果.json 或上次的输出文件夹；\n"
     "有 -o 时另写整改进展.html，有 --json 时另加 comparison；\n"
     "上次以来大小和修改时间都没变的文件不再读取，沿用上次的检查"},
    {"--full", "与上次对比时也重新读取每一个文件"},
    {"--json FILE|-", "把体检结果写成 JSON（- 表示标准输出）"},
    {"--inventory-only",
     "只盘点文件：名称、类型、大小和修改时间，不读取正文，也不判断能否使用；\n"
     "可与 --json 同用，不能与 -o 同用"},
    {"--jobs N", "同时读取的线程数，1 到 1024（默认按处理器核数）"},
    {"--quiet", "不显示进度"},
    {"-o, --output-dir DIR", "把体检报告、整改清单和文档台账写入 DIR，并显示文件路径"},
    {"--kb-package",
     "另在 DIR/知识库入库包/ 写入可以入库的资料：按建议的知识库分好的 Markdown、\n"
     "分段.jsonl、入库清单.csv 和说明.md（需要 -o）"},
    {"--chunk-size N", "分段.jsonl 每段最多的字数，200 到 4000（默认 800）"},
    {"-h, --help", "显示本说明"},
    {"--version", "显示版本"},
}};

inline constexpr HelpText SCAN_HELP = {
    "varnel-scan",
    "在命令行对一个文件夹做资料体检",
    SCAN_SYNOPSIS,
    "对一个文件夹做资料体检：盘点全部文件，读取正文，判断每份资料能否直接用于知识库，\n"
    "并给出问题、建议和知识库规划。只读取，不修改任何文件。",
    SCAN_OPTIONS,
    "带值的选项也可以写成 --jobs=N 的形式。进度和无法访问的文件夹、文件写到标准错误，每条一行。\n"
    "退出状态：0 体检完成；1 体检或写入失败（包括待体检文件夹本身无法读取）；2 用法错误。",
    "varnel",
};

}  // namespace varnel::cli
