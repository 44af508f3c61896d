// Two check-ups of one folder made from arbitrary bytes: colliding paths
// (as text and as native names), shared content hashes, any grades, issues
// and hit counts. Compared both ways, every document lands in exactly one
// place, no figure is negative, the page and the JSON render, and the result
// file of either reads back as what the comparison would keep of it.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_support.hpp"
#include "varnel/compare/comparison.hpp"
#include "varnel/compare/comparison_json.hpp"
#include "varnel/compare/progress_page.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/results/result_file.hpp"

namespace {

using namespace varnel;
using fuzz::require;

// The input read a byte at a time; zeros once it is used up.
class Bytes {
 public:
  // Keeps only the pointer, so the fuzzer's buffer must outlive this reader.
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // Takes two bytes: the first picks a range, the second a value in it. The ranges are 0 to 9, the
  // stored limit or one below it, the top three values of the type, and multiples of 1,000,003.
  // Bytes 1 and 1 give MAX_STORED_COUNT - 1; a used-up input gives 0.
  std::int64_t count() {
    switch (next() % 4) {
      case 0: return next() % 10;
      case 1: return results::MAX_STORED_COUNT - next() % 2;
      case 2: return INT64_MAX - next() % 3;
      default: return next() * 1'000'003LL;
    }
  }
  bool empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// "a.txt" stands here twice, so two draws in five give it and colliding paths are frequent.
constexpr std::string_view PATHS[] = {"a.txt", "b/c.docx", "\xef\xbf\xbd.txt", "d.pdf", "a.txt"};
// Drawn only for the path that scan_of recognises by its first three bytes: records can then share
// relative_path and still differ in native_path.
constexpr std::string_view NATIVE[] = {"", "\xb1\xa8.txt", "\xb8\xe6.txt"};
constexpr std::string_view STATUSES[] = {READY, NEEDS_WORK, NOT_READY, NOT_ASSESSED};
constexpr std::string_view ISSUES[] = {"内容较短", "文件已加密，需要提供可读取版本", "可能包含敏感信息",
                                       "超过3年未更新", "完全重复资料（不建议重复入库）", ""};
constexpr std::string_view KINDS[] = {"手机号码", "合同金额", "电子邮箱"};

// Spends one byte; the remainder keeps the index inside the list, and a zero byte takes the first
// entry.
template <class T, std::size_t N>
T pick(Bytes& in, const T (&list)[N]) {
  return list[in.next() % N];
}

// Builds one scan from the next bytes. How many it takes depends on their values, so a second call
// goes on wherever the first stopped; with no bytes left it returns no records and no plans.
ScanResult scan_of(Bytes& in) {
  ScanResult result;
  result.root = "/资料";
  // 0 to 11 records: a byte of 14 gives 2.
  const int records = in.next() % 12;
  for (int i = 0; i < records; ++i) {
    FileRecord record;
    record.relative_path = std::string(pick(in, PATHS));
    if (record.relative_path.starts_with("\xef\xbf\xbd")) record.native_path = std::string(pick(in, NATIVE));
    record.file_name = record.relative_path;
    record.use_status = std::string(pick(in, STATUSES));
    for (int n = in.next() % 3; n > 0; --n) {
      if (!record.issues.empty()) record.issues += ISSUE_SEPARATOR;
      record.issues += pick(in, ISSUES);
    }
    // Up to two entries, each a kind with its count in full-width brackets, such as 手机号码（7处）. The
    // same kind may be drawn twice.
    for (int n = in.next() % 3; n > 0; --n) {
      if (!record.sensitive_risks.empty()) record.sensitive_risks += ISSUE_SEPARATOR;
      record.sensitive_risks += std::string(pick(in, KINDS)) + "（" + std::to_string(in.count()) + "处）";
    }
    // Three group names for up to 11 records, so groups get several members. Bytes 3 and 4 give
    // 重复组1.
    if (in.next() % 3 == 0) record.duplicate_group = "重复组" + std::to_string(in.next() % 3);
    // Only three tags are possible, so equal hashes turn up within a scan and between the two.
    if (const std::uint8_t tag = in.next() % 4; tag != 0) {  // 0: none
      platform::Digest digest;
      digest.bytes[0] = tag;
      record.content_digest = digest;
    }
    result.records.push_back(std::move(record));
  }
  if (in.next() % 2) result.knowledge_base_plans = {{"制度流程知识库"}, {std::string(PENDING)}};
  return result;
}

void check_figure(const compare::Figure& figure) {
  require(figure.before >= 0 && figure.after >= 0, "figures not negative", figure.label);
}

// Balances the comparison's lists against the sizes of both scans. `before` and `after` must be
// given in the order in which they were compared.
void check(const compare::Comparison& c, const ScanResult& before, const ScanResult& after) {
  std::size_t placed = static_cast<std::size_t>(c.unchanged);
  for (std::size_t i = 0; i < compare::LIST_COUNT; ++i)
    if (i != static_cast<std::size_t>(compare::ListKind::removed)) placed += c.lists[i].size();
  // Removed documents are left out of the sum because they are not in `after`. This check also
  // keeps the subtraction below from wrapping, since the added list is part of the sum.
  require(placed == after.records.size(), "every current document in exactly one place");
  const std::size_t matched = after.records.size() - c.list(compare::ListKind::added).size();
  // With 4 documents before, 5 after and 2 added, 3 were matched, so exactly 1 must be removed.
  require(matched + c.list(compare::ListKind::removed).size() == before.records.size(),
          "every previous document matched once or removed");
  // Moved is a property of matched documents, not a place of its own, which is why it was not
  // added to the sum above.
  require(c.moved >= 0 && static_cast<std::size_t>(c.moved) <= matched, "moved documents were matched");
  const compare::Totals& t = c.totals;
  for (const auto* f : {&t.documents, &t.ready, &t.needs_work, &t.not_ready, &t.duplicate_groups, &t.version_groups,
                        &t.knowledge_bases})
    check_figure(*f);
  for (const auto& f : t.problems) check_figure(f);
  for (const auto& f : t.sensitive) check_figure(f);
  (void)compare::render_progress_page(c, {"企业", "资料", "2026年05月01日", "今天"});
  (void)compare::comparison_json(c, "2026-05-01T09:30:00+08:00").dump();
}

// The result file of `result` reads back as what previous_of keeps, or is
// refused as damaged when a hit count is beyond what a result may hold.
void check_round_trip(const ScanResult& result) {
  results::StoredResult stored;
  stored.scanned_at = "2026-05-01T09:30:00+08:00";
  stored.result = result;
  const auto outcome = results::parse_result_file(results::result_file_text(stored));
  bool too_large = false;
  for (const FileRecord& record : result.records)
    for (const std::string_view entry : split_issues(record.sensitive_risks))
      (void)sensitive_entry_count(entry, results::MAX_STORED_COUNT, &too_large);
  // What to expect is worked out from the records' own entries, not from the parser's answer.
  if (too_large) {
    require(std::holds_alternative<results::Refusal>(outcome), "a count beyond the limit is refused");
    return;
  }
  const auto* back = std::get_if<PreviousResult>(&outcome);
  // The reason may be fetched only when `back` is null: std::get throws if the variant holds the
  // other type.
  require(back != nullptr, "a result file reads back",
          back ? "" : std::get<results::Refusal>(outcome).reason);
  PreviousResult expected = compare::previous_of(result);
  require(back->records == expected.records, "records read back as kept");
  require(back->duplicate_groups == expected.duplicate_groups && back->knowledge_bases == expected.knowledge_bases,
          "group and plan counts read back");
}

}  // namespace

// Both scans come from one reader, so their order is part of what an input means. Comparing them
// in both directions swaps the roles of added and removed documents.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const ScanResult first = scan_of(in);
  const ScanResult second = scan_of(in);
  check(compare::compare_results(compare::previous_of(first), second), first, second);
  check(compare::compare_results(compare::previous_of(second), first), second, first);
  check_round_trip(first);
  return 0;
}
