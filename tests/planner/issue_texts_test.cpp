// Producers and searchers of the issue texts in step: every marker that
// assessment, planning or the report looks for must occur in a text that
// something actually writes, and every written text must either be counted
// by a marker or be left out on purpose. Both catch a text edited on one
// side only, which otherwise shows up as a count that silently drops to 0.
#include "varnel/models/issue_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/analyzers/findings.hpp"
#include "varnel/planner/categories.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel {
namespace {

using Texts = std::vector<std::string>;

bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

void append(Texts& to, const Texts& more) { to.insert(to.end(), more.begin(), more.end()); }

// Reader failures of the damaged kinds, one per failure-kind name.
Texts damaged_issues() {
  Texts out;
  for (const char* name : {FILE_NOT_FOUND_ERROR, OS_ERROR, BAD_ZIP_FILE, KEY_ERROR, EOF_ERROR,
                           VALUE_ERROR})
    out.push_back(damaged_file_issue(name));
  return out;
}

// Every other reader failure, by the names that the readers and
// parse_document use.
Texts other_failure_issues() {
  return {read_failure_issue(MEMORY_ERROR), read_failure_issue(PDF_READ_ERROR),
          read_failure_issue("RuntimeError")};
}

Texts failed_pages_issues() { return {pdf_failed_pages_issue(1), pdf_failed_pages_issue(12)}; }

// Everything reading can leave in a result's issue, and so in a record's
// parse_issue and (through the first reading rule) its issues.
Texts parse_issues() {
  Texts out = {std::string(ISSUE_LEGACY_OFFICE), std::string(ISSUE_NOT_SUPPORTED),
               std::string(ISSUE_READER_MISSING), std::string(ISSUE_ACCESS_DENIED),
               std::string(ISSUE_ENCODING), std::string(ISSUE_PDF_ENCRYPTED),
               std::string(ISSUE_PDF_SCANNED)};
  append(out, damaged_issues());
  append(out, other_failure_issues());
  append(out, failed_pages_issues());
  return out;
}

// The issues that assessment writes for a clean, long, recent document whose
// reader left these layout warnings: only the layout findings.
Texts layout_findings(const std::string& file_name, Texts warnings) {
  DocumentFacts document;
  document.path = platform::path_from_text("/资料/" + file_name);
  document.parsed.status = std::string(DIRECT);
  document.parsed.content_length = 1000;
  document.parsed.layout_warnings = std::move(warnings);
  document.record.modified_seconds = 0;
  return initial_findings(document, Moment{0, 0}).issues;
}

// The layout findings with every warning alone and all of a format's
// warnings together, as the readers word them.
Texts layout_issues() {
  const std::string merged(WARNING_MERGED_HEADER), preheader(WARNING_PREHEADER);
  const std::string formulas = formula_warning(12);
  const std::string structured = structured_slides_warning(3);
  const std::string multi_text = multi_text_slides_warning(1);
  const std::string mixed = mixed_slides_warning(2);
  Texts out;
  for (const Texts& warnings : {Texts{merged}, Texts{preheader}, Texts{formulas},
                                Texts{merged, preheader, formulas}})
    append(out, layout_findings("报表.xlsx", warnings));
  for (const Texts& warnings : {Texts{structured}, Texts{multi_text}, Texts{mixed},
                                Texts{structured, multi_text, mixed}})
    append(out, layout_findings("介绍.pptx", warnings));
  return out;
}

// Every text that can end up in a record's issues.
Texts written_issues() {
  Texts out = parse_issues();
  for (std::string_view text :
       {ISSUE_UNREADABLE_FALLBACK, ISSUE_SPECIAL_FALLBACK, ISSUE_NO_CONTENT,
        ISSUE_TOO_LITTLE_CONTENT, ISSUE_SHORT_CONTENT, ISSUE_MOSTLY_GARBLED, ISSUE_PARTLY_GARBLED,
        ISSUE_OLDER_THAN_5_YEARS, ISSUE_OLDER_THAN_3_YEARS, ISSUE_UNCLEAR_NAME,
        ISSUE_ATTACHMENT_TEMPLATE, ISSUE_SENSITIVE, ISSUE_CONTACT_DETAILS, DUPLICATE_PRIMARY_ISSUE,
        DUPLICATE_COPY_ISSUE, VERSION_ISSUE})
    out.emplace_back(text);
  append(out, layout_issues());
  return out;
}

std::vector<std::string_view> planning_markers() {
  std::vector<std::string_view> out(ISSUE_LABELS.begin(), ISSUE_LABELS.end());
  for (const auto& derived : DERIVED_ISSUE_LABELS)
    out.insert(out.end(), derived.markers.begin(), derived.markers.end());
  return out;
}

std::vector<std::string_view> report_markers() {
  std::vector<std::string_view> out;
  for (const auto& problem : PROBLEM_RULES)
    out.insert(out.end(), problem.markers.begin(), problem.markers.end());
  return out;
}

// One stage that searches texts: what it searches for, what it searches in,
// and the texts it is meant not to count.
struct Searcher {
  std::string name;
  std::vector<std::string_view> markers;
  Texts searched;
  Texts not_counted;
};

std::vector<Searcher> searchers() {
  Texts planning_skips = {
      // Reading problems that are neither unreadable files nor scans.
      std::string(ISSUE_READER_MISSING),
      std::string(ISSUE_ENCODING),
      // Stand-ins for a reading result without an issue of its own; no
      // reader builds one, and neither planning nor the report counts them.
      std::string(ISSUE_UNREADABLE_FALLBACK),
      std::string(ISSUE_SPECIAL_FALLBACK),
      // Short content and garbled text are left to the report.
      std::string(ISSUE_SHORT_CONTENT),
      std::string(ISSUE_MOSTLY_GARBLED),
      std::string(ISSUE_PARTLY_GARBLED),
      // Public contact details are no problem of a plan.
      std::string(ISSUE_CONTACT_DETAILS),
      // The copy to keep is no problem; only the copies not to keep count.
      std::string(DUPLICATE_PRIMARY_ISSUE),
  };
  // Reader failures outside the damaged kinds and failed PDF pages.
  append(planning_skips, other_failure_issues());
  append(planning_skips, failed_pages_issues());

  const Texts report_skips = {
      // Belong to no problem of the report.
      std::string(ISSUE_READER_MISSING),
      std::string(ISSUE_ENCODING),
      std::string(ISSUE_CONTACT_DETAILS),
      // See the planning list.
      std::string(ISSUE_UNREADABLE_FALLBACK),
      std::string(ISSUE_SPECIAL_FALLBACK),
  };

  // A parse issue holding a blocking marker makes its document unusable for
  // now; these hold none (an unsupported file is unusable by its status).
  Texts not_blocking = {std::string(ISSUE_LEGACY_OFFICE), std::string(ISSUE_NOT_SUPPORTED),
                        std::string(ISSUE_READER_MISSING), std::string(ISSUE_ENCODING),
                        std::string(ISSUE_PDF_SCANNED)};
  append(not_blocking, other_failure_issues());
  append(not_blocking, failed_pages_issues());

  // Assessment files a spreadsheet warning holding the marker under the
  // header finding; any other warning holding it would be misfiled.
  const Texts spreadsheet_warnings = {std::string(WARNING_MERGED_HEADER),
                                      std::string(WARNING_PREHEADER), formula_warning(12)};
  const Texts other_layouts = {std::string(WARNING_MERGED_HEADER), formula_warning(12)};

  return {
      {"planning", planning_markers(), written_issues(), planning_skips},
      {"report", report_markers(), written_issues(), report_skips},
      {"reading grade",
       std::vector<std::string_view>(BLOCKING_READ_MARKERS.begin(), BLOCKING_READ_MARKERS.end()),
       parse_issues(), not_blocking},
      {"spreadsheet warning filing", {PREHEADER_WARNING_MARKER}, spreadsheet_warnings,
       other_layouts},
  };
}

// The report's examples and the comparison take a record's issues apart
// alike: an empty part is no issue.
TEST(IssueTexts, SplitIssuesGivesEachIssueAndNoEmptyOne) {
  struct Case {
    std::string_view issues;
    std::vector<std::string_view> parts;
  };
  for (const Case& c : {Case{"", {}}, Case{"内容较短", {"内容较短"}},
                        Case{"内容较短；超过3年未更新", {"内容较短", "超过3年未更新"}},
                        Case{"；内容较短；；超过3年未更新；", {"内容较短", "超过3年未更新"}},
                        Case{"手机号码（3处）；合同金额（1处）", {"手机号码（3处）", "合同金额（1处）"}}})
    EXPECT_EQ(split_issues(c.issues), c.parts) << c.issues;
}

// The summary read back as the front matter and the comparison count it:
// the count after the last "（", an entry with a count too large to hold or
// with none passed over rather than misread.
TEST(IssueTexts, SensitiveCountsReadTheSummaryBack) {
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    std::string_view risks;
    Counts counts;
  };
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"手机号码（3处）；合同金额（1处）", {{"手机号码", 3}, {"合同金额", 1}}},
           {"标签（旧）（2处）", {{"标签（旧）", 2}}},
           {"手机号码（99999999999999999999处）；邮箱地址（4处）", {{"邮箱地址", 4}}},
           {"手机号码（处）；；身份证号（0处）", {{"身份证号", 0}}},
       })
    EXPECT_EQ(sensitive_counts(c.risks), c.counts) << c.risks;
}

TEST(IssueTexts, EveryMarkerOccursInAWrittenText) {
  for (const Searcher& searcher : searchers()) {
    for (std::string_view marker : searcher.markers) {
      const bool found = std::any_of(searcher.searched.begin(), searcher.searched.end(),
                                     [&](const std::string& text) { return contains(text, marker); });
      EXPECT_TRUE(found) << searcher.name << " searches for 「" << marker
                         << "」, which no written text holds";
    }
  }
}

TEST(IssueTexts, EveryWrittenTextIsCountedOrDeliberatelyLeftOut) {
  for (const Searcher& searcher : searchers()) {
    for (const std::string& text : searcher.searched) {
      const auto marker = std::find_if(searcher.markers.begin(), searcher.markers.end(),
                                       [&](std::string_view m) { return contains(text, m); });
      const bool counted = marker != searcher.markers.end();
      const bool left_out = std::find(searcher.not_counted.begin(), searcher.not_counted.end(),
                                      text) != searcher.not_counted.end();
      if (!counted && !left_out)
        ADD_FAILURE() << searcher.name << " counts 「" << text
                      << "」 by no marker, and it is not listed as left out on purpose";
      if (counted && left_out)
        ADD_FAILURE() << searcher.name << " counts 「" << text << "」 by the marker 「" << *marker
                      << "」, though it is listed as left out on purpose";
    }
    // A stale entry would hide a text that is no longer written.
    for (const std::string& text : searcher.not_counted)
      EXPECT_NE(std::find(searcher.searched.begin(), searcher.searched.end(), text),
                searcher.searched.end())
          << searcher.name << " lists 「" << text << "」 as left out, but nothing writes it";
  }
}

TEST(IssueTexts, OnlyTheSensitiveFindingTakesTheRiskSummaryInTheReport) {
  Texts holding;
  for (const std::string& text : written_issues())
    if (contains(text, MARKER_SENSITIVE_DETAIL)) holding.push_back(text);
  EXPECT_EQ(holding, Texts{std::string(ISSUE_SENSITIVE)});
}

TEST(IssueTexts, EveryLabelPlanningCountsHasAMainIssuePhrase) {
  // A label without a phrase stops planning with a logic error.
  std::vector<std::string_view> labels(ISSUE_LABELS.begin(), ISSUE_LABELS.end());
  for (const auto& derived : DERIVED_ISSUE_LABELS) labels.push_back(derived.label);
  for (std::string_view label : labels) {
    const auto phrases = std::count_if(FRIENDLY_ISSUE_TEXTS.begin(), FRIENDLY_ISSUE_TEXTS.end(),
                                       [&](const IssuePhrase& p) { return p.label == label; });
    EXPECT_EQ(phrases, 1) << label;
  }
}

}  // namespace
}  // namespace varnel
