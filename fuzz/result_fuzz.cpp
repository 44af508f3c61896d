// The result file of an earlier check-up on arbitrary bytes: reading it back
// must refuse damaged text with a reason, never crash; what it accepts is
// compared with itself and rendered as a progress page.
#include <string_view>
#include <variant>

#include "varnel/compare/comparison.hpp"
#include "varnel/compare/progress_page.hpp"
#include "varnel/results/result_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A small memory budget, so that a file of many records meets it.
  varnel::results::ReadLimits limits;
  limits.max_kept_bytes = 1 << 20;
  const auto outcome = varnel::results::parse_result_file(text, limits);
  if (const auto* stored = std::get_if<varnel::PreviousResult>(&outcome)) {
    for (const auto& record : stored->records)
      if (record.relative_path.size() > text.size()) __builtin_trap();
    const auto comparison = varnel::compare::compare_results(*stored, varnel::ScanResult{});
    (void)varnel::compare::render_progress_page(comparison, {"企业", "资料", stored->scanned_at, "今天"});
  } else if (std::get<varnel::results::Refusal>(outcome).reason.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
