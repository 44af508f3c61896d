#pragma once
// Compiled PCRE2 patterns in the product's dialect.
//
// Patterns are written the way the product's rules state them. Before
// compiling, `\s` becomes the product's exact white-space set and `\d` every
// decimal digit (general category Nd, Unicode 15.1). Caseless patterns also let
// A–Z classes and the letter i take U+0130 and U+0131. Multi-line patterns end
// lines only at the line feed. Text patterns need valid UTF-8 input.
//
// Threads: a Pattern is immutable after construction (JIT compilation
// included) and may be shared between threads; each call uses its own match
// data and the JIT's default stack on the caller's own stack. A Matcher holds
// match data of its own and serves one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varnel::text {

struct Match {
  std::size_t start = 0;     // byte offsets
  std::size_t end = 0;
  std::size_t start_cp = 0;  // code-point offsets (text mode only)
  std::size_t end_cp = 0;
};

// Text known to be valid UTF-8. Checking once and handing this to several
// patterns saves a full pass over the text per pattern.
class CheckedText {
 public:
  explicit CheckedText(std::string_view text);  // throws std::invalid_argument
  // Text that the caller has already checked (a reading result, which is
  // made valid where it enters): no second pass. Invalid text here is a bug.
  static CheckedText known_valid(std::string_view text) { return CheckedText(text, KnownValid{}); }
  std::string_view view() const { return text_; }

 private:
  struct KnownValid {};
  CheckedText(std::string_view text, KnownValid) : text_(text) {}
  std::string_view text_;
};

class Pattern {
 public:
  enum Flags : unsigned {
    NONE = 0,
    CASELESS = 1u << 0,
    MULTILINE = 1u << 1,
    BYTES = 1u << 2,  // raw bytes: no UTF, no Unicode properties
  };

  explicit Pattern(std::string_view pattern, unsigned flags = NONE);
  ~Pattern();
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool search(std::string_view text) const;
  // The first match starting at or after byte `offset`; with `anchored` only
  // a match starting exactly at `offset`.
  bool match_at(std::string_view text, std::size_t offset, Match& out,
                bool anchored = false) const;
  // Non-overlapping matches, left to right.
  std::size_t count(std::string_view text) const;
  std::size_t count(const CheckedText& text) const;
  // Calls fn for every non-overlapping match, left to right, with code-point
  // offsets filled in (computed incrementally: linear in the text).
  void for_each_match(std::string_view text,
                      const std::function<void(const Match&)>& fn) const;
  void for_each_match(const CheckedText& text,
                      const std::function<void(const Match&)>& fn) const;
  std::string replace_all(std::string_view text, std::string_view replacement) const;

  // Repeated attempts on one text: the text is checked once, not per attempt.
  class Matcher {
   public:
    Matcher(const Pattern& pattern, std::string_view text);
    Matcher(const Pattern& pattern, const CheckedText& text);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    bool match_at(std::size_t offset, Match& out, bool anchored = false) const;

   private:
    const Pattern& pattern_;
    std::string_view text_;
    void* data_;
  };

  // The pattern as handed to PCRE2, after the dialect expansion.
  const std::string& compiled_source() const { return source_; }

 private:
  struct Impl;
  // The text has been checked (or needs no check in byte mode).
  void scan(std::string_view text, bool code_points,
            const std::function<void(const Match&)>& fn) const;
  std::string_view checked(std::string_view text) const;
  std::unique_ptr<Impl> impl_;
  std::string source_;
  unsigned flags_ = NONE;
};

// The dialect expansion on its own (exposed for tests).
std::string expand_pattern(std::string_view pattern, unsigned flags);

}  // namespace varnel::text
