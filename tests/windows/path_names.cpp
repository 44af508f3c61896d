// File names on Windows, run under Wine: a name's text is UTF-8 whatever its
// UTF-16 units (a lone surrogate becomes U+FFFD, as invalid bytes do on
// POSIX), the system's calls get the extended-length form past MAX_PATH, and
// the errors of opening and listing read as on the other desktops, and a
// network path stays a network path when it is made absolute.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "varnel/platform/library_names.hpp"
#include "varnel/platform/paths.hpp"

namespace {

int failures = 0;

void expect(bool condition, const char* what) {
  std::printf("%s %s\n", condition ? "ok  " : "FAIL", what);
  if (!condition) ++failures;
}

}  // namespace

int wmain() {
  using namespace varnel::platform;
  expect(path_text(std::filesystem::path(L"C:\\\u8D44\u6599\\\U0001F600.txt")) ==
             "C:\\\xE8\xB5\x84\xE6\x96\x99\\\xF0\x9F\x98\x80.txt",
         "CJK and emoji names as UTF-8");
  expect(path_text(std::filesystem::path(std::wstring(L"a") + wchar_t(0xD800) + L"b.txt")) ==
             "a\xEF\xBF\xBD" "b.txt",
         "a lone surrogate as U+FFFD");
  const std::filesystem::path deep = L"C:\\" + std::wstring(300, L'x') + L"\\f.txt";
  expect(system_path(deep).native().starts_with(L"\\\\?\\C:\\"), "past MAX_PATH: the extended-length form");
  expect(system_path(L"C:\\short\\f.txt").native() == L"C:\\short\\f.txt", "a short path as it is");
  expect(system_path(L"\\\\server\\share\\" + std::wstring(300, L'y')).native().starts_with(L"\\\\?\\UNC\\server\\"),
         "a long network path: the extended UNC form");
  std::error_code error;
  expect(resolved_path(L"\\\\server\\share\\a\\..\\dir", error).native() == L"\\\\server\\share\\dir" && !error,
         "a network path stays one (the C++ library puts it on the current drive)");
  expect(resolved_path(L"C:/a/./b/../c", error).native() == L"C:\\a\\c" && !error, "a drive path, normalised");
  expect(windows_error(ERROR_FILE_NOT_FOUND) == std::error_code(ENOENT, std::generic_category()), "not found: ENOENT");
  expect(windows_error(ERROR_SHARING_VIOLATION) == std::error_code(EACCES, std::generic_category()),
         "a locked file: EACCES");
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
