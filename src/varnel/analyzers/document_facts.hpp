#pragma once
// What the assessment needs to know of one document once its text is gone.
// The scan derives these facts while the text is in hand, on the thread that
// read the document, and keeps only them: memory no longer grows with the
// text of the whole folder. A DocumentFacts is a plain value; const instances
// may be read from several threads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varnel/models/file_record.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/types/analysis_input.hpp"
#include "varnel/types/parse_result.hpp"

namespace varnel {

// Ordered map from sensitive-information label to hit count.
using RiskCounts = std::vector<std::pair<std::string, std::int64_t>>;

struct TitleKey {
  std::string key;          // the name with version markers and punctuation removed
  bool has_marker = false;  // the name holds an explicit version marker
  bool operator==(const TitleKey&) const = default;
};

// What the assessment reads of a document's record; the record itself is
// kept apart, so that a large scan does not hold every record twice over.
struct RecordFacts {
  std::string relative_path;
  std::uint64_t size_bytes = 0;
  std::optional<std::int64_t> modified_seconds;  // as FileRecord::modified_seconds
  std::string modified_at;  // only where modified_seconds is absent
  std::string parse_status{NOT_PARSED};
  std::int64_t content_length = 0;
  std::optional<platform::Digest> content_digest;  // as FileRecord::content_digest

  static RecordFacts of(const FileRecord& record);
  // As FileRecord::modified_instant.
  std::int64_t modified_instant() const;
};

// What the assessment reads of the reading result (its text is gone).
struct ReadFacts {
  std::string status;
  std::int64_t content_length = 0;
  std::string issue;
  std::vector<std::string> layout_warnings;

  static ReadFacts of(ParseResult&& parsed);
};

struct DocumentFacts {
  // Native form: a path object would keep a list of its components, several
  // hundred bytes a document in a large scan.
  std::filesystem::path::string_type path;
  RecordFacts record;  // of the record as the scan built it
  ReadFacts parsed;    // of the reading result
  double garbled_ratio = 0.0;
  RiskCounts sensitive_risks;  // empty when nothing was found
  // normalized_text_hash of the text; absent when nothing is left to hash.
  std::optional<platform::Digest> text_hash;
  TitleKey title_key;
};

// Derives every fact from the item's text, then drops the text. The path
// and reading result are moved out of `item`; its record stays.
DocumentFacts document_facts(AnalysisInput&& item);
// The same with the text's text::normalized form already made by the caller
// (the text must be valid UTF-8): the hash takes it instead of normalising again.
DocumentFacts document_facts(AnalysisInput&& item, std::string_view normalized_text);
DocumentFacts document_facts(const AnalysisInput& item);
std::vector<DocumentFacts> document_facts(const std::vector<AnalysisInput>& items);

}  // namespace varnel
