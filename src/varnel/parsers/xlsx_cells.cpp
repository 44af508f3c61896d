/*
 * Turns cell references into numbers and back, tidies stored numbers, moves the references in a
 * formula, finds merged ranges near the top of a worksheet's raw XML and picks a header row below
 * title rows. Reference parsing and formula shifting share two small readers, which return 0 when
 * nothing matches and advance the caller's index only on success, so one form can be tried after
 * another at the same place. The merge scanner is the one part with lasting state: it carries a
 * half-read tag from one chunk to the next. Everything else depends on its arguments alone.
 */
#include "varnel/parsers/xlsx_cells.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace varnel::xlsx {
namespace {

// The limits hold both for references that are read and for those that come out of a shift. Column
// 16384 is XFD: 24 * 676 + 6 * 26 + 4.
constexpr std::int64_t MAX_ROW = 1048576;
constexpr std::int64_t MAX_COLUMN = 16384;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a name. The cast
// is needed because char may be signed, which would make them negative.
bool is_name_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Column letters have no zero digit, so one is taken off before each division. For 28: 27 gives
// 'B' and leaves 1, then 0 gives 'A', which makes "AB". Zero or a negative column gives an empty
// string.
std::string column_name(std::int64_t column) {
  std::string out;
  while (column > 0) {
    --column;
    out.insert(out.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return out;
}

// Reads "$"? letters{1,3} at s[i]; returns the column or 0.
std::int64_t read_column(std::string_view s, std::size_t& i, bool& absolute) {
  std::size_t j = i;
  absolute = j < s.size() && s[j] == '$';
  if (absolute) ++j;
  std::int64_t column = 0;
  std::size_t letters = 0;
  // A fourth letter is read only to find out that there are too many: "ABCD" is refused, not taken
  // as "ABC" with a rest.
  while (j < s.size() && is_alpha(s[j]) && letters < 4) {
    // Clearing bit 0x20 turns a lower-case ASCII letter into upper case. "AB" gives 1 * 26 + 2 =
    // 28.
    column = column * 26 + ((s[j] & ~0x20) - 'A' + 1);
    ++j;
    ++letters;
  }
  if (letters == 0 || letters > 3 || column > MAX_COLUMN) return 0;
  i = j;
  return column;
}

// Reads an optional "$" and a row number by the same contract as read_column. Leading zeros are
// accepted within seven digits; row 0 is not.
std::int64_t read_row(std::string_view s, std::size_t& i, bool& absolute) {
  std::size_t j = i;
  absolute = j < s.size() && s[j] == '$';
  if (absolute) ++j;
  std::int64_t row = 0;
  std::size_t digits = 0;
  while (j < s.size() && is_digit(s[j]) && digits < 8) {
    row = row * 10 + (s[j] - '0');
    ++j;
    ++digits;
  }
  if (digits == 0 || digits > 7 || row == 0 || row > MAX_ROW) return 0;
  if (j < s.size() && is_digit(s[j])) return 0;
  i = j;
  return row;
}

struct Part {
  std::int64_t value;
  bool absolute;
};

// An absolute part ignores the offset and keeps its "$". bad is only ever set, not cleared, so one
// flag can gather the outcome of both halves of a reference.
std::string shifted_column(Part p, std::int64_t by, bool& bad) {
  std::int64_t v = p.absolute ? p.value : p.value + by;
  if (v < 1 || v > MAX_COLUMN) bad = true;
  return (p.absolute ? "$" : "") + column_name(v);
}

std::string shifted_row(Part p, std::int64_t by, bool& bad) {
  std::int64_t v = p.absolute ? p.value : p.value + by;
  if (v < 1 || v > MAX_ROW) bad = true;
  return (p.absolute ? "$" : "") + std::to_string(v);
}

// Tries a cell reference or a column/row range at s[i]; on success appends
// the shifted form and advances i.
bool shift_reference(std::string_view s, std::size_t& i, std::int64_t rows, std::int64_t columns,
                     std::string& out) {
  std::size_t j = i;
  bool abs1 = false, abs2 = false;
  bool bad = false;
  // Cell reference: column then row.
  std::size_t k = j;
  if (std::int64_t col = read_column(s, k, abs1)) {
    std::size_t after_col = k;
    if (std::int64_t row = read_row(s, k, abs2)) {
      // What follows decides whether this really is a cell: "LOG10(" is a function although LOG is
      // a valid column, and in "Q1!A1" the first part is a sheet name.
      bool function_or_name = k < s.size() && (is_name_char(s[k]) || s[k] == '(' || s[k] == '!');
      if (!function_or_name) {
        std::string text = shifted_column({col, abs1}, columns, bad) + shifted_row({row, abs2}, rows, bad);
        // One half out of range spoils the whole reference. Moving "A1" one column to the left
        // gives column 0 and so "#REF!", while "$B3" moved by two rows and one column gives "$B5".
        out += bad ? "#REF!" : text;
        i = k;
        return true;
      }
      return false;
    }
    // Whole-column range "A:C".
    if (after_col < s.size() && s[after_col] == ':') {
      std::size_t m = after_col + 1;
      bool abs3 = false;
      if (std::int64_t col2 = read_column(s, m, abs3)) {
        // A digit or "$" after the second column means that a row follows, as in "A:C5", so this
        // is no whole-column range.
        if (m >= s.size() || !(is_name_char(s[m]) || s[m] == '(' || s[m] == '$')) {
          std::string text = shifted_column({col, abs1}, columns, bad) + ":" +
                             shifted_column({col2, abs3}, columns, bad);
          out += bad ? "#REF!" : text;
          i = m;
          return true;
        }
      }
    }
    return false;
  }
  // Whole-row range "1:3".
  k = j;
  // A plain number such as 12 also gets this far. Without a colon and a second row it is refused,
  // and shift_formula copies it as a number.
  if (std::int64_t row = read_row(s, k, abs1)) {
    if (k < s.size() && s[k] == ':') {
      std::size_t m = k + 1;
      if (std::int64_t row2 = read_row(s, m, abs2)) {
        if (m >= s.size() || !(is_name_char(s[m]) || s[m] == '(')) {
          std::string text = shifted_row({row, abs1}, rows, bad) + ":" + shifted_row({row2, abs2}, rows, bad);
          out += bad ? "#REF!" : text;
          i = m;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

// The whole string must be one reference, so "B7:C9" is refused. Dollar signs are accepted and
// dropped: "$B$7" gives row 7 and column 2.
std::optional<CellRef> parse_cell_ref(std::string_view ref) {
  std::size_t i = 0;
  bool a = false, b = false;
  std::int64_t column = read_column(ref, i, a);
  if (column == 0) return std::nullopt;
  std::int64_t row = read_row(ref, i, b);
  if (row == 0 || i != ref.size()) return std::nullopt;
  return CellRef{row, column};
}

std::string number_text(std::string_view stored) {
  std::string_view s = stored;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  // std::from_chars takes no leading plus sign, so it is removed beforehand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Whole numbers keep all their digits, however long.
  {
    // Working on the digits as text avoids the rounding that a double brings to long numbers.
    // "007" becomes "7", and "-0" becomes "0".
    std::string_view digits = s;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      std::size_t first = digits.find_first_not_of('0');
      if (first == std::string_view::npos) return "0";
      return (negative ? "-" : "") + std::string(digits.substr(first));
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Anything that is not wholly a finite number comes back exactly as stored, with its outer white
  // space.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::string(stored);
  if (value == 0) return "0";
  // Values such as "1.0" or "1e3" become "1" and "1000". The bound keeps the cast well inside the
  // 64-bit range.
  if (std::trunc(value) == value && std::fabs(value) < 1e16) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // "0.10" becomes "0.1".
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Walks the formula token by token; each branch copies or shifts one token and moves i past it.
// With one row and one column, "SUM(A1,$B2)" becomes "SUM(B2,$B3)". A range such as "A1:B2" is
// shifted as two cells with the colon copied between them.
std::string shift_formula(std::string_view f, std::int64_t rows, std::int64_t columns) {
  std::string out;
  out.reserve(f.size() + 8);
  std::size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      // String literal or quoted sheet name; a doubled quote escapes itself.
      std::size_t j = i + 1;
      // Text inside quotes is copied untouched even if it looks like a reference. An unclosed
      // quote runs to the end of the formula.
      while (j < f.size()) {
        if (f[j] == c) {
          if (j + 1 < f.size() && f[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[') {
      // Structured references and external workbook numbers stay as written.
      int depth = 0;
      std::size_t j = i;
      while (j < f.size()) {
        if (f[j] == '[') ++depth;
        else if (f[j] == ']' && --depth == 0) {
          ++j;
          break;
        }
        ++j;
      }
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    // A letter or digit in the middle of a name must not start a reference: in "_A1" the
    // underscore is copied singly, and this test then keeps "A1" from being shifted.
    bool token_start = i == 0 || !(is_name_char(f[i - 1]) || f[i - 1] == '$');
    if (token_start && (c == '$' || is_alpha(c) || is_digit(c))) {
      if (shift_reference(f, i, rows, columns, out)) continue;
      // Not a reference: copy the whole name or number so that its tail is
      // not mistaken for one.
      std::size_t j = i;
      if (is_digit(c)) {
        while (j < f.size() && (is_digit(f[j]) || f[j] == '.')) ++j;
        if (j < f.size() && (f[j] == 'E' || f[j] == 'e')) {
          ++j;
          if (j < f.size() && (f[j] == '+' || f[j] == '-')) ++j;
          while (j < f.size() && is_digit(f[j])) ++j;
        }
      } else {
        ++j;
        while (j < f.size() && (is_name_char(f[j]) || f[j] == '$')) ++j;
      }
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

// Keeps a row number as digits without leading zeros; beyond any real row
// count only its length matters.
void append_digit(std::string& digits, char c) {
  // Replacing a lone zero drops leading zeros as they arrive: 0, 0, 7 leaves "7". The length cap
  // keeps a malformed, endless number from growing the string.
  if (digits == "0") digits[0] = c;
  else if (digits.size() < 24) digits += c;
}

}  // namespace

void MergeScanner::restart() {
  state_ = State::idle;
  matched_ = 0;
  first_row_.clear();
  last_row_.clear();
}

void MergeScanner::found() {
  // Rows compared as decimal text without leading zeros: length, then digits.
  const std::string& first = first_row_;
  const std::string& last = last_row_;
  // Only merges that begin in rows 1 to 10 count. "10" is the one two-digit text that passes, as
  // leading zeros are already gone.
  bool small = first.size() < 2 || (first.size() == 2 && first <= "10");
  if (small) {
    ++header_merges_;
    // Comparing lengths first puts row 10 after row 9, which plain text order would reverse.
    // "A9:B10" is vertical, while "A1:D1" is counted but is not.
    if (last.size() > first.size() || (last.size() == first.size() && last > first)) vertical_ = true;
  }
  restart();
}

// Matches a merge tag whose first attribute is ref, one character at a time. All progress is kept
// in members, so a tag cut anywhere between two chunks is still found. Chunks must be fed in
// document order.
void MergeScanner::feed(std::string_view chunk) {
  static constexpr std::string_view NAME = "<mergeCell";
  static constexpr std::string_view ATTRIBUTE = "ref=";
  std::size_t i = 0;
  while (i < chunk.size()) {
    if (state_ == State::idle) {
      // Outside a tag nothing but '<' matters, so memchr jumps over the cell data quickly. The '<'
      // itself is then matched as the first character of the name.
      const void* p = std::memchr(chunk.data() + i, '<', chunk.size() - i);
      if (p == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(p) - chunk.data());
      state_ = State::name;
      matched_ = 0;
    }
    char c = chunk[i];
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    bool ok = true;
    switch (state_) {
      case State::idle:
        break;
      case State::name:
        if (c == NAME[matched_]) {
          if (++matched_ == NAME.size()) state_ = State::space, matched_ = 0;
        } else {
          ok = false;
        }
        break;
      case State::space:
        // In this state matched_ counts white space, and at least one is required. That also
        // rejects the enclosing "<mergeCells", whose 's' is neither a space nor the start of the
        // attribute.
        if (space) ++matched_;
        else if (matched_ > 0 && c == ATTRIBUTE[0]) state_ = State::attribute, matched_ = 1;
        else ok = false;
        break;
      case State::attribute:
        if (c == ATTRIBUTE[matched_]) {
          if (++matched_ == ATTRIBUTE.size()) state_ = State::quote;
        } else {
          ok = false;
        }
        break;
      case State::quote:
        if (c == '"') state_ = State::col1, matched_ = 0;
        else ok = false;
        break;
      case State::col1:
        // Here matched_ counts letters, so that a row number without a column is refused.
        if (is_upper(c)) ++matched_;
        else if (matched_ > 0 && is_digit(c)) state_ = State::row1, first_row_.assign(1, c);
        else ok = false;
        break;
      case State::row1:
        if (is_digit(c)) {
          append_digit(first_row_, c);
        } else if (c == ':') {
          state_ = State::col2, matched_ = 0;
        } else {
          // A reference to a single cell ends in a quote instead of a colon and lands here, so it
          // is not counted as a merge.
          ok = false;
        }
        break;
      case State::colon:
        break;
      case State::col2:
        if (is_upper(c)) ++matched_;
        else if (matched_ > 0 && is_digit(c)) state_ = State::row2, last_row_.assign(1, c);
        else ok = false;
        break;
      case State::row2:
        if (is_digit(c)) {
          append_digit(last_row_, c);
        } else if (c == '"') {
          found();
          ++i;
          continue;
        } else {
          ok = false;
        }
        break;
    }
    if (!ok) {
      // A failed attempt cannot hide a match starting inside it unless at a
      // '<', which is looked at again from idle.
      restart();
      // Leaving i in place cannot loop forever, because from idle the same '<' always matches the
      // first character of the name.
      if (c == '<') continue;
    }
    ++i;
  }
}

// Looks for the first row with at least two cells among the three non-empty rows that follow the
// first non-empty one. Counts of 1, 0 and 5 in rows 1 to 3 give row 3.
std::optional<std::int64_t> header_row_after_titles(const std::map<std::int64_t, std::int64_t>& top_rows) {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (row, cells), non-empty only
  for (const auto& [row, count] : top_rows)
    if (count > 0) rows.emplace_back(row, count);
  if (rows.empty()) return std::nullopt;
  // A first row with several cells is no title, so there is nothing to skip.
  if (rows.front().first == 1 && rows.front().second != 1) return std::nullopt;
  for (std::size_t i = 1; i < rows.size() && i < 4; ++i)
    if (rows[i].second >= 2) return rows[i].first;
  return std::nullopt;
}

}  // namespace varnel::xlsx
