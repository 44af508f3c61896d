#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <optional>
#endif

namespace varnel::platform {

#ifdef _WIN32

namespace {

namespace fs = std::filesystem;

// libzip names its temporary output "<name>.XXXXXXXX".
constexpr std::size_t ZIP_TEMPORARY_SUFFIX = 9;

// `wide` in the ANSI code page, or nothing when a character has no code
// there. Best-fit mapping is refused: it would name another file ("é" as "e").
std::optional<std::string> ansi_text(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const UINT code_page = ::GetACP();
  // With UTF-8 as the ANSI code page (a Windows option) every name converts;
  // that code page takes neither the flag nor the default-character check.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const check = utf8 ? nullptr : &used_default;
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, check);
  if (length <= 0 || used_default) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(code_page, flags, wide.data(), size, narrow.data(), length, nullptr, check) != length ||
      used_default)
    return std::nullopt;
  return narrow;
}

bool fits(const std::string& narrow, std::size_t appended) { return narrow.size() + appended < MAX_PATH; }

constexpr std::wstring_view EXTENDED_PREFIX = L"\\\\?\\";
constexpr std::wstring_view EXTENDED_UNC_PREFIX = L"\\\\?\\UNC\\";

// The extended-length form of an absolute path, which the wide calls take
// beyond MAX_PATH: "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring extended(const fs::path& absolute) {
  const std::wstring& name = absolute.native();
  if (name.starts_with(EXTENDED_PREFIX)) return name;
  if (name.starts_with(L"\\\\")) return std::wstring(EXTENDED_UNC_PREFIX) + name.substr(2);
  return std::wstring(EXTENDED_PREFIX) + name;
}

// The plain form of a name in extended-length form.
std::wstring plain(std::wstring name) {
  if (name.starts_with(EXTENDED_UNC_PREFIX)) return L"\\\\" + name.substr(EXTENDED_UNC_PREFIX.size());
  if (name.starts_with(EXTENDED_PREFIX)) return name.substr(EXTENDED_PREFIX.size());
  return name;
}

// Absolute, with "." and ".." resolved and "\" separators: the extended form
// is taken literally by the system. The empty path is the folder of a
// relative file name, the current one.
fs::path full_path(const fs::path& path) {
  std::error_code error;
  fs::path full = resolved_path(path, error);
  if (error) throw fs::filesystem_error("cannot resolve the path", path, error);
  return full;
}

[[noreturn]] void fail(const std::string& failure_text, const fs::path& path, DWORD error) {
  throw fs::filesystem_error(failure_text, path, std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

std::string narrow_file_name(const fs::path& existing, const std::string& failure_text, std::size_t appended) {
  const fs::path full = full_path(existing);
  const std::optional<std::string> ansi = ansi_text(full.native());
  if (ansi && fits(*ansi, appended)) return *ansi;
  // The short name is asked for in the extended form: the plain one fails
  // beyond MAX_PATH.
  const std::wstring query = extended(full);
  std::wstring short_name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetShortPathNameW(query.c_str(), short_name.data(), static_cast<DWORD>(short_name.size()));
    if (length == 0) fail(failure_text, existing, ::GetLastError());
    if (length < short_name.size()) {
      short_name.resize(length);
      break;
    }
    short_name.resize(length);  // the size asked for, with its terminating null
  }
  // A volume without short names gives the long names back.
  const std::optional<std::string> short_ansi = ansi_text(plain(short_name));
  if (!short_ansi) fail(failure_text, existing, ERROR_NO_UNICODE_TRANSLATION);
  if (!fits(*short_ansi, appended)) fail(failure_text, existing, ERROR_FILENAME_EXCED_RANGE);
  return *short_ansi;
}

// Room for what the system adds to a name it is given: "\\*" for a
// listing, the 12 characters CreateDirectoryW keeps for an 8.3 name.
constexpr std::size_t SYSTEM_APPENDED = 12;

fs::path system_path(const fs::path& path) {
  if (path.is_absolute() && path.native().size() + SYSTEM_APPENDED < MAX_PATH) return path;
  const fs::path full = full_path(path);
  if (full.native().size() + SYSTEM_APPENDED < MAX_PATH) return full;
  return fs::path(extended(full));
}

std::error_code windows_error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return {ENOENT, std::generic_category()};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANT_ACCESS_FILE:
      return {EACCES, std::generic_category()};
    case ERROR_DIRECTORY:
      return {ENOTDIR, std::generic_category()};
    case ERROR_FILENAME_EXCED_RANGE:
      return {ENAMETOOLONG, std::generic_category()};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return {ENOMEM, std::generic_category()};
    default:
      return {static_cast<int>(error), std::system_category()};
  }
}

std::string utf8_file_name(const fs::path& path) {
  const fs::path full = full_path(path);
  const bool too_long = full.native().size() + ZIP_TEMPORARY_SUFFIX >= MAX_PATH;
  const std::u8string utf8 = too_long ? fs::path(extended(full)).u8string() : full.u8string();
  return std::string(utf8.begin(), utf8.end());
}

#else

std::string narrow_file_name(const std::filesystem::path& existing, const std::string&, std::size_t) {
  return existing.native();
}

std::string utf8_file_name(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path system_path(const std::filesystem::path& path) { return path; }

#endif

}  // namespace varnel::platform
