#include "varnel/analyzers/findings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

const std::array<std::string_view, 6> BAD_FOLDER_NAMES = {"临时", "其他", "待整理",
                                                           "未分类", "临时资料", "新建文件夹"};

const std::array<text::Pattern, 3>& bad_name_patterns() {
  static const std::array<text::Pattern, 3> patterns = {
      text::Pattern(R"(^(新建(文档|文件|文件夹)?|未命名|副本|复件)(\s*\(\d+\)|\s*\d+)?$)",
                    text::Pattern::CASELESS),
      text::Pattern(R"(^\d{1,4}$)"),
      text::Pattern(R"(^(最终|最新版|新版本|final)(版)?\s*\d*$)", text::Pattern::CASELESS),
  };
  return patterns;
}

std::string stem_of(const std::filesystem::path& path) {
  return std::string(name_stem(platform::path_text(path.filename())));
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::string layout_issue(std::string_view prefix, const std::vector<std::string>& warnings) {
  return std::string(prefix) + "（" + join(warnings, LIST_SEPARATOR) + "）";
}

}  // namespace

Moment Moment::now_local() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
  const auto offset = static_cast<std::int32_t>(_mkgmtime(&local) - t);
#else
  localtime_r(&t, &local);
  const auto offset = static_cast<std::int32_t>(local.tm_gmtoff);
#endif
  return Moment{static_cast<std::int64_t>(t), offset};
}

int status_rank(std::string_view status) {
  if (status == NOT_READY) return 2;
  if (status == NEEDS_WORK) return 1;
  return 0;
}

int priority_rank(std::string_view priority) {
  if (priority == HIGH) return 3;
  if (priority == MEDIUM) return 2;
  if (priority == LOW) return 1;
  return 0;
}

void add_finding(Findings& findings, std::string_view issue, std::string_view recommendation,
                 std::string_view status, std::string_view priority) {
  if (std::find(findings.issues.begin(), findings.issues.end(), issue) == findings.issues.end())
    findings.issues.emplace_back(issue);
  if (!recommendation.empty() &&
      std::find(findings.recommendations.begin(), findings.recommendations.end(),
                recommendation) == findings.recommendations.end())
    findings.recommendations.emplace_back(recommendation);
  if (status_rank(status) > status_rank(findings.status)) findings.status = status;
  if (priority_rank(priority) > priority_rank(findings.priority)) findings.priority = priority;
}

double garbled_ratio(std::string_view text) {
  std::size_t considered = 0;
  std::size_t suspicious = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {  // ASCII: only controls outside the white-space set are suspicious
      ++pos;
      if (text::is_white_space(b)) continue;
      ++considered;
      if (b < 0x20 || b == 0x7F) ++suspicious;
      continue;
    }
    const char32_t cp = text::next_code_point(text, pos);
    if (text::is_white_space(cp)) continue;
    ++considered;
    if (cp >= 0x4E00 && cp <= 0x9FFF) continue;  // assigned ideographs: the common case
    if (cp == 0xFFFD) {
      ++suspicious;
      continue;
    }
    switch (text::general_category(cp)) {
      case text::GeneralCategory::Cc:
      case text::GeneralCategory::Cn:
      case text::GeneralCategory::Co:
      case text::GeneralCategory::Cs: ++suspicious; break;
      default: break;
    }
  }
  return considered == 0 ? 0.0 : static_cast<double>(suspicious) / static_cast<double>(considered);
}

bool has_bad_name(const std::filesystem::path& path) {
  const std::string stem(text::strip(stem_of(path)));
  for (const auto& pattern : bad_name_patterns())
    if (pattern.search(stem)) return true;
  static const auto folded_bad = [] {
    std::vector<std::string> names;
    for (auto name : BAD_FOLDER_NAMES) names.push_back(text::case_fold(name));
    return names;
  }();
  for (const auto& component : path.parent_path()) {
    const std::string folded = text::case_fold(text::strip(platform::path_text(component)));
    if (std::find(folded_bad.begin(), folded_bad.end(), folded) != folded_bad.end()) return true;
  }
  return false;
}

bool is_attachment_or_template(const std::filesystem::path& path) {
  const std::string stem = text::nfkc(stem_of(path));
  return contains(stem, "附件") || contains(stem, "模板") || contains(stem, "模版");
}

double age_in_years(std::string_view modified_at, const Moment& now) {
  const std::int64_t seconds = now.epoch_seconds - parse_iso_instant(modified_at);
  // Whole days, rounded toward minus infinity.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const double years = static_cast<double>(days) / 365.25;
  return years < 0 ? 0.0 : years;
}

Findings initial_findings(const AnalysisInput& item, const Moment& now) {
  Findings f;
  const ParseResult& parsed = item.parsed;
  const std::string suffix = name_suffix(platform::path_text(item.path.filename()));

  // 1: reading status.
  if (parsed.status == UNAVAILABLE) {
    add_finding(f, parsed.issue.empty() ? "当前无法读取" : parsed.issue,
                "请转换为工具支持的常用文档格式", NOT_READY, HIGH);
  } else if (parsed.status == SPECIAL) {
    const std::string issue = parsed.issue.empty() ? "需要特殊处理" : parsed.issue;
    const bool blocking = contains(parsed.issue, "损坏") || contains(parsed.issue, "加密") ||
                          contains(parsed.issue, "无法访问");
    add_finding(f, issue, "请按问题说明处理后重新体检", blocking ? NOT_READY : NEEDS_WORK,
                blocking ? HIGH : MEDIUM);
  }

  // 2: amount of content.
  if (parsed.status == DIRECT) {
    if (parsed.content_length == 0)
      add_finding(f, "没有读取到有效内容", "请确认文件是否为空，或重新提供包含正文的版本",
                  NOT_READY, HIGH);
    else if (parsed.content_length < 50)
      add_finding(f, "有效内容过少", "请确认内容是否完整、是否需要保留", NEEDS_WORK, MEDIUM);
    else if (parsed.content_length < 200 && suffix != ".xlsx")
      add_finding(f, "内容较短", "建议人工确认内容是否完整", NEEDS_WORK, LOW);
  }

  // 3: garbled text.
  const double garbled = garbled_ratio(parsed.text);
  if (garbled >= 0.3)
    add_finding(f, "内容主要是乱码", "建议重新导出或转换文件格式", NOT_READY, HIGH);
  else if (garbled >= 0.1)
    add_finding(f, "部分文字可能是乱码", "建议检查正文并重新导出文件", NEEDS_WORK, MEDIUM);

  // 4: age.
  const double age = age_in_years(item.record.modified_at, now);
  if (age >= 5)
    add_finding(f, "超过5年未更新", "请确认资料目前是否仍然有效", NEEDS_WORK, LOW);
  else if (age >= 3)
    add_finding(f, "超过3年未更新", "建议确认资料目前是否仍在使用", NEEDS_WORK, LOW);

  // 5: name and place.
  if (has_bad_name(item.path))
    add_finding(f, "文件名称或归档位置不清楚", "建议改成能够说明内容和版本的名称", NEEDS_WORK, LOW);

  // 6: layouts that are hard to use for question answering.
  if (suffix == ".xlsx") {
    std::vector<std::string> before_header, complex;
    for (const auto& warning : parsed.layout_warnings)
      (contains(warning, "正式表头前") ? before_header : complex).push_back(warning);
    if (!before_header.empty())
      add_finding(f, layout_issue("Excel表头前有标题或说明", before_header),
                  "建议把表格标题写入文件名或单独的资料说明，并让正式数据区域从单行表头开始；"
                  "删除表头前不必要的空行，确保每行是一条完整记录",
                  NEEDS_WORK, LOW);
    if (!complex.empty())
      add_finding(f, layout_issue("Excel排版较复杂", complex),
                  "建议整理成单行表头、每行一条记录的明细表；公式列应补充字段说明或保留可核对的结果值，"
                  "复杂原表可作为附件下载",
                  NEEDS_WORK, MEDIUM);
  } else if (suffix == ".pptx" && !parsed.layout_warnings.empty()) {
    add_finding(f, layout_issue("PPT排版较复杂", parsed.layout_warnings),
                "建议按页面补充标题和文字摘要；重要流程、图表和图片另写文字说明，复杂原PPT可作为参考附件下载",
                NEEDS_WORK, MEDIUM);
  }

  // 7: attachments and templates.
  if (is_attachment_or_template(item.path))
    add_finding(f, "附件/模板资料，建议单独管理",
                "建议集中放到附件/模板下载区，并在相关知识说明中补充下载地址或获取路径；"
                "不建议把附件正文作为主要检索内容",
                READY, MEDIUM);

  // 8: sensitive information.
  RiskCounts risks = detect_sensitive_risks(parsed.text);
  if (!risks.empty()) {
    const bool high_impact = std::any_of(risks.begin(), risks.end(), [](const auto& entry) {
      return is_high_impact_risk_category(entry.first);
    });
    if (high_impact)
      add_finding(f, "可能包含敏感信息", "请确认资料的使用对象和访问范围", NEEDS_WORK, MEDIUM);
    else
      add_finding(f, "包含联系方式，建议确认展示范围",
                  "如属于公开业务联系方式可直接保留，否则建议脱敏或限制展示", READY, LOW);
    f.sensitive_risks = std::move(risks);
  }
  return f;
}

std::string risk_summary(const RiskCounts& risks) {
  std::string out;
  for (const auto& [label, count] : risks) {
    if (!out.empty()) out += ISSUE_SEPARATOR;
    out += label + "（" + std::to_string(count) + "处）";
  }
  return out;
}

std::vector<FileRecord> analyze_documents(const std::vector<AnalysisInput>& items,
                                          std::optional<Moment> now) {
  const Moment moment = now ? *now : Moment::now_local();
  std::vector<Findings> findings;
  findings.reserve(items.size());
  for (const auto& item : items) findings.push_back(initial_findings(item, moment));
  add_group_findings(items, findings);

  std::vector<FileRecord> records;
  records.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Findings& f = findings[i];
    FileRecord record = items[i].record;
    record.use_status = f.status;
    record.issues = join(f.issues, ISSUE_SEPARATOR);
    record.priority = f.priority;
    record.recommendation = join(f.recommendations, ISSUE_SEPARATOR);
    record.duplicate_group = f.duplicate_group;
    record.version_group = f.version_group;
    record.sensitive_risks = f.sensitive_risks ? risk_summary(*f.sensitive_risks) : "";
    std::int64_t total = 0;
    if (f.sensitive_risks)
      for (const auto& entry : *f.sensitive_risks) total += entry.second;
    record.sensitive_risk_count = total;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace varnel
