/*
 * Builds the record of one scanned file from its path, the scan's root and its file status, and
 * hands a record's fields out as name and value pairs. The ways in differ in how they get the
 * relative path and report trouble: one throws, the others return a Failure. All of them end in
 * record_of, which alone fills the fields, so a new field from the scan details has to be copied
 * there. The suffix rules used for the extension are also offered on their own.
 */
#include "varnel/models/file_record.hpp"

#include <stdexcept>
#include <type_traits>

#include "varnel/models/iso_time.hpp"
#include "varnel/platform/file_status.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/unicode.hpp"
#include "varnel/text/utf8.hpp"

namespace varnel {
namespace {

// Components of `path` below `root`, or nothing when `path` is not under it
// (with `why` set).
std::optional<std::string> relative_text(const std::filesystem::path& path,
                                         const std::filesystem::path& root, std::string& why) {
  // The common case, paths that the walk built below the root.
  if (auto relative = platform::plain_relative_text(path.native(), root)) return relative;
  // Comparing whole components and not text keeps /data2/a from passing as a path below /data.
  // Nothing is resolved: ".." and links are compared as written.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // root given with a trailing separator
    if (p == path.end() || *p != *r) {
      // The reason is written only on failure; on success the caller's string stays as it was.
      why = "'" + platform::path_text(path) + "' is not in the subpath of '" +
            platform::path_text(root) + "'";
      return std::nullopt;
    }
  }
  std::string out;
  for (; p != path.end(); ++p) {
    // A trailing separator in the path yields an empty last component, which would otherwise add a
    // separator at the end.
    if (p->empty()) continue;
    if (!out.empty()) out += platform::separator_text();
    out += platform::path_text(*p);
  }
  // Path and root were equal, and a record needs a name below the root.
  if (out.empty()) {
    why = "'" + platform::path_text(path) + "' names the folder itself";
    return std::nullopt;
  }
  return out;
}

// The bytes of `path` below `root` where its text had to be repaired (and so
// shows U+FFFD), else "": only such rare paths are made relative again.
std::string native_relative(const std::filesystem::path::string_type& path, const std::filesystem::path& root,
                            const std::optional<std::string>& text) {
  // The three bytes are U+FFFD in UTF-8. A name that really contains this character passes the
  // test too. Without a relative path there is nothing to look at, and the result is empty.
  if (!text || text->find("\xEF\xBF\xBD") == std::string::npos) return {};
  return platform::bytes_beyond_text(std::filesystem::path(path).lexically_relative(root));
}

// Where the suffix starts: the last dot, when it is neither the name's first
// nor its last character; npos when the name has no suffix.
std::size_t suffix_start(std::string_view name) {
  // "a.tar.gz" gives the dot of ".gz", while ".profile" and "notes." have no suffix.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string name_suffix(std::string_view name) {
  const std::size_t dot = suffix_start(name);
  // The dot is kept and the case folded down, so "Report.PDF" gives ".pdf".
  return dot == std::string_view::npos ? std::string() : text::to_lower(name.substr(dot));
}

std::string path_suffix(const std::filesystem::path& path) {
  return name_suffix(platform::path_text(path.filename()));
}

std::string_view name_stem(std::string_view name) {
  // Without a suffix the position is npos, and substr then returns the whole name. The result is a
  // view into the caller's text and must not outlive it.
  return name.substr(0, suffix_start(name));
}

FileRecord FileRecord::from_path(const std::filesystem::path& path,
                                 const std::filesystem::path& root, Details details) {
  // Reads the status itself, then shares the path of from_status and turns its failures into
  // exceptions.
  auto built = from_status(path, root, platform::read_status(path), std::move(details));
  if (auto* failure = std::get_if<Failure>(&built)) {
    // The two kinds become different exception types, so a caller can tell a time that cannot be
    // shown from a path outside the root.
    if (failure->kind == Failure::Kind::UNCONVERTIBLE_TIME) throw std::out_of_range(failure->message);
    throw std::invalid_argument(failure->message);
  }
  return std::get<FileRecord>(std::move(built));
}

namespace {

// The strings are taken by value and moved into the record. A missing relative path means failure,
// with `why` as its message; otherwise `why` is ignored.
std::variant<FileRecord, FileRecord::Failure> record_of(std::string file_name, std::optional<std::string> relative,
                                                         std::string native, std::string why,
                                                         const platform::FileStatus& status,
                                                         FileRecord::Details details,
                                                         platform::LocalClock* clock = nullptr) {
  using Failure = FileRecord::Failure;
  FileRecord record;
  record.file_name = std::move(file_name);
  // This check must stay ahead of the dereference below.
  if (!relative) return Failure{Failure::Kind::OUTSIDE_ROOT, std::move(why)};
  record.relative_path = std::move(*relative);
  record.native_path = std::move(native);
  // Read from the record, because the parameter has already been moved from.
  const std::string suffix = name_suffix(record.file_name);
  record.extension = suffix.empty() ? std::string(NO_EXTENSION) : suffix;
  record.size_bytes = status.size;
  // Only a time out of range becomes a Failure; other exceptions go on to the caller.
  try {
    // A caller may hand in its own clock for the conversion to local time; without one the plain
    // overload does it.
    record.modified_at =
        clock ? local_iso_time(status.modified_seconds, *clock) : local_iso_time(status.modified_seconds);
  } catch (const std::out_of_range& error) {
    return Failure{Failure::Kind::UNCONVERTIBLE_TIME, error.what()};
  }
  record.modified_seconds = status.modified_seconds;
  record.category = std::move(details.category);
  record.display_type = std::move(details.display_type);
  record.scan_status = std::move(details.scan_status);
  record.scan_note = std::move(details.scan_note);
  record.parse_status = std::move(details.parse_status);
  record.content_length = details.content_length;
  record.document_scale = details.document_scale;
  record.scale_unit = std::move(details.scale_unit);
  record.parse_issue = std::move(details.parse_issue);
  return record;
}

}  // namespace

std::string native_file_name(const std::filesystem::path::string_type& path) {
  return platform::native_name_text(path);
}

std::variant<FileRecord, FileRecord::Failure> FileRecord::from_status(
    const std::filesystem::path& path, const std::filesystem::path& root,
    const platform::FileStatus& status, Details details) {
  std::string why;
  std::optional<std::string> relative = relative_text(path, root, why);
  // Must run before `relative` is moved into the call below, since it looks for repaired
  // characters in that text.
  std::string native = native_relative(path.native(), root, relative);
  return record_of(platform::path_text(path.filename()), std::move(relative), std::move(native), std::move(why),
                   status, std::move(details));
}

std::variant<FileRecord, FileRecord::Failure> FileRecord::from_native_status(
    const std::filesystem::path::string_type& path, const std::filesystem::path& root,
    const platform::FileStatus& status, Details details, platform::LocalClock* clock) {
  // A path that the walk built below the root: the plain prefix, as relative_text takes it.
  if (auto relative = platform::plain_relative_text(path, root)) {
    // Here too the native bytes are worked out while `relative` still holds its text.
    std::string native = native_relative(path, root, relative);
    return record_of(native_file_name(path), std::move(relative), std::move(native), "", status, std::move(details),
                     clock);
  }
  // Paths the quick prefix test does not accept go through the comparison by components, which
  // also supplies the reason for a failure.
  return from_status(std::filesystem::path(path), root, status, std::move(details));
}

std::int64_t FileRecord::modified_instant() const {
  // The exact seconds from the file status come first; a record that has only the written time
  // gets its instant by parsing that text.
  return modified_seconds ? *modified_seconds : parse_iso_instant(modified_at);
}

// Follows the order of RECORD_FIELDS and reads each member through its pointer. Text fields are
// views into this record, so they hold only while it lives and stays unchanged.
FileRecord::FieldViews FileRecord::field_views() const {
  FieldViews views;
  for (std::size_t i = 0; i < RECORD_FIELDS.size(); ++i)
    views[i] = {RECORD_FIELDS[i].name,
                std::visit([this](auto member) -> FieldView { return this->*member; }, RECORD_FIELDS[i].member)};
  return views;
}

FileRecord::FieldList FileRecord::to_dict() const {
  FieldList fields;
  // Only reserves space; another number of fields would still come out right.
  fields.reserve(23);
  for (const auto& [name, value] : field_views())
    fields.emplace_back(name, std::visit([](auto v) -> FieldValue {
                          // Text is copied into strings of its own, so the list, unlike the views,
                          // may outlive the record.
                          if constexpr (std::is_same_v<decltype(v), std::string_view>) return std::string(v);
                          else return v;
                        }, value));
  return fields;
}

}  // namespace varnel
