#include "varnel/kb_package/chunking.hpp"

#include <array>
#include <stdexcept>

#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::kb_package {
namespace {

// The prefix never takes more than this share of a chunk.
constexpr std::size_t TRAIL_SHARE = 4;

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte length of the first `n` code points of `s`.
std::size_t bytes_of_code_points(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  while (pos < s.size() && n > 0) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    --n;
  }
  return pos;
}

enum class UnitKind { heading, text, table_header, table_row };

struct Unit {
  std::string_view slice;
  UnitKind kind;
  int level = 0;             // headings
  std::string heading;       // headings: their text
  std::size_t table = 0;     // table rows: which table (from 1)
  std::size_t points = 0;    // code points of the slice, counted once
};

int heading_level(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  if (n == 0 || n > 6 || n >= line.size() || line[n] != ' ') return 0;
  return static_cast<int>(n);
}

bool is_table_line(std::string_view line) {
  const std::string_view s = text::strip(line);
  return s.size() >= 2 && s.front() == '|' && s.back() == '|';
}

constexpr std::array<std::string_view, 6> SENTENCE_ENDS = {"。", "！", "？", ".", "!", "?"};

// The next byte at or after `pos` that can begin a sentence end: "." "!"
// "?" or the lead byte of "。" (E3) or of "！" "？" (EF), which begin no
// ideograph; each is a code point's first byte.
std::size_t next_sentence_lead(std::string_view s, std::size_t pos) {
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '.' || c == '!' || c == '?' || c == '\xE3' || c == '\xEF') return pos;
  }
  return std::string_view::npos;
}

bool is_sentence_end(std::string_view s, std::size_t pos, std::size_t& after) {
  for (std::string_view end : SENTENCE_ENDS) {
    if (s.substr(pos, end.size()) == end) {
      after = pos + end.size();
      return true;
    }
  }
  return false;
}

// Cuts a paragraph into sentences, each sentence's trailing white space kept with it.
void add_sentences(std::string_view para, std::vector<Unit>& units) {
  std::size_t start = 0;
  std::size_t pos = 0;
  while ((pos = next_sentence_lead(para, pos)) != std::string_view::npos) {
    std::size_t after = 0;
    if (is_sentence_end(para, pos, after)) {
      // Further closing marks and white space stay with the sentence.
      std::size_t more = after;
      while (is_sentence_end(para, more, more)) {}
      while (more < para.size()) {
        std::size_t next = more;
        const char32_t cp = text::next_code_point(para, next);
        if (!text::is_white_space(cp) && cp != U'”' && cp != U'’' && cp != U'」' && cp != U'）' && cp != ')' &&
            cp != '"')
          break;
        more = next;
      }
      const std::string_view sentence = para.substr(start, more - start);
      units.push_back({sentence, UnitKind::text, 0, {}, 0, code_points(sentence)});
      start = pos = more;
      continue;
    }
    ++pos;
  }
  if (start < para.size()) units.push_back({para.substr(start), UnitKind::text, 0, {}, 0, code_points(para.substr(start))});
}

// The body as units whose slices, in order, are the body.
std::vector<Unit> units_of(std::string_view body, std::size_t limit) {
  std::vector<Unit> units;
  std::size_t pos = 0;
  std::size_t tables = 0;
  bool in_table = false;
  std::size_t table_line = 0;
  while (pos < body.size()) {
    // One line with its line feed, plus the blank lines after it.
    std::size_t end = body.find('\n', pos);
    end = end == std::string_view::npos ? body.size() : end + 1;
    const std::string_view line = body.substr(pos, end - pos);
    std::size_t next = end;
    while (next < body.size() && body[next] == '\n') ++next;
    const std::string_view with_blanks = body.substr(pos, next - pos);
    if (const int level = heading_level(line)) {
      in_table = false;
      units.push_back({with_blanks, UnitKind::heading, level, std::string(text::strip(line.substr(level + 1))), 0,
                       code_points(with_blanks)});
      pos = next;
      continue;
    }
    if (is_table_line(line)) {
      if (!in_table) {
        in_table = true;
        table_line = 0;
        ++tables;
      }
      units.push_back({with_blanks, table_line < 2 ? UnitKind::table_header : UnitKind::table_row, 0, {}, tables,
                       code_points(with_blanks)});
      ++table_line;
      pos = next;
      if (next != end) in_table = false;  // a blank line ends the table
      continue;
    }
    in_table = false;
    // A paragraph: its lines up to the next blank line, heading or table.
    std::size_t para_end = end;
    std::size_t scan = end;
    bool blank_follows = next != end;
    while (!blank_follows && scan < body.size()) {
      std::size_t e = body.find('\n', scan);
      e = e == std::string_view::npos ? body.size() : e + 1;
      const std::string_view l = body.substr(scan, e - scan);
      if (heading_level(l) || is_table_line(l)) break;
      std::size_t n = e;
      while (n < body.size() && body[n] == '\n') ++n;
      para_end = n;
      blank_follows = n != e;
      scan = n;
    }
    if (para_end == end) para_end = next;
    const std::string_view para = body.substr(pos, para_end - pos);
    if (const std::size_t points = code_points(para); points <= limit)
      units.push_back({para, UnitKind::text, 0, {}, 0, points});
    else
      add_sentences(para, units);
    pos = para_end;
  }
  return units;
}

}  // namespace

std::vector<Chunk> split_into_chunks(std::string_view body, std::size_t max_code_points) {
  if (max_code_points < MIN_CHUNK_SIZE || max_code_points > MAX_CHUNK_SIZE)
    throw std::invalid_argument("chunk size must lie between 200 and 4000");
  const std::size_t limit = max_code_points;
  const std::vector<Unit> units = units_of(body, limit);

  std::vector<Chunk> chunks;
  std::vector<std::pair<int, std::string>> trail;  // open headings by level
  std::string current;                              // slice of the chunk being filled
  std::size_t current_points = 0;
  std::string prefix;
  std::size_t prefix_points = 0;
  std::string chunk_trail;
  bool only_headings = true;
  std::string table_header;  // header rows of the table being read
  std::size_t table = 0;

  auto trail_text = [&] {
    std::string t;
    for (const auto& [level, heading] : trail) {
      if (!t.empty()) t += TRAIL_SEPARATOR;
      t += heading;
    }
    // A deep trail is cut to its last part so that content keeps room.
    const std::size_t room = limit / TRAIL_SHARE;
    const std::size_t n = code_points(t);
    if (n > room) t = t.substr(t.size() - (t.size() - bytes_of_code_points(t, n - room)));
    return t;
  };
  auto flush = [&] {
    if (current.empty()) return;
    chunks.push_back({prefix + current, prefix_points, chunk_trail});
    current.clear();
    current_points = 0;
    prefix.clear();
    prefix_points = 0;
    only_headings = true;
  };
  auto open = [&](bool inside_table) {
    chunk_trail = trail_text();
    prefix = chunk_trail.empty() ? "" : chunk_trail + "\n\n";
    if (inside_table && !table_header.empty() && code_points(table_header) <= limit / TRAIL_SHARE)
      prefix += table_header;
    prefix_points = code_points(prefix);
  };
  auto room = [&] {
    const std::size_t used = prefix_points + current_points;
    return used < limit ? limit - used : 0;
  };

  for (const Unit& unit : units) {
    const bool table_part = unit.kind == UnitKind::table_header || unit.kind == UnitKind::table_row;
    if (table_part && unit.table != table) {
      table = unit.table;
      table_header.clear();
    }
    if (unit.kind == UnitKind::table_header) table_header += std::string(text::strip_right(unit.slice)) + "\n";
    if (unit.kind == UnitKind::heading) {
      if (!only_headings) flush();
      while (!trail.empty() && trail.back().first >= unit.level) trail.pop_back();
      trail.emplace_back(unit.level, unit.heading);
      // A chunk of headings so far is headed by the deepest of them.
      if (!current.empty()) open(false);
    }
    std::string_view rest = unit.slice;
    while (!rest.empty()) {
      if (current.empty()) open(unit.kind == UnitKind::table_row);
      const std::size_t n = rest.size() == unit.slice.size() ? unit.points : code_points(rest);
      if (n <= room()) {
        current += rest;
        current_points += n;
        if (unit.kind != UnitKind::heading) only_headings = false;
        break;
      }
      if (!current.empty()) {
        flush();
        continue;
      }
      // A single unit longer than a chunk: cut it at the room left.
      const std::size_t fits = room();
      const std::size_t take = bytes_of_code_points(rest, fits);
      current += rest.substr(0, take);
      current_points += fits;
      only_headings = false;
      rest.remove_prefix(take);
      flush();
    }
  }
  flush();
  return chunks;
}

}  // namespace varnel::kb_package
