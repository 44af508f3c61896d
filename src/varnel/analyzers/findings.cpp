/*
 * Judges each document by a fixed series of rules and writes the verdict into its record. The
 * rules put issues and recommendations into a Findings through add_finding, which can raise the
 * status and priority but not lower them. analyze_documents first forms the groups over all facts,
 * then lets each index run the single-document rules, add its group findings and fill its record.
 * garbled_ratio works earlier, while the facts are derived, because it needs the text.
 */
#include "varnel/analyzers/findings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include "varnel/analyzers/groups.hpp"
#include "varnel/types/release.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/models/issue_texts.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/pattern.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"
#include "varnel/platform/local_time.hpp"

namespace varnel {
namespace {

// Compared with whole folder names, not parts of them, which is why 临时资料 is listed beside 临时.
const std::array<std::string_view, 6> BAD_FOLDER_NAMES = {"临时", "其他", "待整理",
                                                           "未分类", "临时资料", "新建文件夹"};

// Every pattern is anchored at both ends, so the whole stem must be a placeholder: "新建文档 (2)" and
// "2023" match, "2023年报" does not. The set is compiled on the first call and shared from then on.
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


bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Joins the warnings into one text, so a document gets a single layout issue however many warnings
// it has.
std::string layout_issue(std::string_view prefix, const std::vector<std::string>& warnings) {
  return layout_issue_text(prefix, text::join(warnings, LIST_SEPARATOR));
}

}  // namespace

// The offset is looked up for the same t that is stored, so both fields agree even beside a clock
// change.
Moment Moment::now_local() {
  const std::time_t t = std::time(nullptr);
  const auto offset = static_cast<std::int32_t>(platform::local_time(t).utc_offset_seconds);
  return Moment{static_cast<std::int64_t>(t), offset};
}

// READY and any unknown text rank 0, so neither can replace a worse status.
int status_rank(std::string_view status) {
  if (status == NOT_READY) return 2;
  if (status == NEEDS_WORK) return 1;
  return 0;
}

// The empty priority that a new Findings starts with ranks 0, so the first LOW, MEDIUM or HIGH
// replaces it.
int priority_rank(std::string_view priority) {
  if (priority == HIGH) return 3;
  if (priority == MEDIUM) return 2;
  if (priority == LOW) return 1;
  return 0;
}

// Repeated texts are dropped and the rest keep the order of their first arrival. Status and
// priority rise independently: after NEEDS_WORK with LOW, a finding of NOT_READY with MEDIUM
// raises both, and a later READY with LOW changes neither. An empty recommendation adds only the
// issue.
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

namespace {

// What garbled_ratio makes of one character.
enum class Garbling : std::uint8_t { BLANK, PLAIN, SUSPICIOUS };

// The order of the tests matters. Tab and newline are of category Cc but must count as blank, and
// U+FFFD is of category So, which the switch would call plain. U+4E00–U+9FFF is plain by range
// alone, and garbled_ratio relies on that when it skips those characters undecoded.
Garbling garbling_of(char32_t cp) {
  if (text::is_white_space(cp)) return Garbling::BLANK;
  if (cp >= 0x4E00 && cp <= 0x9FFF) return Garbling::PLAIN;
  if (cp == 0xFFFD) return Garbling::SUSPICIOUS;
  switch (text::general_category(cp)) {
    case text::GeneralCategory::Cc:
    case text::GeneralCategory::Cn:
    case text::GeneralCategory::Co:
    case text::GeneralCategory::Cs: return Garbling::SUSPICIOUS;
    default: return Garbling::PLAIN;
  }
}

// garbling_of for the three-byte forms led by E2, E3, E4 and EF (U+2000–U+4FFF,
// U+F000–U+FFFF: punctuation, symbols, kana, full-width forms), looked up
// rather than decoded and categorised one by one; made once from garbling_of.
class ThreeByteGarbling {
 public:
  // A three-byte lead carries the top four bits of the code point and the two bytes after it the
  // low twelve, so each lead fills a row of 0x1000 entries; E2 covers U+2000–U+2FFF.
  ThreeByteGarbling() {
    for (std::size_t lead = 0; lead < LEADS.size(); ++lead)
      for (std::size_t low = 0; low < 0x1000; ++low)
        kinds_[lead * 0x1000 + low] =
            garbling_of(static_cast<char32_t>(((LEADS[lead] & 0x0Fu) << 12) | low));
  }
  // The kind of the sequence b0 b1 b2 as next_code_point decodes it, or
  // nothing when b0 is not one of the leads.
  const Garbling* of(unsigned char b0, unsigned char b1, unsigned char b2) const {
    // For E3 80 82 (U+3002) the row is 1 and the offset (0x00 << 6) + 0x02, so entry 0x1002 is
    // read, which the constructor filled from 0x3000 | 0x002.
    const std::size_t lead = b0 == 0xE2 ? 0 : b0 == 0xE3 ? 1 : b0 == 0xE4 ? 2 : b0 == 0xEF ? 3 : LEADS.size();
    if (lead == LEADS.size()) return nullptr;
    return &kinds_[lead * 0x1000 + (static_cast<std::size_t>(b1 & 0x3F) << 6) + (b2 & 0x3F)];
  }

 private:
  // The position of a lead here is the row number written out in of(); a changed order or a new
  // lead must be made in both places and in the size of kinds_.
  static constexpr std::array<unsigned char, 4> LEADS = {0xE2, 0xE3, 0xE4, 0xEF};
  std::array<Garbling, 4 * 0x1000> kinds_{};
};

// Built on first use; the language makes that initialisation safe across threads, and afterwards
// the table is only read.
const ThreeByteGarbling& three_byte_garbling() {
  static const ThreeByteGarbling table;
  return table;
}

}  // namespace

// The share of suspicious characters among those that are not blank. For "ab", U+0001, a blank and
// "c" that is 1 of 4, or 0.25.
double garbled_ratio(std::string_view text) {
  const ThreeByteGarbling& table = three_byte_garbling();
  std::size_t considered = 0;
  std::size_t suspicious = 0;
  const auto tally = [&](Garbling kind) {
    considered += kind != Garbling::BLANK;
    suspicious += kind == Garbling::SUSPICIOUS;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {  // ASCII: only controls outside the white-space set are suspicious
      ++pos;
      // Blanks leave both counts alone, so padding a text with spaces or line breaks does not
      // dilute its ratio.
      if (text::is_white_space(b)) continue;
      ++considered;
      if (b < 0x20 || b == 0x7F) ++suspicious;
      continue;
    }
    // U+4E00–U+9FFF (assigned ideographs, the common case) are taken from
    // their lead bytes, as next_code_point would decode them, without decoding.
    if (b >= 0xE4 && b <= 0xE9 && pos + 3 <= text.size() &&
        (b > 0xE4 || (static_cast<unsigned char>(text[pos + 1]) & 0x3F) >= 0x38)) {
      // The lowest form accepted is E4 B8 80 (U+4E00), as 0xB8 & 0x3F is 0x38. E4 with a smaller
      // second byte goes on to the table.
      ++considered;
      pos += 3;
      continue;
    }
    // The length check keeps the lookup from reading past the end when the last sequence is cut
    // short.
    if (pos + 3 <= text.size())
      if (const Garbling* kind = table.of(b, static_cast<unsigned char>(text[pos + 1]),
                                          static_cast<unsigned char>(text[pos + 2]))) {
        tally(*kind);
        pos += 3;
        continue;
      }
    // Takes whatever the shortcuts left, such as two-byte and four-byte characters.
    // next_code_point moves pos forward itself, so the loop needs no step here.
    tally(garbling_of(text::next_code_point(text, pos)));
  }
  // Empty or entirely blank text has nothing to judge and counts as 0, which also avoids dividing
  // by zero.
  return considered == 0 ? 0.0 : static_cast<double>(suspicious) / static_cast<double>(considered);
}

bool has_bad_name(const std::filesystem::path& path) {
  // The patterns are anchored, so a blank at either end of the stem would otherwise keep them from
  // matching.
  const std::string stem(text::strip(stem_of(path)));
  for (const auto& pattern : bad_name_patterns())
    if (pattern.search(stem)) return true;
  // Folded once in the same way as the path components below, so both sides of the comparison have
  // the same form.
  static const auto folded_bad = [] {
    std::vector<std::string> names;
    for (auto name : BAD_FOLDER_NAMES) names.push_back(text::case_fold(name));
    return names;
  }();
  // Goes through every folder above the file, so 临时/合同.docx is flagged for its folder. The file's
  // own name is left out and is judged by the patterns alone.
  for (const auto& component : path.parent_path()) {
    const std::string folded = text::case_fold(text::strip(platform::path_text(component)));
    if (std::find(folded_bad.begin(), folded_bad.end(), folded) != folded_bad.end()) return true;
  }
  return false;
}

// The words may stand anywhere in the stem, so 合同模板2024.docx counts. NFKC comes first so that
// compatibility forms of the characters are found too.
bool is_attachment_or_template(const std::filesystem::path& path) {
  const std::string stem = text::nfkc(stem_of(path));
  return contains(stem, "附件") || contains(stem, "模板") || contains(stem, "模版");
}

double age_in_years(std::string_view modified_at, const Moment& now) {
  return age_in_years(parse_iso_instant(modified_at), now);
}

double age_in_years(std::int64_t modified_instant, const Moment& now) {
  const std::int64_t seconds = now.epoch_seconds - modified_instant;
  // Whole days, rounded toward minus infinity.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  // A modification time in the future gives negative days and is reported as age 0. With 365.25
  // days a year, 1826 days make 4.9993 years and 1827 make 5.002, so the five-year rule starts on
  // day 1827.
  const double years = static_cast<double>(days) / 365.25;
  return years < 0 ? 0.0 : years;
}

Findings initial_findings(const AnalysisInput& item, const Moment& now) {
  return initial_findings(document_facts(item), now);
}

// The rules run in a fixed order, which is also the order of the issues in the record. Each may
// add to the result whatever the earlier ones found; the worst status and priority win through
// add_finding.
Findings initial_findings(const DocumentFacts& item, const Moment& now) {
  Findings f;
  const ReadFacts& parsed = item.parsed;
  const std::filesystem::path path(item.path);
  const std::string suffix = path_suffix(path);

  // 1: reading status.
  if (parsed.status == UNAVAILABLE) {
    add_finding(f, parsed.issue.empty() ? ISSUE_UNREADABLE_FALLBACK : parsed.issue,
                RECOMMEND_SUPPORTED_FORMAT, NOT_READY, HIGH);
  } else if (parsed.status == SPECIAL) {
    const std::string issue(parsed.issue.empty() ? ISSUE_SPECIAL_FALLBACK : parsed.issue);
    // The markers are sought in the reader's own issue text, not in the fallback that may stand in
    // for it.
    const bool blocking =
        std::any_of(BLOCKING_READ_MARKERS.begin(), BLOCKING_READ_MARKERS.end(),
                    [&](std::string_view marker) { return contains(parsed.issue, marker); });
    add_finding(f, issue, RECOMMEND_HANDLE_AND_RESCAN, blocking ? NOT_READY : NEEDS_WORK,
                blocking ? HIGH : MEDIUM);
  }

  // 2: amount of content.
  if (parsed.status == DIRECT) {
    // Only text that was read directly is judged by length: 0, 1–49 and 50–199 give three grades,
    // and 200 or more gives none. An .xlsx with 120 passes where a .docx gets the short-content
    // finding, but with 30 both are reported.
    if (parsed.content_length == 0)
      add_finding(f, ISSUE_NO_CONTENT, RECOMMEND_CHECK_EMPTY, NOT_READY, HIGH);
    else if (parsed.content_length < 50)
      add_finding(f, ISSUE_TOO_LITTLE_CONTENT, RECOMMEND_CHECK_COMPLETE_OR_KEEP, NEEDS_WORK, MEDIUM);
    else if (parsed.content_length < 200 && suffix != ".xlsx")
      add_finding(f, ISSUE_SHORT_CONTENT, RECOMMEND_CHECK_COMPLETE, NEEDS_WORK, LOW);
  }

  // 3: garbled text.
  const double garbled = item.garbled_ratio;
  // The higher limit is tested first so that a document gets one garbling finding at most: a ratio
  // of 0.15 is partly garbled, 0.3 already mostly. The age rule below is built the same way.
  if (garbled >= 0.3)
    add_finding(f, ISSUE_MOSTLY_GARBLED, RECOMMEND_REEXPORT_OR_CONVERT, NOT_READY, HIGH);
  else if (garbled >= 0.1)
    add_finding(f, ISSUE_PARTLY_GARBLED, RECOMMEND_CHECK_AND_REEXPORT, NEEDS_WORK, MEDIUM);

  // 4: age.
  const double age = age_in_years(item.record.modified_instant(), now);
  if (age >= 5)
    add_finding(f, ISSUE_OLDER_THAN_5_YEARS, RECOMMEND_CONFIRM_STILL_VALID, NEEDS_WORK, LOW);
  else if (age >= 3)
    add_finding(f, ISSUE_OLDER_THAN_3_YEARS, RECOMMEND_CONFIRM_STILL_USED, NEEDS_WORK, LOW);

  // 5: name and place.
  if (has_bad_name(path))
    add_finding(f, ISSUE_UNCLEAR_NAME, RECOMMEND_RENAME, NEEDS_WORK, LOW);

  // 6: layouts that are hard to use for question answering.
  if (suffix == ".xlsx") {
    // Each warning goes into exactly one list, so a workbook can get two layout findings, the
    // header one at LOW and the other at MEDIUM.
    std::vector<std::string> before_header, complex;
    for (const auto& warning : parsed.layout_warnings)
      (contains(warning, PREHEADER_WARNING_MARKER) ? before_header : complex).push_back(warning);
    if (!before_header.empty())
      add_finding(f, layout_issue(ISSUE_EXCEL_HEADER_PREFIX, before_header), RECOMMEND_EXCEL_HEADER,
                  NEEDS_WORK, LOW);
    if (!complex.empty())
      add_finding(f, layout_issue(ISSUE_EXCEL_LAYOUT_PREFIX, complex), RECOMMEND_EXCEL_LAYOUT,
                  NEEDS_WORK, MEDIUM);
  } else if (suffix == ".pptx" && !parsed.layout_warnings.empty()) {
    add_finding(f, layout_issue(ISSUE_PPT_LAYOUT_PREFIX, parsed.layout_warnings),
                RECOMMEND_PPT_LAYOUT, NEEDS_WORK, MEDIUM);
  }

  // 7: attachments and templates.
  if (is_attachment_or_template(path))
    add_finding(f, ISSUE_ATTACHMENT_TEMPLATE, RECOMMEND_ATTACHMENT_TEMPLATE, READY, MEDIUM);

  // 8: sensitive information.
  const RiskCounts& risks = item.sensitive_risks;
  if (!risks.empty()) {
    // One high-impact category is enough to ask for work on the document. Otherwise the finding
    // carries READY, which adds the issue without making the status worse.
    const bool high_impact = std::any_of(risks.begin(), risks.end(), [](const auto& entry) {
      return is_high_impact_risk_category(entry.first);
    });
    if (high_impact)
      add_finding(f, ISSUE_SENSITIVE, RECOMMEND_LIMIT_AUDIENCE, NEEDS_WORK, MEDIUM);
    else
      add_finding(f, ISSUE_CONTACT_DETAILS, RECOMMEND_CONTACT_DETAILS, READY, LOW);
    // Set only when something was found; assessed_record writes an empty summary and a count of 0
    // otherwise.
    f.sensitive_risks = risks;
  }
  return f;
}

std::string risk_summary(const RiskCounts& risks) {
  std::string out;
  for (const auto& [label, count] : risks) {
    if (!out.empty()) out += ISSUE_SEPARATOR;
    out += sensitive_risk_entry(label, count);
  }
  return out;
}

namespace {

// The assessed record: `record` with the fields that the findings give.
FileRecord assessed_record(FileRecord record, const Findings& f) {
  // Only the assessment's own fields are overwritten; everything else in the record passes through
  // as the scan left it.
  record.use_status = f.status;
  record.issues = text::join(f.issues, ISSUE_SEPARATOR);
  record.priority = f.priority;
  record.recommendation = text::join(f.recommendations, ISSUE_SEPARATOR);
  record.duplicate_group = f.duplicate_group;
  record.version_group = f.version_group;
  record.sensitive_risks = f.sensitive_risks ? risk_summary(*f.sensitive_risks) : "";
  std::int64_t total = 0;
  if (f.sensitive_risks)
    for (const auto& entry : *f.sensitive_risks) total += entry.second;
  // Counts hits, not categories: 3 phone numbers and 1 contract amount give 4.
  record.sensitive_risk_count = total;
  return record;
}

}  // namespace

FileRecord assessed_record(FileRecord record, const DocumentFacts& facts, const GroupMark& mark, const Moment& now) {
  // The group findings come second, so their issues follow the document's own in the joined text,
  // and a duplicate that is not the primary ends as NOT_READY whatever its own rules said.
  Findings f = initial_findings(facts, now);
  add_group_findings(f, mark);
  return assessed_record(std::move(record), f);
}

void one_after_another(std::size_t count, const std::function<void(std::size_t)>& task) {
  for (std::size_t i = 0; i < count; ++i) task(i);
}

std::vector<FileRecord> analyze_documents(const std::vector<AnalysisInput>& items,
                                          std::optional<Moment> now) {
  // Takes digests from the files where the records have none; without them, byte-identical files
  // could not be grouped.
  std::vector<DocumentFacts> documents = facts_with_file_digests(items);
  std::vector<FileRecord> records;
  records.reserve(items.size());
  for (const auto& item : items) records.push_back(item.record);
  return analyze_documents(std::move(records), std::move(documents), now);
}

std::vector<FileRecord> analyze_documents(std::vector<FileRecord> records, std::vector<DocumentFacts>&& documents,
                                          std::optional<Moment> now, const ForEachIndex& for_each) {
  // Records, facts and marks are all addressed by the same index below, so unequal sizes must stop
  // here.
  if (records.size() != documents.size())
    throw std::invalid_argument("the assessment needs one record per document");
  // Fixed once, so that every document's age is measured against the same instant however long the
  // run takes.
  const Moment moment = now ? *now : Moment::now_local();
  // Must finish before the loop starts: grouping compares the facts of all documents, and each
  // task gives up its own facts when done.
  const std::vector<GroupMark> marks = group_marks(documents);
  for_each(documents.size(), [&](std::size_t i) {
    // Each task moves its record out and writes the result back to the same slot. The vectors keep
    // their size meanwhile, so tasks on different threads do not touch each other's elements, and
    // walk order is kept in whatever order they run.
    records[i] = assessed_record(std::move(records[i]), documents[i], marks[i], moment);
    release(documents[i]);
  });
  release(documents);
  return records;
}

}  // namespace varnel
