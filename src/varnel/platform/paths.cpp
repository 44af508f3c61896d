/*
 * Turns paths into UTF-8 text and back, cuts names out of native path strings, and brings folders
 * to one absolute form. The text side repairs invalid names, so it serves for showing and
 * matching, while bytes_beyond_text keeps repaired names distinguishable. On the folder side,
 * create_output_folder expands "~" before resolving, because resolved_path would take it for an
 * ordinary name. Failures travel as error codes until create_output_folder turns them into
 * PathError.
 */
#include "varnel/platform/paths.hpp"

#include "varnel/text/utf8.hpp"

#ifdef _WIN32
#include <windows.h>

#include "varnel/platform/library_names.hpp"
#endif

namespace varnel::platform {

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // NTFS names are UTF-16 units that need not pair up; the library's own
  // conversion throws on a lone surrogate, the system's gives U+FFFD.
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // The first call only measures and the second fills the string; a failed measurement yields
  // empty text.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
#else
  return text::make_valid_utf8(path.native());
#endif
}

std::filesystem::path path_from_text(const std::string& text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(text);
#endif
}

const std::string& separator_text() {
  static const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  return separator;
}

NativeView native_name(const NativePath& path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of(L"\\/");
#else
  const std::size_t separator = path.rfind('/');
#endif
  // The view points into `path`, which must outlive it. "/a/b" gives "b", a name without a
  // separator comes back whole, and "/a/" gives an empty view.
  return separator == NativePath::npos ? NativeView(path) : NativeView(path).substr(separator + 1);
}

std::string native_name_text(const NativePath& path) {
#ifdef _WIN32
  return path_text(std::filesystem::path(path).filename());
#else
  return text::make_valid_utf8(native_name(path));
#endif
}

std::optional<std::string> plain_relative_text(const NativePath& full, const std::filesystem::path& root) {
#ifdef _WIN32
  (void)full;
  (void)root;
  return std::nullopt;
#else
  const std::string& base = root.native();
  // Offset of the first character below the root: 3 for "/a", whose separator must be added, but 1
  // for "/", which already ends in it.
  const std::size_t cut = base.ends_with('/') ? base.size() : base.size() + 1;
  // The size test comes first so that full[cut - 1] is in range. With root "/a", "/a/b/c" gives
  // "b/c"; "/ab/c" is refused because full[2] is 'b', and "/a//b" because the search for "//"
  // starts at the separator itself.
  if (full.size() > cut && full.starts_with(base) && full[cut - 1] == '/' && full.back() != '/' &&
      full.find("//", cut - 1) == std::string::npos)
    return text::make_valid_utf8(std::string_view(full).substr(cut));
  return std::nullopt;
#endif
}

std::string bytes_beyond_text(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  const std::string& raw = path.native();
  return text::is_valid_utf8(raw) ? std::string() : raw;
#endif
}

}  // namespace varnel::platform

#include <cstdlib>

namespace varnel::platform {

std::filesystem::path home_directory() {
#ifdef _WIN32
  // The narrow environment holds the ANSI code page, which may lack letters
  // of the user's name.
  if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE")) return std::filesystem::path(profile);
#else
  if (const char* home = std::getenv("HOME")) return std::filesystem::path(home);
#endif
  return {};
}

std::filesystem::path expand_user(const std::filesystem::path& path) {
  const auto& native = path.native();
  if (native.empty() || native[0] != '~') return path;
  if (native.size() > 1 && native[1] != '/' &&
      native[1] != static_cast<std::filesystem::path::value_type>(std::filesystem::path::preferred_separator))
    return path;  // "~name" forms are left as they are
  const auto home = home_directory();
  // With no known home the path keeps its "~" and is returned unchanged.
  if (home.empty()) return path;
  // Covers both "~" and "~/"; for longer paths substr(2) drops these two characters, so "~/x"
  // becomes "x" below the home.
  if (native.size() <= 2) return home;
  return home / std::filesystem::path(native.substr(2));
}

std::filesystem::path resolved_path(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const std::filesystem::path start = path.empty() ? std::filesystem::path(".") : path;
#ifdef _WIN32
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(start.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      error = windows_error(::GetLastError());
      return path;
    }
    // On success the length excludes the terminating null, so it is below the buffer size;
    // otherwise it is the size needed and the loop asks again.
    if (length < full.size()) {
      full.resize(length);
      return std::filesystem::path(full);
    }
    full.resize(length);  // the size asked for, with its terminating null
  }
#else
  const std::filesystem::path absolute = std::filesystem::absolute(start, error);
  if (error) return path;
  // Kept apart from `error`: when links cannot be resolved, the call still succeeds with "." and
  // ".." removed by text alone.
  std::error_code unresolved;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, unresolved);
  return unresolved ? absolute.lexically_normal() : resolved;
#endif
}

std::filesystem::path without_trailing_separator(const std::filesystem::path& folder) {
  // "/a/b/" has no file name but has a relative part, so its parent path "/a/b" is taken; "/" has
  // no relative part and stays.
  return !folder.has_filename() && folder.has_relative_path() ? folder.parent_path() : folder;
}

std::filesystem::path canonical_folder(const std::filesystem::path& folder, std::error_code& error) {
  return without_trailing_separator(resolved_path(folder, error));
}

std::string system_error_text(const std::error_code& code, const std::filesystem::path& path) {
  return "[Errno " + std::to_string(code.value()) + "] " + code.message() + ": '" +
         path_text(path) + "'";
}

// The base class keeps the code and path for handlers of filesystem_error; text_ holds the exact
// message, as the library's what() may add wording of its own.
PathError::PathError(const std::error_code& code, const std::filesystem::path& path)
    : std::filesystem::filesystem_error(system_error_text(code, path), path, code),
      text_(system_error_text(code, path)) {}

std::filesystem::path create_output_folder(const std::filesystem::path& output_folder) {
  std::error_code error;
  // Links resolved as far as the folder exists; the rest is created below.
  const std::filesystem::path folder = resolved_path(expand_user(output_folder), error);
  if (error) throw PathError(error, output_folder);
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) throw PathError(error, folder);
  return folder;
}

}  // namespace varnel::platform
