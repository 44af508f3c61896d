#include "varnel/results/json_writer.hpp"

#include <charconv>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "varnel/platform/paths.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::results {
namespace {

constexpr int INDENT = 2;

// Where line breaks and indentation go: two spaces a level and one member
// or element a line, or nothing between the tokens at all.
struct Layout {
  bool compact = false;

  void indent(std::string& out, int depth) const {
    if (!compact) out.append(static_cast<std::size_t>(depth * INDENT), ' ');
  }
  void line(std::string& out) const {
    if (!compact) out += '\n';
  }
  // Between two members or elements, then the next one's indentation.
  void next(std::string& out, int depth) const {
    out += ',';
    line(out);
    indent(out, depth);
  }
};

// Whether nlohmann would write the text between quotes as it is: valid UTF-8
// (it refuses anything else) with nothing it escapes (quote, backslash and
// control characters; with UTF-8 output nothing else).
bool needs_no_escape(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') return false;
  return text::is_valid_utf8(text);
}

// One value exactly as nlohmann writes it inside a document: its escapes,
// its number form, and its refusal of text that is not valid UTF-8. Plain
// text and integers, nearly every value, are written directly.
void write_scalar(std::string& out, std::string_view value) {
  if (needs_no_escape(value)) {
    out += '"';
    out += value;
    out += '"';
    return;
  }
  out += nlohmann::json(value).dump(-1, ' ', false);
}

template <std::integral Integer>
void write_scalar(std::string& out, Integer value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Keys are the fixed ASCII field names, which need no escaping.
void write_key(std::string& out, std::string_view key, const Layout& layout) {
  out += '"';
  out += key;
  out += layout.compact ? "\":" : "\": ";
}

// `fields`: pairs of a name and a value of text or a whole number.
// `more` adds members of its own after them (it starts each with layout.next).
template <class Fields, class More>
void write_object(std::string& out, const Fields& fields, int depth, const Layout& layout, More more) {
  if (fields.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  layout.line(out);
  layout.indent(out, depth + 1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) layout.next(out, depth + 1);
    write_key(out, fields[i].first, layout);
    std::visit([&out](const auto& value) { write_scalar(out, value); }, fields[i].second);
  }
  more(out);
  layout.line(out);
  layout.indent(out, depth);
  out += '}';
}

template <class Fields>
void write_object(std::string& out, const Fields& fields, int depth, const Layout& layout) {
  write_object(out, fields, depth, layout, [](std::string&) {});
}

// Text gathered in a buffer goes out a piece at a time, and also when a
// value is refused, so that what came before it is written all the same.
class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  std::string& text() { return buffer_; }
  bool good() const { return static_cast<bool>(out_); }
  void flush_if_large() {
    if (buffer_.size() >= 64 * 1024) flush();
  }
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  std::ostream& out_;
  std::string buffer_;
};

// An array, one element per line; "[]" when empty.
template <class Items, class WriteItem>
void write_array(Writer& writer, const Items& items, int depth, const Layout& layout, WriteItem write_item) {
  std::string& out = writer.text();
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  layout.line(out);
  layout.indent(out, depth + 1);
  bool first = true;
  for (const auto& item : items) {
    writer.flush_if_large();
    if (!writer.good()) return;  // nothing more can reach the stream
    if (!first) layout.next(out, depth + 1);
    first = false;
    write_item(out, item);
  }
  layout.line(out);
  layout.indent(out, depth);
  out += ']';
}

FileRecord::FieldList plan_fields(const KnowledgeBasePlan& plan) {
  return {
      {"name", plan.name},
      {"description", plan.description},
      {"document_count", plan.document_count},
      {"current_situation", plan.current_situation},
      {"main_issue", plan.main_issue},
  };
}

// A member's value indented as if it stood at `depth`: nlohmann's own
// indentation, with every line after the first shifted.
void write_member_value(std::string& out, const nlohmann::ordered_json& value, int depth, const Layout& layout) {
  const std::string text = value.dump(layout.compact ? -1 : INDENT, ' ', false);
  const std::string shift(static_cast<std::size_t>(depth * INDENT), ' ');
  for (const char c : text) {
    out += c;
    if (c == '\n') out += shift;
  }
}

}  // namespace

void write_result_json(std::ostream& stream, const ScanResult& result, const ExtraMembers& extra) {
  constexpr int depth = 1;
  const Layout layout{extra.compact};
  Writer writer(stream);
  std::string& out = writer.text();
  out += '{';
  layout.line(out);
  layout.indent(out, depth);
  const auto member = [&](std::string_view key) {
    write_key(out, key, layout);
  };
  for (const auto& [key, value] : extra.leading) {
    member(key);
    write_member_value(out, value, depth, layout);
    layout.next(out, depth);
  }
  member("root");
  write_scalar(out, platform::path_text(result.root));
  layout.next(out, depth);
  member("skipped_system_files");
  write_scalar(out, result.skipped_system_files);
  layout.next(out, depth);
  member("access_errors");
  write_array(writer, result.access_errors, depth, layout,
              [](std::string& text, const std::string& line) { write_scalar(text, line); });
  layout.next(out, depth);
  member("records");
  write_array(writer, result.records, depth, layout, [&](std::string& text, const FileRecord& record) {
    write_object(text, record.field_views(), depth + 1, layout, [&](std::string& more) {
      if (!extra.native_paths || record.native_path.empty()) return;
      layout.next(more, depth + 2);
      write_key(more, NATIVE_PATH_MEMBER, layout);
      write_scalar(more, hex_of_bytes(record.native_path));
    });
  });
  layout.next(out, depth);
  member("knowledge_base_plans");
  write_array(writer, result.knowledge_base_plans, depth, layout,
              [&](std::string& text, const KnowledgeBasePlan& plan) {
                write_object(text, plan_fields(plan), depth + 1, layout);
              });
  for (const auto& [key, value] : extra.trailing) {
    layout.next(out, depth);
    member(key);
    write_member_value(out, value, depth, layout);
  }
  if (extra.record_hashes && !result.records.empty()) {
    layout.next(out, depth);
    member(RECORD_HASHES_MEMBER);
    write_array(writer, result.records, depth, layout, [](std::string& text, const FileRecord& record) {
      text += '"';
      if (record.content_digest) text += platform::hex_text(*record.content_digest);
      text += '"';
    });
  }
  layout.line(out);
  out += "}\n";
}

}  // namespace varnel::results
