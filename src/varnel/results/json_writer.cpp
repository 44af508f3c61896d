#include "varnel/results/json_writer.hpp"

#include <charconv>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "varnel/platform/paths.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel::results {
namespace {

constexpr int INDENT = 2;

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth * INDENT), ' '); }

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
void write_key(std::string& out, std::string_view key, int depth) {
  indent(out, depth);
  out += '"';
  out += key;
  out += "\": ";
}

// `fields`: pairs of a name and a value of text or a whole number.
template <class Fields>
void write_object(std::string& out, const Fields& fields, int depth) {
  if (fields.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ",\n";
    write_key(out, fields[i].first, depth + 1);
    std::visit([&out](const auto& value) { write_scalar(out, value); }, fields[i].second);
  }
  out += '\n';
  indent(out, depth);
  out += '}';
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
void write_array(Writer& writer, const Items& items, int depth, WriteItem write_item) {
  std::string& out = writer.text();
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  bool first = true;
  for (const auto& item : items) {
    writer.flush_if_large();
    if (!writer.good()) return;  // nothing more can reach the stream
    if (!first) out += ",\n";
    first = false;
    indent(out, depth + 1);
    write_item(out, item);
  }
  out += '\n';
  indent(out, depth);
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
void write_member_value(std::string& out, const nlohmann::ordered_json& value, int depth) {
  const std::string text = value.dump(INDENT, ' ', false);
  const std::string shift(static_cast<std::size_t>(depth * INDENT), ' ');
  for (const char c : text) {
    out += c;
    if (c == '\n') out += shift;
  }
}

}  // namespace

void write_result_json(std::ostream& stream, const ScanResult& result, const ExtraMembers& extra) {
  constexpr int depth = 1;
  Writer writer(stream);
  std::string& out = writer.text();
  out += "{\n";
  for (const auto& [key, value] : extra.leading) {
    write_key(out, key, depth);
    write_member_value(out, value, depth);
    out += ",\n";
  }
  write_key(out, "root", depth);
  write_scalar(out, platform::path_text(result.root));
  out += ",\n";
  write_key(out, "skipped_system_files", depth);
  write_scalar(out, result.skipped_system_files);
  out += ",\n";
  write_key(out, "access_errors", depth);
  write_array(writer, result.access_errors, depth,
              [](std::string& text, const std::string& line) { write_scalar(text, line); });
  out += ",\n";
  write_key(out, "records", depth);
  write_array(writer, result.records, depth, [](std::string& text, const FileRecord& record) {
    write_object(text, record.field_views(), depth + 1);
  });
  out += ",\n";
  write_key(out, "knowledge_base_plans", depth);
  write_array(writer, result.knowledge_base_plans, depth, [](std::string& text, const KnowledgeBasePlan& plan) {
    write_object(text, plan_fields(plan), depth + 1);
  });
  for (const auto& [key, value] : extra.trailing) {
    out += ",\n";
    write_key(out, key, depth);
    write_member_value(out, value, depth);
  }
  out += "\n}\n";
}

}  // namespace varnel::results
