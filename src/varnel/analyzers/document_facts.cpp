/*
 * Boils one read document down to the values the assessment needs, so that its text can be freed.
 * Facts that depend on the text come first, then the path, the record and the reading result. The
 * rvalue overloads share facts_of, which uses up the item's text and reading result; the const
 * overloads copy and leave their items as they were.
 */
#include "varnel/analyzers/document_facts.hpp"

#include "varnel/analyzers/findings.hpp"
#include "varnel/analyzers/groups.hpp"
#include "varnel/analyzers/sensitive.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/types/release.hpp"

namespace varnel {
namespace {

// With `normalized` the caller vouches that `text` is valid UTF-8 (see
// document_facts), so the patterns take it without checking it again.
void derive_text_facts(DocumentFacts& facts, std::string_view text,
                       std::optional<std::string_view> normalized = {}) {
  // Measured on the text as it was read, even when a normalized form is at hand; only the hash
  // uses that form.
  facts.garbled_ratio = garbled_ratio(text);
  facts.sensitive_risks = normalized ? detect_sensitive_risks(text::CheckedText::known_valid(text))
                                     : detect_sensitive_risks(text);
  // Both branches end in hash_of_normalized_text; without a ready form, normalized_text_hash first
  // repairs invalid UTF-8 and normalises.
  facts.text_hash = normalized ? hash_of_normalized_text(*normalized) : normalized_text_hash(text);
}

}  // namespace

ReadFacts ReadFacts::of(ParseResult&& parsed) {
  return ReadFacts{std::move(parsed.status), parsed.content_length, std::move(parsed.issue),
                   std::move(parsed.layout_warnings)};
}

RecordFacts RecordFacts::of(const FileRecord& record) {
  RecordFacts facts;
  facts.relative_path = record.relative_path;
  facts.size_bytes = record.size_bytes;
  facts.modified_seconds = record.modified_seconds;
  // modified_instant falls back to this text exactly when the seconds are absent, so one of the
  // two is enough.
  if (!record.modified_seconds) facts.modified_at = record.modified_at;
  facts.parse_status = record.parse_status;
  facts.content_length = record.content_length;
  facts.content_digest = record.content_digest;
  return facts;
}

std::int64_t RecordFacts::modified_instant() const {
  return modified_seconds ? *modified_seconds : parse_iso_instant(modified_at);
}

namespace {

DocumentFacts facts_of(AnalysisInput&& item, std::optional<std::string_view> normalized_text) {
  DocumentFacts facts;
  derive_text_facts(facts, item.parsed.text, normalized_text);
  // The title key reads item.path, so it is taken before the statement that hands the path on.
  facts.title_key = version_title_key(item.path);
  // Release the text now rather than when the caller drops the item.
  release(item.parsed.text);
  facts.path = std::move(item.path).native();
  facts.record = RecordFacts::of(item.record);
  facts.parsed = ReadFacts::of(std::move(item.parsed));
  return facts;
}

}  // namespace

DocumentFacts document_facts(AnalysisInput&& item) { return facts_of(std::move(item), std::nullopt); }

DocumentFacts document_facts(AnalysisInput&& item, std::string_view normalized_text) {
  return facts_of(std::move(item), normalized_text);
}

DocumentFacts document_facts(const AnalysisInput& item) {
  DocumentFacts facts;
  derive_text_facts(facts, item.parsed.text);
  facts.title_key = version_title_key(item.path);
  facts.path = item.path.native();
  facts.record = RecordFacts::of(item.record);
  // Copied field by field so that the text is not copied along.
  facts.parsed = ReadFacts{item.parsed.status, item.parsed.content_length, item.parsed.issue,
                           item.parsed.layout_warnings};
  return facts;
}

std::vector<DocumentFacts> document_facts(const std::vector<AnalysisInput>& items) {
  std::vector<DocumentFacts> documents;
  documents.reserve(items.size());
  for (const auto& item : items) documents.push_back(document_facts(item));
  return documents;
}

}  // namespace varnel
