// Translates rule patterns into PCRE2 syntax, compiles them and runs them over text or raw bytes.
// The constructor passes the pattern through expand_pattern() and compiles the result; from then
// on the compiled code is only read, and match state lives in separate match data. Every matching
// method ends in run(), which is told to skip PCRE2's own UTF-8 check, so in text mode the input
// must first pass checked() or arrive as CheckedText. scan() is the loop behind counting,
// iteration and replacement. The code unit width must be defined before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "varnel/text/pattern.hpp"

#include <pcre2.h>

#include <stdexcept>

#include "varnel/text/utf8.hpp"

namespace varnel::text {
namespace {

// Class members without the brackets, so they can be spliced into a class that is already open or
// wrapped in one of their own. The set must stay equal to is_white_space() in unicode.cpp.
constexpr std::string_view WHITE_SPACE_CLASS =
    "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
    "\\x{202f}\\x{205f}\\x{3000}";
// PCRE2's tables predate the Unicode 15 digit blocks; name them explicitly.
constexpr std::string_view DIGIT_CLASS = "\\p{Nd}\\x{11f50}-\\x{11f59}\\x{1e4f0}-\\x{1e4f9}";
// Letters that Unicode-aware caseless matching of i/I should also take.
constexpr std::string_view DOTTED_DOTLESS_I = "\\x{130}\\x{131}";

// Serves compile errors and the negative codes from pcre2_match alike, since PCRE2 looks both up
// through the same call.
std::string compile_error_text(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

// Copies the pattern in one pass, tracking whether the position is inside a character class,
// because the same escape or letter expands differently there. A caseless "i\s" becomes
// "[iI\x{130}\x{131}]" followed by the white-space set in brackets.
std::string expand_pattern(std::string_view p, unsigned flags) {
  if (flags & Pattern::BYTES) return std::string(p);
  const bool caseless = flags & Pattern::CASELESS;
  std::string out;
  out.reserve(p.size() * 2);
  bool in_class = false;
  std::size_t class_start = 0;  // index in p of the first member of the class
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      const bool negated = e == 'S' || e == 'D';
      if (e == 's' || e == 'd' || negated) {
        const std::string_view set = (e == 's' || e == 'S') ? WHITE_SPACE_CLASS : DIGIT_CLASS;
        if (in_class) {
          // A complement cannot be written as extra members of an open class, so it is refused
          // rather than given another meaning.
          if (negated) throw std::invalid_argument("negated class escape inside a class");
          out += set;
        } else {
          out += negated ? "[^" : "[";
          out += set;
          out += "]";
        }
      } else {
        // Other escapes are copied as a pair, so that an escaped bracket neither opens nor closes
        // a class.
        out += c;
        out += e;
      }
      ++i;
      continue;
    }
    if (in_class) {
      // A closing bracket in first position is a literal member, as in "[]a]" or "[^]a]".
      if (c == ']' && i != class_start) {
        in_class = false;
        out += c;
        continue;
      }
      // Adds the two letters after the whole range: "[A-Z0-9]" becomes "[A-Z\x{130}\x{131}0-9]".
      if (caseless && i + 2 < p.size() && p[i + 1] == '-' &&
          ((c == 'A' && p[i + 2] == 'Z') || (c == 'a' && p[i + 2] == 'z'))) {
        out.append(p.substr(i, 3));
        out += DOTTED_DOTLESS_I;
        i += 2;
        continue;
      }
      // An i that begins a range is left alone: expanding "[i-n]" would make U+0131 the start of
      // the range.
      if (caseless && (c == 'i' || c == 'I') && !(i + 1 < p.size() && p[i + 1] == '-')) {
        out += c;
        out += DOTTED_DOTLESS_I;
        continue;
      }
      out += c;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      class_start = i + 1;
      if (class_start < p.size() && p[class_start] == '^') {
        out += '^';
        ++i;
        ++class_start;
      }
      continue;
    }
    // Copying the group opening whole keeps the option letter in "(?i)" from being expanded like a
    // literal i.
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      // Group syntax such as (?: (?<! (?= is copied as it stands.
      std::size_t j = i + 2;
      while (j < p.size() && p[j] != ':' && p[j] != ')' && p[j] != '=' && p[j] != '!') ++j;
      const std::size_t end = j < p.size() ? j + 1 : j;
      out.append(p.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (caseless && (c == 'i' || c == 'I')) {
      out += "[iI";
      out += DOTTED_DOTLESS_I;
      out += "]";
      continue;
    }
    out += c;
  }
  return out;
}

// Also cleans up when the constructor throws: impl_ is already built by then, and pcre2_code_free
// accepts null.
struct Pattern::Impl {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Impl() { pcre2_code_free(code); }
};

Pattern::Pattern(std::string_view pattern, unsigned flags)
    : impl_(std::make_unique<Impl>()), source_(expand_pattern(pattern, flags)), flags_(flags) {
  uint32_t options = 0;
  if (!(flags & BYTES)) options |= PCRE2_UTF | PCRE2_UCP;
  if (flags & CASELESS) options |= PCRE2_CASELESS;
  if (flags & MULTILINE) options |= PCRE2_MULTILINE;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // With line feed as the sole newline, a dot matches a carriage return and a multi-line $ does
  // not stop before one.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source_.data()), source_.size(),
                              options, &error, &error_offset, context);
  // Freed before the result is tested, so the throwing path does not leak it.
  pcre2_compile_context_free(context);
  // The offset counts bytes of the expanded source, which is why that text is quoted and not the
  // caller's pattern.
  if (!impl_->code)
    throw std::invalid_argument("bad pattern at " + std::to_string(error_offset) + ": " +
                                compile_error_text(error) + ": " + source_);
  // Failure here is not an error: pcre2_match then uses the interpreter.
  impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
}

// Defaulted here because destroying impl_ needs the complete Impl. A moved-from Pattern has a null
// impl_ and must not be matched with.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

namespace {

// Owns the match data, so it is released even when run() or a callback throws.
class MatchData {
 public:
  explicit MatchData(const pcre2_code* code)
      : data_(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!data_) throw std::bad_alloc();
  }
  ~MatchData() { pcre2_match_data_free(data_); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* get() const { return data_; }

 private:
  pcre2_match_data* data_;
};

// One match attempt; false when there is none.
bool run(const pcre2_code* code, std::string_view text, std::size_t offset, uint32_t options,
         pcre2_match_data* data, Match& out) {
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset,
                       options, data, nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)  // retry through the interpreter
    rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset,
                     options | PCRE2_NO_JIT, data, nullptr);
  // PCRE2_ERROR_NOMATCH is itself negative, so it must be tested before the general error check.
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw std::runtime_error("pattern match failed: " + compile_error_text(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  out.start = ovector[0];
  out.end = ovector[1];
  return true;
}

}  // namespace

// Validates the whole text on each call; Matcher avoids that for repeated attempts. In text mode
// `offset` must fall on a code-point boundary.
bool Pattern::match_at(std::string_view text, std::size_t offset, Match& out,
                       bool anchored) const {
  text = checked(text);
  uint32_t options = (flags_ & BYTES) ? 0 : PCRE2_NO_UTF_CHECK;
  if (anchored) options |= PCRE2_ANCHORED;
  MatchData data(impl_->code);
  return run(impl_->code, text, offset, options, data.get(), out);
}

// Keeps a reference to the pattern and a view of the text, so both must outlive the Matcher.
Pattern::Matcher::Matcher(const Pattern& pattern, std::string_view text)
    : pattern_(pattern), text_(pattern.checked(text)),
      data_(pcre2_match_data_create_from_pattern(pattern.impl_->code, nullptr)) {
  if (!data_) throw std::bad_alloc();
}

// Delegates with an empty text, which passes the check at once, then installs the view that was
// already validated.
Pattern::Matcher::Matcher(const Pattern& pattern, const CheckedText& text)
    : Matcher(pattern, std::string_view()) {
  text_ = text.view();
}

Pattern::Matcher::~Matcher() { pcre2_match_data_free(static_cast<pcre2_match_data*>(data_)); }

bool Pattern::Matcher::match_at(std::size_t offset, Match& out, bool anchored) const {
  uint32_t options = (pattern_.flags_ & BYTES) ? 0 : PCRE2_NO_UTF_CHECK;
  if (anchored) options |= PCRE2_ANCHORED;
  return run(pattern_.impl_->code, text_, offset, options,
             static_cast<pcre2_match_data*>(data_), out);
}

bool Pattern::search(std::string_view text) const {
  Match m;
  return match_at(text, 0, m);
}

CheckedText::CheckedText(std::string_view text) : text_(text) {
  if (!is_valid_utf8(text)) throw std::invalid_argument("text is not valid UTF-8");
}

std::string_view Pattern::checked(std::string_view text) const {
  return (flags_ & BYTES) ? text : CheckedText(text).view();
}

void Pattern::scan(std::string_view text, bool code_points,
                   const std::function<void(const Match&)>& fn) const {
  const bool bytes = flags_ & BYTES;
  const uint32_t options = bytes ? 0 : PCRE2_NO_UTF_CHECK;
  MatchData data(impl_->code);
  std::size_t offset = 0;
  std::size_t counted_bytes = 0;  // code points are counted up to here
  std::size_t counted_cps = 0;
  // Counts only the bytes since the previous call, so positions must never decrease. For \d on
  // "é1é2" the matches at bytes 2–3 and 5–6 get code points 1–2 and 3–4.
  auto cp_at = [&](std::size_t byte) {
    if (bytes) return byte;
    counted_cps += code_point_count(text.substr(counted_bytes, byte - counted_bytes));
    counted_bytes = byte;
    return counted_cps;
  };
  Match m;
  // The offset may equal the size, so an empty match at the end is still found. Passing the whole
  // text lets lookbehinds see what precedes the offset.
  while (offset <= text.size() && run(impl_->code, text, offset, options, data.get(), m)) {
    if (code_points) {
      m.start_cp = cp_at(m.start);
      m.end_cp = cp_at(m.end);
    }
    fn(m);
    if (m.end > m.start) {
      offset = m.end;
    } else {  // an empty match: step over one character
      // Without this step the same empty match would repeat forever. "x*" on "ab" matches at 0, 1
      // and 2, then stops. In text mode the step is a full code point, keeping the offset on a
      // boundary.
      if (m.end >= text.size()) break;
      std::size_t next = m.end;
      if (bytes) ++next;
      else next_code_point(text, next);
      offset = next;
    }
  }
}

void Pattern::for_each_match(std::string_view text,
                             const std::function<void(const Match&)>& fn) const {
  scan(checked(text), true, fn);
}

void Pattern::for_each_match(const CheckedText& text,
                             const std::function<void(const Match&)>& fn) const {
  scan(text.view(), true, fn);
}

std::size_t Pattern::count(std::string_view text) const {
  std::size_t n = 0;
  // Passing false skips the code-point counting, which a plain count does not need.
  scan(checked(text), false, [&](const Match&) { ++n; });
  return n;
}

std::size_t Pattern::count(const CheckedText& text) const {
  std::size_t n = 0;
  scan(text.view(), false, [&](const Match&) { ++n; });
  return n;
}

// The replacement is inserted literally, with no group references. Empty matches insert it too:
// replacing "x*" by "-" in "ab" gives "-a-b-".
std::string Pattern::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for_each_match(text, [&](const Match& m) {
    out.append(text.substr(copied, m.start - copied));
    out.append(replacement);
    copied = m.end;
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace varnel::text
