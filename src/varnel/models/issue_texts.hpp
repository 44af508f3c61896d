#pragma once
// Every fixed text that reading and assessment write into a record's
// `parse_issue` and `issues`, the layout warnings those texts quote, and the
// markers that later stages search the texts for. Planning and the report
// find problems by plain substring search, so a producer and a searcher must
// both name a constant from here, never a copy of its characters; the
// full-width punctuation is part of each text.
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/models/vocabulary.hpp"

namespace varnel {

// Brackets around the details of a composed text.
inline constexpr std::string_view DETAIL_OPEN = "（";
inline constexpr std::string_view DETAIL_CLOSE = "）";

// ---------------------------------------------------------------------------
// Reading: the parse issue of a result that needs special handling or
// cannot be read.

inline constexpr std::string_view ISSUE_LEGACY_OFFICE = "旧版Office文件，建议转换为常用格式";
inline constexpr std::string_view ISSUE_NOT_SUPPORTED = "第一版暂不支持读取此类文件";
inline constexpr std::string_view ISSUE_READER_MISSING = "缺少本地解析组件，请重新安装完整工具";
inline constexpr std::string_view ISSUE_ACCESS_DENIED = "文件无法访问，请检查权限或是否被占用";
inline constexpr std::string_view ISSUE_ENCODING = "文字编码异常，建议重新保存文件";

// Reader failures: a prefix, then the failure-kind name in brackets.
inline constexpr std::string_view ISSUE_DAMAGED_PREFIX = "文件可能损坏或格式异常";
inline constexpr std::string_view ISSUE_READ_FAILED_PREFIX = "文件读取异常";

// "文件可能损坏或格式异常（BadZipFile）".
inline std::string damaged_file_issue(std::string_view failure_name) {
  std::string out(ISSUE_DAMAGED_PREFIX);
  return out.append(DETAIL_OPEN).append(failure_name).append(DETAIL_CLOSE);
}

// "文件读取异常（MemoryError）".
inline std::string read_failure_issue(std::string_view failure_name) {
  std::string out(ISSUE_READ_FAILED_PREFIX);
  return out.append(DETAIL_OPEN).append(failure_name).append(DETAIL_CLOSE);
}

inline constexpr std::string_view ISSUE_PDF_ENCRYPTED = "文件已加密，需要提供可读取版本";
inline constexpr std::string_view ISSUE_PDF_SCANNED = "疑似扫描文件，需要先识别文字";
inline constexpr std::string_view ISSUE_PDF_FAILED_PAGES_LEAD = "有";
inline constexpr std::string_view ISSUE_PDF_FAILED_PAGES_TAIL = "页文字读取异常，建议重新导出文件";

// "有" + n + "页文字读取异常，建议重新导出文件", n in plain digits.
inline std::string pdf_failed_pages_issue(std::int64_t failed_pages) {
  std::string out(ISSUE_PDF_FAILED_PAGES_LEAD);
  return out.append(std::to_string(failed_pages)).append(ISSUE_PDF_FAILED_PAGES_TAIL);
}

// ---------------------------------------------------------------------------
// Reading: layout warnings of spreadsheets and presentations. They reach the
// issues only inside the layout findings below. Counts are plain digits.

inline constexpr std::string_view WARNING_MERGED_HEADER = "前10行存在多处或跨行合并单元格，可能是多行表头";
inline constexpr std::string_view WARNING_PREHEADER = "正式表头前存在合并标题、说明或空行";
inline constexpr std::string_view WARNING_FORMULAS_LEAD = "包含";
inline constexpr std::string_view WARNING_FORMULAS_TAIL = "个计算公式";
// Each slide warning is the number of slides followed by its text.
inline constexpr std::string_view WARNING_STRUCTURED_SLIDES = "页包含表格、图表或组合对象";
inline constexpr std::string_view WARNING_MULTI_TEXT_SLIDES = "页包含较多独立文本框";
inline constexpr std::string_view WARNING_MIXED_SLIDES = "页存在复杂图文混排";

// "包含" + n + "个计算公式".
inline std::string formula_warning(std::int64_t formulas) {
  std::string out(WARNING_FORMULAS_LEAD);
  return out.append(std::to_string(formulas)).append(WARNING_FORMULAS_TAIL);
}
inline std::string structured_slides_warning(std::int64_t slides) {
  return std::to_string(slides).append(WARNING_STRUCTURED_SLIDES);
}
inline std::string multi_text_slides_warning(std::int64_t slides) {
  return std::to_string(slides).append(WARNING_MULTI_TEXT_SLIDES);
}
inline std::string mixed_slides_warning(std::int64_t slides) {
  return std::to_string(slides).append(WARNING_MIXED_SLIDES);
}

// Assessment files a spreadsheet warning holding this under the header
// finding, every other one under the layout finding.
inline constexpr std::string_view PREHEADER_WARNING_MARKER = "正式表头前";

// ---------------------------------------------------------------------------
// Assessment: issue texts of the single-document rules.

// Stand-ins for a reading result that carries no issue of its own.
inline constexpr std::string_view ISSUE_UNREADABLE_FALLBACK = "当前无法读取";
inline constexpr std::string_view ISSUE_SPECIAL_FALLBACK = "需要特殊处理";

inline constexpr std::string_view ISSUE_NO_CONTENT = "没有读取到有效内容";
inline constexpr std::string_view ISSUE_TOO_LITTLE_CONTENT = "有效内容过少";
inline constexpr std::string_view ISSUE_SHORT_CONTENT = "内容较短";
inline constexpr std::string_view ISSUE_MOSTLY_GARBLED = "内容主要是乱码";
inline constexpr std::string_view ISSUE_PARTLY_GARBLED = "部分文字可能是乱码";
inline constexpr std::string_view ISSUE_OLDER_THAN_5_YEARS = "超过5年未更新";
inline constexpr std::string_view ISSUE_OLDER_THAN_3_YEARS = "超过3年未更新";
inline constexpr std::string_view ISSUE_UNCLEAR_NAME = "文件名称或归档位置不清楚";
inline constexpr std::string_view ISSUE_ATTACHMENT_TEMPLATE = "附件/模板资料，建议单独管理";
inline constexpr std::string_view ISSUE_SENSITIVE = "可能包含敏感信息";
inline constexpr std::string_view ISSUE_CONTACT_DETAILS = "包含联系方式，建议确认展示范围";

// Layout findings: a prefix, then the warnings (joined with "、") in brackets.
// The prefixes are also the markers that planning and the report look for.
inline constexpr std::string_view ISSUE_EXCEL_HEADER_PREFIX = "Excel表头前有标题或说明";
inline constexpr std::string_view ISSUE_EXCEL_LAYOUT_PREFIX = "Excel排版较复杂";
inline constexpr std::string_view ISSUE_PPT_LAYOUT_PREFIX = "PPT排版较复杂";

// "PPT排版较复杂（3页包含表格、图表或组合对象、1页存在复杂图文混排）".
inline std::string layout_issue_text(std::string_view prefix, std::string_view joined_warnings) {
  std::string out(prefix);
  return out.append(DETAIL_OPEN).append(joined_warnings).append(DETAIL_CLOSE);
}

// Recommendations of the single-document rules, in rule order.
inline constexpr std::string_view RECOMMEND_SUPPORTED_FORMAT = "请转换为工具支持的常用文档格式";
inline constexpr std::string_view RECOMMEND_HANDLE_AND_RESCAN = "请按问题说明处理后重新体检";
inline constexpr std::string_view RECOMMEND_CHECK_EMPTY = "请确认文件是否为空，或重新提供包含正文的版本";
inline constexpr std::string_view RECOMMEND_CHECK_COMPLETE_OR_KEEP = "请确认内容是否完整、是否需要保留";
inline constexpr std::string_view RECOMMEND_CHECK_COMPLETE = "建议人工确认内容是否完整";
inline constexpr std::string_view RECOMMEND_REEXPORT_OR_CONVERT = "建议重新导出或转换文件格式";
inline constexpr std::string_view RECOMMEND_CHECK_AND_REEXPORT = "建议检查正文并重新导出文件";
inline constexpr std::string_view RECOMMEND_CONFIRM_STILL_VALID = "请确认资料目前是否仍然有效";
inline constexpr std::string_view RECOMMEND_CONFIRM_STILL_USED = "建议确认资料目前是否仍在使用";
inline constexpr std::string_view RECOMMEND_RENAME = "建议改成能够说明内容和版本的名称";
inline constexpr std::string_view RECOMMEND_EXCEL_HEADER =
    "建议把表格标题写入文件名或单独的资料说明，并让正式数据区域从单行表头开始；"
    "删除表头前不必要的空行，确保每行是一条完整记录";
inline constexpr std::string_view RECOMMEND_EXCEL_LAYOUT =
    "建议整理成单行表头、每行一条记录的明细表；公式列应补充字段说明或保留可核对的结果值，"
    "复杂原表可作为附件下载";
inline constexpr std::string_view RECOMMEND_PPT_LAYOUT =
    "建议按页面补充标题和文字摘要；重要流程、图表和图片另写文字说明，复杂原PPT可作为参考附件下载";
inline constexpr std::string_view RECOMMEND_ATTACHMENT_TEMPLATE =
    "建议集中放到附件/模板下载区，并在相关知识说明中补充下载地址或获取路径；"
    "不建议把附件正文作为主要检索内容";
inline constexpr std::string_view RECOMMEND_LIMIT_AUDIENCE = "请确认资料的使用对象和访问范围";
inline constexpr std::string_view RECOMMEND_CONTACT_DETAILS =
    "如属于公开业务联系方式可直接保留，否则建议脱敏或限制展示";

// ---------------------------------------------------------------------------
// Assessment: duplicate and version groups.

// Group ids are a prefix and a number of at least three digits: 重复组001.
inline constexpr std::string_view DUPLICATE_GROUP_PREFIX = "重复组";
inline constexpr std::string_view VERSION_GROUP_PREFIX = "版本组";

inline constexpr std::string_view DUPLICATE_PRIMARY_ISSUE = "发现完全相同的资料（建议保留本文件）";
inline constexpr std::string_view DUPLICATE_PRIMARY_RECOMMENDATION =
    "请确认保留本文件，其余相同资料不重复入库";
inline constexpr std::string_view DUPLICATE_COPY_ISSUE = "完全重复资料（不建议重复入库）";
inline constexpr std::string_view DUPLICATE_COPY_RECOMMENDATION =
    "请与同组资料核对，本文件不建议重复放入知识库";
inline constexpr std::string_view VERSION_ISSUE = "疑似存在多个版本";
inline constexpr std::string_view VERSION_RECOMMENDATION =
    "请确认当前正式有效的版本，其余版本不建议重复入库";

// ---------------------------------------------------------------------------
// Assessment: sensitive-information labels, in reporting order, and the
// record summary 手机号码（3处）；合同金额（1处）.

inline constexpr std::string_view SENSITIVE_LABEL_PHONE = "手机号码";
inline constexpr std::string_view SENSITIVE_LABEL_ID = "身份证号码";
inline constexpr std::string_view SENSITIVE_LABEL_BANK_CARD = "银行卡号码";
inline constexpr std::string_view SENSITIVE_LABEL_EMAIL = "电子邮箱";
inline constexpr std::string_view SENSITIVE_LABEL_CONFIDENTIAL = "明确密级标识";
inline constexpr std::string_view SENSITIVE_LABEL_SALARY = "个人薪酬数据";
inline constexpr std::string_view SENSITIVE_LABEL_CONTRACT = "合同金额";
inline constexpr std::string_view SENSITIVE_COUNT_TAIL = "处";

// "手机号码（3处）".
inline std::string sensitive_risk_entry(std::string_view label, std::int64_t count) {
  std::string out(label);
  return out.append(DETAIL_OPEN)
      .append(std::to_string(count))
      .append(SENSITIVE_COUNT_TAIL)
      .append(DETAIL_CLOSE);
}

// One entry of the summary read back: "手机号码（3处）" → ("手机号码", 3); the
// digits after the last "（" are the count. Nothing for an entry without
// them, or with a count outside 0 to `max_count`; `out_of_range` then tells
// digits that were there but too large or negative.
struct SensitiveEntry {
  std::string_view label;
  std::int64_t count = 0;
};
inline std::optional<SensitiveEntry> sensitive_entry_count(std::string_view entry, std::int64_t max_count,
                                                           bool* out_of_range = nullptr) {
  const std::size_t open = entry.rfind(DETAIL_OPEN);
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view digits = entry.substr(open + DETAIL_OPEN.size());
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error == std::errc::result_out_of_range || (error == std::errc() && (count < 0 || count > max_count))) {
    if (out_of_range) *out_of_range = true;
    return std::nullopt;
  }
  if (error != std::errc() || end == digits.data()) return std::nullopt;
  return SensitiveEntry{entry.substr(0, open), count};
}

// ---------------------------------------------------------------------------
// Markers: substrings that assessment, planning and the report search the
// texts above for. A marker that equals a whole text is that text's constant.

// Reading failures that leave a document unusable for now; assessment grades
// parse issues by them, and planning and the report count them as unreadable.
inline constexpr std::string_view MARKER_DAMAGED = "损坏";
inline constexpr std::string_view MARKER_ENCRYPTED = "加密";
inline constexpr std::string_view MARKER_INACCESSIBLE = "无法访问";
inline constexpr std::array<std::string_view, 3> BLOCKING_READ_MARKERS{
    MARKER_DAMAGED, MARKER_ENCRYPTED, MARKER_INACCESSIBLE};

// Further unreadable kinds, and the leading words of longer texts.
inline constexpr std::string_view MARKER_UNSUPPORTED = "暂不支持";
inline constexpr std::string_view MARKER_LEGACY_OFFICE = "旧版Office";
inline constexpr std::string_view MARKER_SCANNED = "疑似扫描文件";
// Only the copies not to keep; the primary's text does not hold it.
inline constexpr std::string_view MARKER_DUPLICATE_COPY = "完全重复资料";
inline constexpr std::string_view MARKER_DUPLICATE_PRIMARY = "发现完全相同";
// Both garbled-text findings.
inline constexpr std::string_view MARKER_GARBLED = "乱码";
// Failed PDF pages and reader failures outside the damaged kinds.
inline constexpr std::string_view MARKER_READ_ERROR = "读取异常";
// The report adds a record's sensitive-risk summary to an issue text that
// holds this; the contact-details finding deliberately does not.
inline constexpr std::string_view MARKER_SENSITIVE_DETAIL = "敏感信息";

// Marker sets shared by the report's problems and the planning's derived labels.
namespace marker_sets {
inline constexpr std::array<std::string_view, 3> DUPLICATES{MARKER_DUPLICATE_COPY,
                                                            MARKER_DUPLICATE_PRIMARY, VERSION_ISSUE};
inline constexpr std::array<std::string_view, 1> SCANNED{MARKER_SCANNED};
inline constexpr std::array<std::string_view, 3> LITTLE_CONTENT{
    ISSUE_NO_CONTENT, ISSUE_TOO_LITTLE_CONTENT, ISSUE_SHORT_CONTENT};
inline constexpr std::array<std::string_view, 5> UNREADABLE{
    MARKER_DAMAGED, MARKER_ENCRYPTED, MARKER_INACCESSIBLE, MARKER_UNSUPPORTED, MARKER_LEGACY_OFFICE};
inline constexpr std::array<std::string_view, 1> SENSITIVE{ISSUE_SENSITIVE};
inline constexpr std::array<std::string_view, 2> OUTDATED{ISSUE_OLDER_THAN_3_YEARS,
                                                          ISSUE_OLDER_THAN_5_YEARS};
inline constexpr std::array<std::string_view, 1> UNCLEAR_NAME{ISSUE_UNCLEAR_NAME};
inline constexpr std::array<std::string_view, 1> ATTACHMENT_TEMPLATE{ISSUE_ATTACHMENT_TEMPLATE};
inline constexpr std::array<std::string_view, 1> EXCEL_HEADER{ISSUE_EXCEL_HEADER_PREFIX};
inline constexpr std::array<std::string_view, 2> COMPLEX_LAYOUT{ISSUE_EXCEL_LAYOUT_PREFIX,
                                                                ISSUE_PPT_LAYOUT_PREFIX};
inline constexpr std::array<std::string_view, 2> TEXT_ERRORS{MARKER_GARBLED, MARKER_READ_ERROR};
}  // namespace marker_sets

// The report's problem labels.
inline constexpr std::string_view PROBLEM_DUPLICATES = "重复或多个版本";
inline constexpr std::string_view PROBLEM_SCANNED = "扫描文件";
inline constexpr std::string_view PROBLEM_LITTLE_CONTENT = "内容为空或过少";
inline constexpr std::string_view PROBLEM_UNREADABLE = "无法正常读取";
inline constexpr std::string_view PROBLEM_SENSITIVE = "可能包含敏感信息";
inline constexpr std::string_view PROBLEM_OUTDATED = "长期未更新";
inline constexpr std::string_view PROBLEM_UNCLEAR_NAME = "命名或归档不清楚";
inline constexpr std::string_view PROBLEM_ATTACHMENT_TEMPLATE = "附件或模板需单独管理";
inline constexpr std::string_view PROBLEM_EXCEL_HEADER = "Excel表头前有标题或说明";
inline constexpr std::string_view PROBLEM_COMPLEX_LAYOUT = "复杂表格或演示文稿";
inline constexpr std::string_view PROBLEM_TEXT_ERRORS = "文字读取异常";

// The issues of an issues text, one view per "；"-separated issue; an empty
// part (an empty text, a doubled separator) is no issue.
inline std::vector<std::string_view> split_issues(std::string_view issues) {
  std::vector<std::string_view> parts;
  while (!issues.empty()) {
    const std::size_t at = issues.find(ISSUE_SEPARATOR);
    const std::string_view part = issues.substr(0, at);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string_view::npos) break;
    issues.remove_prefix(at + ISSUE_SEPARATOR.size());
  }
  return parts;
}

// "手机号码（3处）；合同金额（1处）" → the kinds with their hit counts; an
// entry whose count is not a whole number from 0 up is passed over.
inline std::vector<std::pair<std::string, std::int64_t>> sensitive_counts(std::string_view risks) {
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (const std::string_view entry : split_issues(risks))
    if (const auto hit = sensitive_entry_count(entry, std::numeric_limits<std::int64_t>::max()))
      counts.emplace_back(hit->label, hit->count);
  return counts;
}

// Whether `text` (an issues text, or one issue of it) holds one of `markers`.
inline bool holds_marker(std::string_view text, std::span<const std::string_view> markers) {
  for (const std::string_view marker : markers)
    if (text.find(marker) != std::string_view::npos) return true;
  return false;
}

// The report's problem catalogue, in catalogue order: each problem's label,
// the markers that make a record count for it, and what to do about it.
struct ProblemRule {
  std::string_view label;
  std::span<const std::string_view> markers;
  std::string_view recommendation;
};

inline constexpr std::array<ProblemRule, 11> PROBLEM_RULES{{
    {PROBLEM_DUPLICATES, marker_sets::DUPLICATES,
     "把同组文件交给业务负责人确认正式版本。例如保留“员工手册V3（2026正式版）”，将V1、V2标记为历史版本，不要同时进入知识库。"},
    {PROBLEM_SCANNED, marker_sets::SCANNED,
     "先用OCR识别文字，再重点抽查标题、表格、日期和数字是否准确；确认无误后，保存为可以搜索和复制文字的PDF或Word。"},
    {PROBLEM_LITTLE_CONTENT, marker_sets::LITTLE_CONTENT,
     "打开原文件核对是否为空、是否只有封面或附件说明。例如只有几十个字的制度文件，应补齐正文，或者确认无保留价值后移出待入库范围。"},
    {PROBLEM_UNREADABLE, marker_sets::UNREADABLE,
     "加密文件需提供有权限读取的副本；损坏文件需从备份恢复；旧版或不支持格式建议另存为DOCX、XLSX、PPTX、PDF等常用格式，再重新体检。"},
    {PROBLEM_SENSITIVE, marker_sets::SENSITIVE,
     "先确认谁可以使用，再决定脱敏或单独建受限知识库。例如隐藏身份证号、银行卡号和手机号中间位；薪酬、合同金额等资料应限制可见部门。"},
    {PROBLEM_OUTDATED, marker_sets::OUTDATED,
     "请资料负责人确认是否仍有效。例如旧考勤制度如已被新制度替代，应标记失效日期并移出正式知识库，只保留在历史档案中。"},
    {PROBLEM_UNCLEAR_NAME, marker_sets::UNCLEAR_NAME,
     "把“新建文档、最终版、资料1”等名称改为“主题＋版本/日期＋状态”。例如改为“差旅报销制度_V2_2026正式版.docx”。"},
    {PROBLEM_ATTACHMENT_TEMPLATE, marker_sets::ATTACHMENT_TEMPLATE,
     "把附件、表单和模板集中放到统一的下载位置；在相关知识说明中补充下载地址，或写明从哪个系统、共享目录获取。通常不需要把附件正文作为主要检索内容。"},
    {PROBLEM_EXCEL_HEADER, marker_sets::EXCEL_HEADER,
     "这类表格可以读取，但标题、说明或空行可能被误当成字段名。建议把标题写入文件名或资料说明，让数据区域从单行表头开始，并删除表头前不必要的空行。"},
    {PROBLEM_COMPLEX_LAYOUT, marker_sets::COMPLEX_LAYOUT,
     "Excel建议整理成单行表头、每行一条记录的明细表，并为公式列补充说明；PPT建议按页面补充标题和文字摘要，把重要流程、图表和图片改写成可独立理解的文字。复杂原文件可保留为下载附件。"},
    {PROBLEM_TEXT_ERRORS, marker_sets::TEXT_ERRORS,
     "用原软件重新导出或转换格式，并抽查正文是否可正常复制。例如PDF打开正常但复制后是乱码，应重新生成带文本层的PDF。"},
}};

}  // namespace varnel
