#pragma once
// Bounds that keep a hostile package from exhausting memory or time. No real
// office document comes near them; a package that reaches one is refused
// with the failure name "MemoryError". Every bound is kept on bytes actually
// inflated or text actually collected, never on sizes a header declares.
#include <cstdint>

namespace varnel::ooxml {

struct Limits {
  // Inflated bytes of one member.
  std::uint64_t max_member_bytes = std::uint64_t{1} << 30;
  // Inflated bytes read from one package, over all members: the work one
  // file can cause, whatever its size.
  std::uint64_t max_package_bytes = std::uint64_t{1} << 30;
  // A member that has inflated past `ratio_checked_above` bytes and more
  // than `max_ratio` times its stored size is a zip bomb: real Office parts
  // shrink ten- to fifty-fold, deflate's ceiling is about a thousandfold.
  // Stopping there spares the time that inflating gigabytes would take
  // before another limit stops it.
  std::uint64_t max_ratio = 200;
  std::uint64_t ratio_checked_above = std::uint64_t{64} << 20;
  // The same for the package as a whole against the size of the file, past
  // the same threshold: many members each below the member checks add up to
  // the same bomb. A workbook whose sheets are most of its package inflates
  // as its sheets do (up to fifty-fold for rows of formatted blank cells), so
  // the bound leaves room above that rather than refuse real files.
  std::uint64_t max_package_ratio = 100;
  // Element nesting of one XML part.
  int max_xml_depth = 2048;
  // Text extracted from one document, and the shared-string table of a
  // workbook while it is read. A workbook repeats a shared string in every
  // cell that uses it, so a package of a few kilobytes can expand to
  // gigabytes of text; stop before memory runs out. Far above the text of
  // any real document (some 40 million Chinese characters).
  std::uint64_t max_text_bytes = std::uint64_t{128} << 20;
};

}  // namespace varnel::ooxml
