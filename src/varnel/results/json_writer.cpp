#include "varnel/results/json_writer.hpp"

#include <ostream>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "varnel/platform/paths.hpp"

namespace varnel::results {
namespace {

constexpr int INDENT = 2;

void indent(std::ostream& out, int depth) {
  for (int i = 0; i < depth * INDENT; ++i) out.put(' ');
}

// One value exactly as nlohmann writes it inside a document: its escapes,
// its number form, and its refusal of text that is not valid UTF-8.
template <class T>
void write_scalar(std::ostream& out, const T& value) {
  out << nlohmann::json(value).dump(-1, ' ', false);
}

// Keys are the fixed ASCII field names, which need no escaping.
void write_key(std::ostream& out, std::string_view key, int depth) {
  indent(out, depth);
  out << '"' << key << "\": ";
}

void write_object(std::ostream& out, const FileRecord::FieldList& fields, int depth) {
  if (fields.empty()) {
    out << "{}";
    return;
  }
  out << "{\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ",\n";
    write_key(out, fields[i].first, depth + 1);
    std::visit([&out](const auto& value) { write_scalar(out, value); }, fields[i].second);
  }
  out << '\n';
  indent(out, depth);
  out << '}';
}

// An array, one element per line; "[]" when empty.
template <class Items, class WriteItem>
void write_array(std::ostream& out, const Items& items, int depth, WriteItem write_item) {
  if (items.empty()) {
    out << "[]";
    return;
  }
  out << "[\n";
  bool first = true;
  for (const auto& item : items) {
    if (!out) return;  // nothing more can reach the stream
    if (!first) out << ",\n";
    first = false;
    indent(out, depth + 1);
    write_item(item);
  }
  out << '\n';
  indent(out, depth);
  out << ']';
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
void write_member_value(std::ostream& out, const nlohmann::ordered_json& value, int depth) {
  const std::string text = value.dump(INDENT, ' ', false);
  const std::string shift(static_cast<std::size_t>(depth * INDENT), ' ');
  for (const char c : text) {
    out.put(c);
    if (c == '\n') out << shift;
  }
}

}  // namespace

void write_result_json(std::ostream& out, const ScanResult& result, const ExtraMembers& extra) {
  constexpr int depth = 1;
  out << "{\n";
  for (const auto& [key, value] : extra.leading) {
    write_key(out, key, depth);
    write_member_value(out, value, depth);
    out << ",\n";
  }
  write_key(out, "root", depth);
  write_scalar(out, platform::path_text(result.root));
  out << ",\n";
  write_key(out, "skipped_system_files", depth);
  write_scalar(out, result.skipped_system_files);
  out << ",\n";
  write_key(out, "access_errors", depth);
  write_array(out, result.access_errors, depth,
              [&out](const std::string& line) { write_scalar(out, line); });
  out << ",\n";
  write_key(out, "records", depth);
  write_array(out, result.records, depth, [&out](const FileRecord& record) {
    write_object(out, record.to_dict(), depth + 1);
  });
  out << ",\n";
  write_key(out, "knowledge_base_plans", depth);
  write_array(out, result.knowledge_base_plans, depth, [&out](const KnowledgeBasePlan& plan) {
    write_object(out, plan_fields(plan), depth + 1);
  });
  for (const auto& [key, value] : extra.trailing) {
    out << ",\n";
    write_key(out, key, depth);
    write_member_value(out, value, depth);
  }
  out << "\n}\n";
}

}  // namespace varnel::results
