#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "varnel/parsers/parse_result.hpp"

namespace varnel {

using Reader = std::function<ParseResult(const std::filesystem::path&)>;

// Reader per lower-cased suffix.
const std::map<std::string, Reader, std::less<>>& PARSERS();

// Never fails: every reader failure becomes a SPECIAL result with its issue text.
ParseResult parse_document(const std::filesystem::path& path);
// The same with an explicit dispatch table (tests swap readers in).
ParseResult parse_document(const std::filesystem::path& path,
                           const std::map<std::string, Reader, std::less<>>& parsers);

// Joins stripped, non-empty pieces with line feeds.
std::string normalize_text(const std::vector<std::string>& parts);
// Code points in U+3400–U+9FFF, A–Z, a–z, 0–9.
std::int64_t count_content_characters(std::string_view text);

ParseResult parse_text(const std::filesystem::path& path);

// A DIRECT result holding `text` and its content length.
ParseResult direct_result(std::string text);

// Whole-file read shared by the readers. Throws ReadFailure for special
// files (pipes, devices: never opened) and for files above the size limit.
std::string read_file_bytes(const std::filesystem::path& path);

// Files above this size are not read into memory.
inline constexpr std::uint64_t MAX_READ_BYTES = std::uint64_t{1} << 30;

inline constexpr std::string_view ISSUE_LEGACY_OFFICE = "旧版Office文件，建议转换为常用格式";
inline constexpr std::string_view ISSUE_NOT_SUPPORTED = "第一版暂不支持读取此类文件";
inline constexpr std::string_view ISSUE_READER_MISSING = "缺少本地解析组件，请重新安装完整工具";
inline constexpr std::string_view ISSUE_ACCESS_DENIED = "文件无法访问，请检查权限或是否被占用";
inline constexpr std::string_view ISSUE_ENCODING = "文字编码异常，建议重新保存文件";

}  // namespace varnel
