#pragma once
// Failures a reader raises. `parse_document` turns each into a SPECIAL
// result; readers never build failure texts themselves.
#include <stdexcept>
#include <string>

namespace varnel {

enum class FailureKind {
  reader_missing,  // the reader for the format cannot be loaded
  access_denied,   // permission refused, or locked by another program
  damaged,         // a damaged-format kind: the name is shown in the text
  other,           // any other failure: the name is shown in the text
};

class ReadFailure : public std::runtime_error {
 public:
  ReadFailure(FailureKind kind, std::string name, const std::string& detail = "")
      : std::runtime_error(name + (detail.empty() ? "" : ": " + detail)),
        kind_(kind), name_(std::move(name)) {}
  FailureKind kind() const { return kind_; }
  // The failure-kind name users see, e.g. "BadZipFile".
  const std::string& name() const { return name_; }

 private:
  FailureKind kind_;
  std::string name_;
};

// Failure-kind names of damaged files.
inline constexpr const char* FILE_NOT_FOUND_ERROR = "FileNotFoundError";
inline constexpr const char* OS_ERROR = "OSError";
inline constexpr const char* BAD_ZIP_FILE = "BadZipFile";
inline constexpr const char* KEY_ERROR = "KeyError";
inline constexpr const char* EOF_ERROR = "EOFError";
inline constexpr const char* VALUE_ERROR = "ValueError";
// Names of other failures.
inline constexpr const char* MEMORY_ERROR = "MemoryError";
inline constexpr const char* PDF_READ_ERROR = "PdfReadError";

[[noreturn]] inline void fail_damaged(const char* name, const std::string& detail = "") {
  throw ReadFailure(FailureKind::damaged, name, detail);
}
[[noreturn]] inline void fail_other(const char* name, const std::string& detail = "") {
  throw ReadFailure(FailureKind::other, name, detail);
}

}  // namespace varnel
