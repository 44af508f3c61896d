#pragma once
// UTF-8 code-point helpers. Every length, slice and offset the product
// reports counts code points, never bytes. Pure functions: safe on any
// thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::text {

// Decodes the code point that starts at byte `pos` of valid UTF-8 text and
// advances `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Byte offset of the code point that ends just before byte `pos` (pos > 0).
std::size_t previous_code_point_start(std::string_view text, std::size_t pos);

void append_utf8(std::string& out, char32_t cp);
std::string to_utf8(char32_t cp);
std::string to_utf8(std::u32string_view text);
std::u32string to_utf32(std::string_view text);

std::size_t code_point_count(std::string_view text);

// The code points [start, end) of `text`; bounds are clamped to the text.
std::string_view slice(std::string_view text, std::size_t start, std::size_t end);

// Byte offset of the code point numbered `index` (the text's size when past the end).
std::size_t byte_offset(std::string_view text, std::size_t index);

bool is_valid_utf8(std::string_view bytes);

// Lossless where possible: valid sequences are kept, each invalid byte becomes U+FFFD.
std::string make_valid_utf8(std::string_view bytes);

// Text as a terminal may be given it: control characters (U+0000 to U+001F,
// U+007F to U+009F), which would move the cursor, clear the screen or set
// the window's title, written as "\x1b" or "\u009b"; a backslash as it is.
// Invalid bytes are shown as U+FFFD.
std::string escape_controls(std::string_view text);

// Calls fn(cp) for every code point of valid UTF-8 text.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) fn(next_code_point(text, pos));
}

}  // namespace varnel::text
