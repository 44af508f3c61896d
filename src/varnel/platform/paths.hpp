#pragma once
// Path ↔ text seam. On POSIX a file name is bytes and need not be UTF-8; the
// real path is kept for every file operation and only its text form is
// repaired for display and matching.
// Threads: every function may be called from any thread; home_directory
// reads the environment, which the program never changes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::platform {

// UTF-8 text of a path; invalid bytes are shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text.
std::filesystem::path path_from_text(const std::string& text);

// The platform's separator as text ("\\" on Windows, "/" elsewhere).
const std::string& separator_text();

// Native paths as a folder walk keeps them: plain strings, read without
// splitting them into components where the platform allows.
using NativePath = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

// The last component of a native path, as it is.
NativeView native_name(const NativePath& path);
// Its text, as path_text(path.filename()) gives it.
std::string native_name_text(const NativePath& path);
// The text of `full` below `root` when `full` is of the plain form a walk
// builds (the root, one separator, components without empty ones), else
// nothing, and always nothing where such a path is no plainer to read
// (Windows): the caller then goes by the path's components.
std::optional<std::string> plain_relative_text(const NativePath& full, const std::filesystem::path& root);
// What keeps apart two names whose texts are equal because a name is not
// valid text (on POSIX every invalid byte shows as U+FFFD): the name's own
// bytes then, else "".
std::string bytes_beyond_text(const std::filesystem::path& path);

}  // namespace varnel::platform

namespace varnel::platform {

// The user's home directory ("" when unknown).
std::filesystem::path home_directory();

// Expands a leading "~" to the home directory.
std::filesystem::path expand_user(const std::filesystem::path& path);

// `path` made absolute with "." and ".." resolved and its links resolved as
// far as it exists. On Windows the system's GetFullPathNameW does it, without
// link resolution: the C++ library there takes a network path
// ("\\server\share\…") for one on the current drive and cannot read links.
// An empty path names the current folder. On failure `error` is set and the
// path is returned as it is.
std::filesystem::path resolved_path(const std::filesystem::path& path, std::error_code& error);

// `folder` without a trailing separator ("/a/b/" names b, like "/a/b"); a
// file-system root ("/", "C:\\") keeps its own.
std::filesystem::path without_trailing_separator(const std::filesystem::path& folder);

// The one form in which a folder is compared, stored and named: absolute,
// links resolved as far as it exists (resolved_path), no trailing separator.
// A leading "~" is the caller's to expand: a stored path is taken literally.
// On failure `error` is set and the folder is returned with only its
// trailing separator dropped.
std::filesystem::path canonical_folder(const std::filesystem::path& folder, std::error_code& error);

// Text of a system error that names its path, as users of the scan see it:
// "[Errno 2] No such file or directory: '/a/b'".
std::string system_error_text(const std::error_code& code, const std::filesystem::path& path);

// A file-system failure whose text is system_error_text.
class PathError : public std::filesystem::filesystem_error {
 public:
  PathError(const std::error_code& code, const std::filesystem::path& path);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The folder that outputs are written into: a leading "~" expanded, made
// absolute, links resolved as far as it exists, then created with its missing
// parents. Throws PathError.
std::filesystem::path create_output_folder(const std::filesystem::path& output_folder);

}  // namespace varnel::platform
