#pragma once
// Bounds that keep a hostile package from exhausting memory or time. No real
// office document comes near them; a package that reaches one is refused
// with the failure name "MemoryError".
#include <cstdint>

namespace varnel::ooxml {

struct Limits {
  // Inflated bytes of one member.
  std::uint64_t max_member_bytes = std::uint64_t{1} << 30;
  // Inflated bytes read from one package, over all members.
  std::uint64_t max_package_bytes = std::uint64_t{4} << 30;
  // A large member that inflates more than this many times its stored size
  // is a zip bomb: real Office parts shrink ten- to fifty-fold, deflate's
  // ceiling is about a thousandfold. Refusing it up front spares the time
  // that inflating gigabytes would take before another limit stops it.
  std::uint64_t max_ratio = 200;
  std::uint64_t ratio_checked_above = std::uint64_t{64} << 20;
  // Element nesting of one XML part.
  int max_xml_depth = 2048;
  // Text extracted from one document. A workbook repeats a shared string or
  // a shared formula in every cell that uses it, so a package of a few
  // kilobytes can expand to gigabytes of text; stop before memory runs out.
  std::uint64_t max_text_bytes = std::uint64_t{1} << 30;
};

}  // namespace varnel::ooxml
