#include "varnel/results/result_file.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <new>
#include <sstream>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "varnel/models/issue_texts.hpp"
#include "varnel/models/iso_time.hpp"
#include "varnel/models/vocabulary.hpp"
#include "varnel/platform/directory_listing.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/input_file.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/platform/replace_file.hpp"
#include "varnel/platform/sha256.hpp"
#include "varnel/results/json_writer.hpp"
#include "varnel/results/output_folder_name.hpp"
#include "varnel/text/utf8.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace varnel::results {
namespace {

// Deeper than any result file nests (four levels); a hostile file is
// refused before its nesting costs anything.
constexpr int MAX_NESTING = 16;
constexpr std::string_view DAMAGED = "上次的体检结果已损坏，无法读取";
constexpr std::string_view OUT_OF_MEMORY = "内存不足，无法读取上次的体检结果";
constexpr std::string_view TOO_LARGE = "上次的体检结果文件过大";
constexpr std::string_view UNREADABLE = "无法读取上次的体检结果";
constexpr std::string_view OTHER_FOLDER = "上次的体检结果来自另一个文件夹";
constexpr std::string_view NOT_OURS = "这不是本工具写出的体检结果";
constexpr std::string_view NO_RESULT_IN_FOLDER = "文件夹中没有上次的体检结果";

Refusal refused(std::string reason) { return Refusal{std::move(reason)}; }

fs::path normal_folder(const fs::path& folder) {
  std::error_code error;
  return platform::canonical_folder(folder, error);
}

// A path from its own bytes, where names are bytes; elsewhere none is ever written.
fs::path native_path_of(const std::string& bytes) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) return fs::path(bytes);
  return platform::path_from_text(text::make_valid_utf8(bytes));
}

// A name's own bytes where its text had to be repaired: only names of bytes
// can be; one of UTF-16 units always has its text.
template <class Native>
std::optional<std::string> repaired_name(const Native& native) {
  if constexpr (std::is_same_v<Native, std::string>) {
    if (!text::is_valid_utf8(native)) return native;
  }
  return std::nullopt;
}

// The members of the result file above the scan's own, by their index.
constexpr std::array<std::string_view, 6> HEADER_NAMES{"format",     "format_version", "program_version",
                                                       "scanned_at", "folder",         "folder_native_hex"};

// The events of one result file, kept as far as a comparison needs them.
// Any damage stops the keeping but not the reading, so that a file of
// another kind or version is still told apart from a damaged one.
class ResultReader final : public nlohmann::json_sax<json> {
 public:
  // With `whole`, every record is kept with all its fields there, and the
  // plans and access errors too, instead of the comparison's part.
  explicit ResultReader(const ReadLimits& limits, StoredResult* whole = nullptr) : limits_(limits), whole_(whole) {}

  // Why the file cannot be used, if it cannot; else its folder, by its exact name.
  std::variant<fs::path, Refusal> checked_root() const {
    if (not_a_document_) return refused(std::string(DAMAGED));
    if (!format_ || *format_ != RESULT_FORMAT) return refused(std::string(NOT_OURS));
    if (!version_) return refused(std::string(DAMAGED));
    if (*version_ != std::to_string(RESULT_FORMAT_VERSION))
      return refused("上次的体检结果格式版本为 " + *version_ + "，本版本只能读取版本 " +
                     std::to_string(RESULT_FORMAT_VERSION));
    if (damaged_ || !complete()) return refused(std::string(DAMAGED));
    const auto folder_native = bytes_of_hex(header_[5]);  // empty when the name is UTF-8
    if (!folder_native || header_[4].empty() || header_[4] != root_) return refused(std::string(DAMAGED));
    return folder_native->empty() ? platform::path_from_text(root_) : native_path_of(*folder_native);
  }

  // The whole result, into `whole` (given at construction).
  std::optional<Refusal> finish_whole() && {
    auto root = checked_root();
    if (auto* refusal = std::get_if<Refusal>(&root)) return std::move(*refusal);
    whole_->result.root = std::get<fs::path>(std::move(root));
    whole_->program_version = std::move(header_[2]);
    whole_->scanned_at = std::move(header_[3]);
    whole_->format_version = RESULT_FORMAT_VERSION;
    give_old_hashes(whole_->result.records);
    return std::nullopt;
  }

  ReadOutcome outcome() && {
    auto root = checked_root();
    if (auto* refusal = std::get_if<Refusal>(&root)) return std::move(*refusal);
    result_.root = std::get<fs::path>(std::move(root));
    result_.program_version = std::move(header_[2]);
    result_.scanned_at = std::move(header_[3]);
    result_.format_version = RESULT_FORMAT_VERSION;
    result_.duplicate_groups = static_cast<std::int64_t>(duplicate_groups_.size());
    result_.version_groups = static_cast<std::int64_t>(version_groups_.size());
    give_old_hashes(result_.records);
    return std::move(result_);
  }

  bool null() override { return scalar(Value{}); }
  bool boolean(bool) override { return scalar(Value{}); }
  bool number_integer(number_integer_t value) override {
    return scalar(Value{Value::Kind::number, {}, value < 0 ? -1 : value, std::to_string(value)});
  }
  bool number_unsigned(number_unsigned_t value) override {
    const std::int64_t kept = value > static_cast<std::uint64_t>(MAX_STORED_COUNT) ? -1 : static_cast<std::int64_t>(value);
    return scalar(Value{Value::Kind::number, {}, kept, std::to_string(value)});
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Value{}); }
  bool binary(binary_t&) override { return scalar(Value{}); }
  bool string(string_t& text) override {
    Value value{Value::Kind::text};
    value.text = std::move(text);
    return scalar(std::move(value));
  }
  bool key(string_t& name) override {
    frames_.back().key = std::move(name);
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    syntax_error_ = true;
    return false;
  }

  bool syntax_error() const { return syntax_error_; }

 private:
  struct Value {
    enum class Kind { other, number, text } kind = Kind::other;
    std::string text;
    std::int64_t count = -1;  // a number from 0 to MAX_STORED_COUNT, else -1
    std::string digits;       // a number as written
  };
  enum class Role { document, ignored, access_errors, records, record, plans, plan, old_hashes, record_hashes };
  struct Frame {
    Role role;
    bool object;
    std::string key;
    std::uint32_t seen = 0;  // members met, one bit each (records and plans)
  };

  // Hashes by path, as earlier versions wrote them: every record of a path takes its one digest.
  template <class Record>
  void give_old_hashes(std::vector<Record>& records) const {
    if (old_hashes_.empty()) return;
    for (Record& record : records)
      if (const auto it = old_hashes_.find(record.relative_path); it != old_hashes_.end())
        record.content_digest = it->second;
  }

  std::size_t record_count() const { return whole_ ? whole_->result.records.size() : result_.records.size(); }

  bool complete() const { return (seen_top_ & ALL_TOP) == ALL_TOP; }

  void damage() { damaged_ = true; }

  // Memory kept so far, against the limit: reached, it fails as an allocation would.
  void keep(std::size_t bytes) {
    kept_ += bytes;
    if (kept_ > limits_.max_kept_bytes) throw std::bad_alloc();
  }

  static std::size_t heap_bytes(const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; }

  bool open(bool object) {
    if (frames_.size() >= MAX_NESTING) {
      not_a_document_ = true;
      return false;  // nothing this deep is ours
    }
    Role role = Role::ignored;
    if (frames_.empty()) {
      role = object ? Role::document : Role::ignored;
      if (!object) not_a_document_ = true;
    } else {
      const Frame& parent = frames_.back();
      if (parent.role == Role::document) {
        const std::string& key = parent.key;
        const auto expect = [&](bool want_object, Role as, int bit) {
          if (want_object != object) damage();
          seen_top_ |= 1u << bit;
          return want_object == object ? as : Role::ignored;
        };
        if (key == "access_errors") role = expect(false, Role::access_errors, 7);
        else if (key == "records") role = expect(false, Role::records, 8);
        else if (key == "knowledge_base_plans") role = expect(false, Role::plans, 9);
        else if (key == "content_hashes") role = expect(true, Role::old_hashes, 31);
        else if (key == RECORD_HASHES_MEMBER) role = expect(false, Role::record_hashes, 31);
        else if (top_member(key) >= 0) damage();  // a member that holds a single value
      } else if (parent.role == Role::records) {
        if (!object) damage();
        role = object ? Role::record : Role::ignored;
        if (object && !damaged_) {
          if (whole_) whole_->result.records.emplace_back();
          else result_.records.emplace_back();
          keep(whole_ ? sizeof(FileRecord) : sizeof(PreviousRecord));
        }
      } else if (parent.role == Role::plans) {
        if (!object) damage();
        role = object ? Role::plan : Role::ignored;
        if (object && whole_ && !damaged_) whole_->result.knowledge_base_plans.emplace_back();
      } else if (parent.role == Role::record || parent.role == Role::plan) {
        // A member of no concern here may hold anything; a field may not.
        const bool field = parent.role == Role::plan
                               ? std::find(PLAN_FIELDS.begin(), PLAN_FIELDS.end(), parent.key) != PLAN_FIELDS.end()
                               : parent.key == NATIVE_PATH_MEMBER || record_field(parent.key) < RECORD_FIELDS.size();
        if (field) damage();
      } else if (parent.role != Role::ignored) {
        damage();  // a value in place of a text or a number
      }
    }
    frames_.push_back({role, object, {}, 0});
    return true;
  }

  bool close() {
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.role == Role::record && frame.seen != ALL_RECORD_FIELDS) damage();
    if (frame.role == Role::plan) {
      if (frame.seen != ALL_PLAN_FIELDS) damage();
    }
    if (frame.role == Role::record_hashes && hash_index_ > record_count()) damage();
    return true;
  }

  static constexpr std::array<std::string_view, 5> PLAN_FIELDS{"name", "description", "document_count",
                                                               "current_situation", "main_issue"};

  // The index of a record's field by name; RECORD_FIELDS.size() for none.
  static std::size_t record_field(std::string_view key) {
    for (std::size_t i = 0; i < RECORD_FIELDS.size(); ++i)
      if (RECORD_FIELDS[i].name == key) return i;
    return RECORD_FIELDS.size();
  }

  static int top_member(std::string_view key) {
    static constexpr std::array<std::string_view, 4> SCAN_MEMBERS{"root", "skipped_system_files", "", ""};
    for (std::size_t i = 0; i < HEADER_NAMES.size(); ++i)
      if (key == HEADER_NAMES[i]) return static_cast<int>(i);
    if (key == SCAN_MEMBERS[0]) return 6;
    if (key == SCAN_MEMBERS[1]) return 10;
    return -1;
  }

  bool scalar(Value value) {
    if (frames_.empty()) {
      not_a_document_ = true;
      return true;
    }
    Frame& frame = frames_.back();
    switch (frame.role) {
      case Role::document: top_value(frame.key, std::move(value)); break;
      case Role::access_errors:
        if (value.kind != Value::Kind::text) damage();
        else if (whole_ && !damaged_) whole_->result.access_errors.push_back(std::move(value.text));
        break;
      case Role::record: record_value(frame, std::move(value)); break;
      case Role::plan: plan_value(frame, value); break;
      case Role::old_hashes:
        if (value.kind != Value::Kind::text) damage();
        else if (!damaged_) {
          // An unreadable hash was never matched: it matches nothing now either.
          if (const auto digest = platform::digest_from_hex(value.text)) {
            const auto [it, added] = old_hashes_.try_emplace(frame.key, *digest);
            if (added) keep(frame.key.size() + 96);
          }
        }
        break;
      case Role::record_hashes:
        if (value.kind != Value::Kind::text) damage();
        else if (!damaged_) {
          if (hash_index_ >= record_count()) {
            damage();
          } else {
            // A text of another form is no digest: its record is matched by its path.
            auto digest = platform::digest_from_hex(value.text);
            if (whole_) whole_->result.records[hash_index_].content_digest = digest;
            else result_.records[hash_index_].content_digest = digest;
          }
          ++hash_index_;
        }
        break;
      case Role::records:
      case Role::plans: damage(); break;  // an element that is no object
      case Role::ignored: break;
    }
    return true;
  }

  void top_value(const std::string& key, Value value) {
    const int member = top_member(key);
    if (member < 0) {
      if (key == "access_errors" || key == "records" || key == "knowledge_base_plans" ||
          key == "content_hashes" || key == RECORD_HASHES_MEMBER)
        damage();  // not a list
      return;  // a member of no concern here
    }
    seen_top_ |= 1u << member;
    if (member == 0) {  // format
      format_ = value.kind == Value::Kind::text ? value.text : std::string();
      return;
    }
    if (member == 1) {  // format_version: an integer, else damage
      if (value.kind == Value::Kind::number) version_ = value.digits;
      else version_.reset();
      return;
    }
    if (member == 10) {  // skipped_system_files
      if (value.kind != Value::Kind::number || value.count < 0) damage();
      else if (whole_) whole_->result.skipped_system_files = value.count;
      return;
    }
    if (value.kind != Value::Kind::text) {
      damage();
      return;
    }
    if (member == 6) root_ = std::move(value.text);
    else header_[static_cast<std::size_t>(member)] = std::move(value.text);
  }

  // The record's fields by name: the few the comparison reads are kept,
  // every one is checked for its kind (and a count for its range).
  void record_value(Frame& frame, Value value) {
    if (frame.key == NATIVE_PATH_MEMBER) {
      const auto bytes = value.kind == Value::Kind::text ? bytes_of_hex(value.text) : std::nullopt;
      if (!bytes) damage();
      else if (!damaged_) keep_text(whole_ ? whole_->result.records.back().native_path : result_.records.back().native_path,
                                    std::string(*bytes));
      return;
    }
    const std::size_t index = record_field(frame.key);
    if (index == RECORD_FIELDS.size()) return;  // a member of no concern here
    frame.seen |= 1u << index;
    const bool text = std::holds_alternative<std::string FileRecord::*>(RECORD_FIELDS[index].member);
    if (text ? value.kind != Value::Kind::text : (value.kind != Value::Kind::number || value.count < 0)) {
      damage();
      return;
    }
    if (damaged_) return;
    if (name_is(frame.key, "sensitive_risks") && !counts_in_range(value.text)) {
      damage();
      return;
    }
    if (whole_) {
      FileRecord& whole = whole_->result.records.back();
      std::visit(
          [&](auto member) {
            using Field = std::remove_reference_t<decltype(whole.*member)>;
            if constexpr (std::is_same_v<Field, std::string>)
              keep_text(whole.*member, std::move(value.text));
            else
              whole.*member = static_cast<Field>(value.count);
          },
          RECORD_FIELDS[index].member);
      return;
    }
    PreviousRecord& record = result_.records.back();
    const std::string_view name = frame.key;
    if (name == "relative_path") keep_text(record.relative_path, std::move(value.text));
    else if (name == "use_status") keep_text(record.use_status, std::move(value.text));
    else if (name == "issues") keep_text(record.issues, std::move(value.text));
    else if (name == "sensitive_risks") keep_text(record.sensitive_risks, std::move(value.text));
    else if (name == "duplicate_group" || name == "version_group") {
      auto& groups = name == "duplicate_group" ? duplicate_groups_ : version_groups_;
      if (!value.text.empty() && groups.insert(value.text).second) keep(value.text.size() + 64);
    }
  }

  void plan_value(Frame& frame, const Value& value) {
    for (std::size_t i = 0; i < PLAN_FIELDS.size(); ++i) {
      if (frame.key != PLAN_FIELDS[i]) continue;
      frame.seen |= 1u << i;
      const bool ok = i == 2 ? value.kind == Value::Kind::number && value.count >= 0 : value.kind == Value::Kind::text;
      if (!ok) damage();
      else if (i == 0 && value.text != PENDING) ++result_.knowledge_bases;
      if (!ok || !whole_ || damaged_) continue;
      KnowledgeBasePlan& plan = whole_->result.knowledge_base_plans.back();
      std::string* texts[] = {&plan.name, &plan.description, nullptr, &plan.current_situation, &plan.main_issue};
      if (i == 2) plan.document_count = value.count;
      else *texts[i] = value.text;
    }
  }

  void keep_text(std::string& into, std::string text) {
    into = std::move(text);
    into.shrink_to_fit();
    keep(heap_bytes(into));
  }

  // Every hit count in a summary "手机号码（3处）；…" is from 0 to MAX_STORED_COUNT.
  static bool counts_in_range(std::string_view risks) {
    for (const std::string_view entry : split_issues(risks)) {
      bool out_of_range = false;
      (void)sensitive_entry_count(entry, MAX_STORED_COUNT, &out_of_range);
      if (out_of_range) return false;
    }
    return true;
  }

  // Bits 0 to 10 of the header and scan members that every file has
  // (folder_native_hex, bit 5, only where the folder's name is not UTF-8).
  static constexpr std::uint32_t ALL_TOP = 0b111'1101'1111;
  static constexpr std::uint32_t ALL_RECORD_FIELDS = (1u << RECORD_FIELDS.size()) - 1;
  static constexpr std::uint32_t ALL_PLAN_FIELDS = 0b11111;

  static bool name_is(std::string_view key, std::string_view name) { return key == name; }

  const ReadLimits& limits_;
  StoredResult* whole_;
  std::vector<Frame> frames_;
  PreviousResult result_;
  std::array<std::string, 6> header_;
  std::string root_;
  std::optional<std::string> format_;
  std::optional<std::string> version_;
  std::uint32_t seen_top_ = 0;
  bool damaged_ = false;
  bool not_a_document_ = false;  // not an object at the top, or nested too deep
  bool syntax_error_ = false;
  std::size_t kept_ = 0;
  std::size_t hash_index_ = 0;
  std::unordered_set<std::string> duplicate_groups_, version_groups_;
  std::unordered_map<std::string, platform::Digest> old_hashes_;
};

// Bytes of a file read in chunks, as the input iterator the parser takes.
class ChunkedInput {
 public:
  explicit ChunkedInput(platform::InputFile& file) : file_(&file), buffer_(1 << 20) { fill(); }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(ChunkedInput* input) : input_(input) {}
    const char& operator*() const { return input_->buffer_[input_->at_]; }
    Iterator& operator++() {
      if (++input_->at_ == input_->size_) input_->fill();
      return *this;
    }
    void operator++(int) { ++*this; }
    // Only the end is ever compared with: an iterator is at it once its input is used up.
    bool operator==(const Iterator& other) const { return at_end() == other.at_end(); }

   private:
    bool at_end() const { return input_ == nullptr || input_->size_ == 0; }
    ChunkedInput* input_ = nullptr;
  };

  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(); }

 private:
  void fill() {
    size_ = file_->read(buffer_.data(), buffer_.size());
    at_ = 0;
  }

  platform::InputFile* file_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, size_ = 0;
};

template <class Iterator>
ReadOutcome parse_input(Iterator first, Iterator last, const ReadLimits& limits) try {
  ResultReader reader(limits);
  json::sax_parse(first, last, &reader);
  if (reader.syntax_error()) return refused(std::string(DAMAGED));
  return std::move(reader).outcome();
} catch (const std::bad_alloc&) {
  return refused(std::string(OUT_OF_MEMORY));
} catch (const json::exception&) {
  return refused(std::string(DAMAGED));
}

template <class Iterator>
StoredOutcome parse_whole_input(Iterator first, Iterator last, const ReadLimits& limits) try {
  StoredResult whole;
  ResultReader reader(limits, &whole);
  json::sax_parse(first, last, &reader);
  if (reader.syntax_error()) return refused(std::string(DAMAGED));
  if (auto refusal = std::move(reader).finish_whole()) return std::move(*refusal);
  return whole;
} catch (const std::bad_alloc&) {
  return refused(std::string(OUT_OF_MEMORY));
} catch (const json::exception&) {
  return refused(std::string(DAMAGED));
}

// A header's format read from the start of a file; stops there.
class FormatProbe final : public nlohmann::json_sax<json> {
 public:
  bool ours = false;
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool string(string_t& text) override {
    ours = at_format_ && text == RESULT_FORMAT;
    return false;
  }
  bool start_object(std::size_t) override { return ++depth_ == 1; }
  bool key(string_t& name) override {
    at_format_ = name == "format";
    return at_format_;  // written first, so any other first member says it is not ours
  }
  bool end_object() override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int depth_ = 0;
  bool at_format_ = false;
};

}  // namespace

std::string current_scan_time() { return local_iso_time(static_cast<std::int64_t>(std::time(nullptr))); }

void write_result_text(std::ostream& out, const ResultParts& parts) {
  ExtraMembers extra;
  extra.compact = true;
  extra.native_paths = true;
  extra.leading = {
      {"format", std::string(RESULT_FORMAT)},
      {"format_version", parts.format_version},
      {"program_version", std::string(parts.program_version)},
      {"scanned_at", std::string(parts.scanned_at)},
      {"folder", platform::path_text(parts.result.root)},
  };
  // The folder's own bytes where its text had to be repaired.
  if (const auto bytes = repaired_name(parts.result.root.native()))
    extra.leading.emplace_back(HEADER_NAMES[5], hex_of_bytes(*bytes));
  extra.record_hashes = true;
  write_result_json(out, parts.result, extra);
}

std::string result_file_text(const StoredResult& stored) {
  std::ostringstream out;
  write_result_text(out, ResultParts::of(stored));
  return std::move(out).str();
}

fs::path result_file_path(const fs::path& folder) {
  return folder / platform::path_from_text(std::string(RESULT_FILE_NAME));
}

platform::PendingFile write_result_file_beside(const fs::path& folder, const ResultParts& parts) {
  return platform::stream_file_beside(result_file_path(folder), [&](std::ostream& out) { write_result_text(out, parts); },
                                      "无法写入体检结果");
}

fs::path write_result_file(const fs::path& folder, const ResultParts& parts) {
  write_result_file_beside(folder, parts).put_in_place();
  return result_file_path(folder);
}

fs::path write_result_file(const fs::path& folder, const StoredResult& stored) {
  return write_result_file(folder, ResultParts::of(stored));
}

ReadOutcome parse_result_file(std::string_view text, const ReadLimits& limits) {
  if (text.size() > limits.max_file_bytes) return refused(std::string(TOO_LARGE));
  return parse_input(text.begin(), text.end(), limits);
}

namespace {

// `given` (a result file, or an output folder that holds one) read by
// `parse`, which takes the file's bytes as an input range.
template <class Outcome, class Parse>
Outcome read_from_file(const fs::path& given, const ReadLimits& limits, Parse parse) try {
  std::error_code error;
  fs::path path = given;
  const auto status = fs::status(path, error);
  if (!fs::exists(status)) return refused("找不到上次的体检结果：" + platform::path_text(given));
  if (fs::is_directory(status)) {
    path = result_file_path(path);
    if (!fs::exists(fs::status(path, error)))
      return refused(std::string(NO_RESULT_IN_FOLDER) + "（" + std::string(RESULT_FILE_NAME) +
                     "）：" + platform::path_text(given));
  }
  Outcome outcome;
  try {
    // A pipe or a device is refused before any read, so none can block.
    platform::InputFile file(path);
    if (file.size() > limits.max_file_bytes)
      return refused(std::string(TOO_LARGE) + "（超过 " + std::to_string(limits.max_file_bytes >> 30) +
                     " GB）：" + platform::path_text(path));
    ChunkedInput input(file);
    outcome = parse(input.begin(), input.end());
  } catch (const std::bad_alloc&) {
    return refused(std::string(OUT_OF_MEMORY) + "：" + platform::path_text(path));
  } catch (const std::exception&) {
    return refused(std::string(UNREADABLE) + "：" + platform::path_text(path));
  }
  if (auto* refusal = std::get_if<Refusal>(&outcome)) refusal->reason += "：" + platform::path_text(path);
  return outcome;
} catch (const std::bad_alloc&) {
  return refused(std::string(OUT_OF_MEMORY) + "：" + platform::path_text(given));
} catch (const std::exception&) {
  // A path the system refuses: the previous result is then unusable, and the scan goes on.
  return refused(std::string(UNREADABLE) + "：" + platform::path_text(given));
}

}  // namespace

ReadOutcome read_result_file(const fs::path& given, const ReadLimits& limits) {
  return read_from_file<ReadOutcome>(
      given, limits, [&](auto first, auto last) { return parse_input(first, last, limits); });
}

StoredOutcome read_stored_result(const fs::path& given, const ReadLimits& limits) {
  return read_from_file<StoredOutcome>(
      given, limits, [&](auto first, auto last) { return parse_whole_input(first, last, limits); });
}

StoredOutcome parse_stored_result(std::string_view text, const ReadLimits& limits) {
  if (text.size() > limits.max_file_bytes) return refused(std::string(TOO_LARGE));
  return parse_whole_input(text.begin(), text.end(), limits);
}

ReadOutcome read_previous_result(const fs::path& path, const fs::path& scanned_folder,
                                 const ReadLimits& limits) try {
  ReadOutcome outcome = read_result_file(path, limits);
  if (const auto* stored = std::get_if<PreviousResult>(&outcome)) {
    if (normal_folder(stored->root) != normal_folder(scanned_folder))
      return refused(std::string(OTHER_FOLDER) + "（" + platform::path_text(stored->root) + "），本次体检的是 " +
                     platform::path_text(normal_folder(scanned_folder)));
  }
  return outcome;
} catch (const std::bad_alloc&) {
  return refused(std::string(OUT_OF_MEMORY) + "：" + platform::path_text(path));
} catch (const std::exception&) {
  return refused(std::string(UNREADABLE) + "：" + platform::path_text(path));
}

std::optional<ReadOutcome> find_previous_result(const fs::path& scanned_folder, const ReadLimits& limits) {
  return find_previous_result(scanned_folder, normal_folder(scanned_folder).parent_path(), limits);
}

std::optional<ReadOutcome> find_previous_result(const fs::path& scanned_folder, const fs::path& parent,
                                                const ReadLimits& limits) try {
  const fs::path folder = normal_folder(scanned_folder);
  // (time stamp, counter, path): the greatest is the newest.
  std::vector<std::tuple<std::string, long, fs::path>> candidates;
  std::vector<platform::ListedEntry> entries;
  platform::list_directory(parent, entries);  // what could be listed is looked at
  for (const platform::ListedEntry& entry : entries) {
    if (!entry.directory || entry.link) continue;
    const fs::path path(entry.path);
    const auto name = OutputFolderName::parse(platform::path_text(path.filename()));
    if (name) candidates.emplace_back(name->time_stamp, name->counter, path);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  std::optional<ReadOutcome> first_refusal;
  for (const auto& candidate : candidates) {
    ReadOutcome outcome = read_previous_result(std::get<2>(candidate), folder, limits);
    if (std::holds_alternative<PreviousResult>(outcome)) return outcome;
    // A damaged or foreign file may be anyone's; one that is too large for
    // this reading, or for the memory left, may well be this folder's.
    const std::string& reason = std::get<Refusal>(outcome).reason;
    if (!first_refusal && (reason.starts_with(OUT_OF_MEMORY) || reason.starts_with(TOO_LARGE) ||
                           reason.starts_with(UNREADABLE)))
      first_refusal = std::move(outcome);
  }
  return first_refusal;
} catch (const std::bad_alloc&) {
  return ReadOutcome(refused(std::string(OUT_OF_MEMORY)));
} catch (const std::exception&) {
  // Looking for an earlier result never fails a scan: then there is none.
  return std::nullopt;
}

bool is_output_folder(const fs::path& folder) {
  try {
    platform::InputFile file(result_file_path(folder));
    std::array<char, 256> start{};
    const std::size_t size = file.read(start.data(), start.size());
    FormatProbe probe;
    json::sax_parse(start.data(), start.data() + size, &probe);
    return probe.ours;
  } catch (const std::exception&) {
    return false;  // no result file, or none that can be read: an ordinary folder
  }
}

}  // namespace varnel::results
