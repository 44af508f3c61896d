#pragma once
// Per-document assessment: findings, the single-document rules and the
// assessment stage that turns findings into record fields.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varnel/analyzers/document_facts.hpp"

namespace varnel {
struct GroupMark;
}
#include "varnel/types/analysis_input.hpp"

namespace varnel {

// A moment with the UTC offset in force (seconds east of UTC).
struct Moment {
  std::int64_t epoch_seconds = 0;
  std::int32_t utc_offset_seconds = 0;
  static Moment now_local();
};

int status_rank(std::string_view status);
int priority_rank(std::string_view priority);

// The working record of one document during one assessment.
struct Findings {
  std::string status{READY};
  std::vector<std::string> issues;
  std::vector<std::string> recommendations;
  std::string priority;
  std::string duplicate_group;
  std::string version_group;
  std::optional<RiskCounts> sensitive_risks;
};

void add_finding(Findings& findings, std::string_view issue, std::string_view recommendation,
                 std::string_view status = NEEDS_WORK, std::string_view priority = MEDIUM);

double garbled_ratio(std::string_view text);
bool has_bad_name(const std::filesystem::path& path);
bool is_attachment_or_template(const std::filesystem::path& path);
// Throws std::invalid_argument when `modified_at` is not ISO 8601 text.
double age_in_years(std::string_view modified_at, const Moment& now);
double age_in_years(std::int64_t modified_instant, const Moment& now);

Findings initial_findings(const AnalysisInput& item, const Moment& now);
Findings initial_findings(const DocumentFacts& facts, const Moment& now);

// Calls task(i) once for every i in [0, count), in any order and on any
// threads; each task touches its own index only. The scan passes its pool
// of readers.
using ForEachIndex = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;
// The same one after another on the calling thread.
void one_after_another(std::size_t count, const std::function<void(std::size_t)>& task);

// The assessment of one scan: the records with their facts (which carry the
// file digests the scan took where it read each file), in walk order, come
// back assessed, in the same order. The groups are formed first; then each
// document's findings depend on its own facts and marks alone, so the
// documents are assessed by `for_each` and each one's facts are freed as
// its record is made, so that a large scan never holds them beside a second
// set of records. Throws std::invalid_argument when the sizes differ.
std::vector<FileRecord> analyze_documents(std::vector<FileRecord> records, std::vector<DocumentFacts>&& documents,
                                          std::optional<Moment> now = std::nullopt,
                                          const ForEachIndex& for_each = one_after_another);
// The same on analysis inputs (their records copied, their digests taken
// from the files where the records carry none).
std::vector<FileRecord> analyze_documents(const std::vector<AnalysisInput>& items,
                                          std::optional<Moment> now = std::nullopt);

// One document's assessment once its groups are known: the record with the
// fields of its findings and of its groups' findings, as analyze_documents
// gives it. Safe to call for different documents on several threads at once.
FileRecord assessed_record(FileRecord record, const DocumentFacts& facts, const GroupMark& mark, const Moment& now);

// Record text of a sensitive-information map: 手机号码（3处）；合同金额（1处）.
std::string risk_summary(const RiskCounts& risks);

}  // namespace varnel
