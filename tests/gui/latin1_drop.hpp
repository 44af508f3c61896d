#pragma once
// A UTF-8 name as tkdnd delivers a dropped, percent-decoded file name on
// X11: each byte becomes the character of the same value (U+0000–U+00FF).
#include <string>
#include <string_view>

inline std::string as_latin1_characters(std::string_view utf8) {
  std::string mangled;
  for (const unsigned char byte : utf8) {
    if (byte < 0x80) {
      mangled += static_cast<char>(byte);
    } else {
      mangled += static_cast<char>(0xC0 | (byte >> 6));
      mangled += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return mangled;
}
