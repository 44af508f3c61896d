/*
 * Creates a folder in one system call that both tests the name and claims it, so no gap is left
 * between a check and the creation. A taken name and an overlong one come back as values the
 * caller can act on. Other failures are thrown as PathError with the path as given.
 */
#include "varnel/platform/new_folder.hpp"

#include <cerrno>
#include <system_error>

#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/text/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace varnel::platform {

// "a" followed by U+1F600 counts 3 units on Windows (1 + 2) and 5 on POSIX (1 + 4 bytes).
std::size_t name_units(std::string_view name) {
#ifdef _WIN32
  std::size_t units = 0;
  // Characters beyond the basic plane take a surrogate pair.
  text::for_each_code_point(name, [&units](char32_t cp) { units += cp > 0xFFFF ? 2 : 1; });
  return units;
#else
  return name.size();
#endif
}

NewFolder create_new_folder(const std::filesystem::path& path) {
#ifdef _WIN32
  if (::CreateDirectoryW(system_path(path).c_str(), nullptr)) return NewFolder::CREATED;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return NewFolder::TAKEN;
  if (error == ERROR_FILENAME_EXCED_RANGE) return NewFolder::NAME_TOO_LONG;
  throw PathError(windows_error(error), path);
#else
  if (::mkdir(path.c_str(), 0777) == 0) return NewFolder::CREATED;
  // Copied at once, since later library calls, such as those building the error text, may change
  // errno.
  const int error = errno;
  if (error == EEXIST) return NewFolder::TAKEN;
  if (error == ENAMETOOLONG) return NewFolder::NAME_TOO_LONG;
  throw PathError(std::error_code(error, std::generic_category()), path);
#endif
}

}  // namespace varnel::platform
