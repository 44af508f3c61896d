/*
 * Rebuilds a name's bytes from its characters in one pass and gives up at the first character too
 * large to be a byte.
 */
#include "varnel/gui/drop_data.hpp"

#include "varnel/text/utf8.hpp"

namespace varnel::gui {

std::string repair_dropped_path(std::string_view item) {
  std::string bytes;
  bytes.reserve(item.size());
  bool above_ascii = false;
  std::size_t pos = 0;
  while (pos < item.size()) {
    const char32_t cp = text::next_code_point(item, pos);
    if (cp > 0xFF) return std::string(item);
    above_ascii = above_ascii || cp > 0x7F;
    bytes += static_cast<char>(static_cast<unsigned char>(cp));
  }
  // A lone U+00E9 becomes the byte E9, which is not valid UTF-8, so a real "é" is kept.
  if (!above_ascii || !text::is_valid_utf8(bytes)) return std::string(item);
  return bytes;
}

}  // namespace varnel::gui
