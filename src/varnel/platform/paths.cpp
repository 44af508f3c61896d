#include "varnel/platform/paths.hpp"

#include "varnel/text/utf8.hpp"

namespace varnel::platform {

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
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
  if (home.empty()) return path;
  if (native.size() <= 2) return home;
  return home / std::filesystem::path(native.substr(2));
}

std::string system_error_text(const std::error_code& code, const std::filesystem::path& path) {
  return "[Errno " + std::to_string(code.value()) + "] " + code.message() + ": '" +
         path_text(path) + "'";
}

PathError::PathError(const std::error_code& code, const std::filesystem::path& path)
    : std::filesystem::filesystem_error(system_error_text(code, path), path, code),
      text_(system_error_text(code, path)) {}

std::filesystem::path create_output_folder(const std::filesystem::path& output_folder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(expand_user(output_folder), error);
  if (error) throw PathError(error, output_folder);
  // Links resolved as far as the folder exists; the rest is created below.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
  if (!error) folder = resolved;
  error.clear();
  std::filesystem::create_directories(folder, error);
  if (error) throw PathError(error, folder);
  return folder;
}

}  // namespace varnel::platform
