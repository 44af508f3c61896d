#include "varnel/platform/directory_listing.hpp"

#ifdef _WIN32
#include <windows.h>

#include "varnel/platform/library_names.hpp"
#endif

namespace varnel::platform {

#ifdef _WIN32

namespace {

// Links and junctions; other reparse points (cloud placeholders,
// deduplicated files) are ordinary files and folders to their users.
bool is_link(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

std::error_code list_directory(const std::filesystem::path& dir, std::vector<ListedEntry>& entries) {
  const std::wstring pattern = (system_path(dir) / L"*").native();
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return windows_error(::GetLastError());
  std::error_code result;
  for (;;) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({dir / found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         is_link(found)});
    if (!::FindNextFileW(search, &found)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_NO_MORE_FILES) result = windows_error(error);
      break;
    }
  }
  ::FindClose(search);
  return result;
}

#else

std::error_code list_directory(const std::filesystem::path& dir, std::vector<ListedEntry>& entries) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;  // an entry whose status cannot be read is taken as a file
    const bool link = it->is_symlink(ignored);
    const bool directory = it->is_directory(ignored);
    entries.push_back({it->path(), directory, link});
  }
  return ec;
}

#endif

}  // namespace varnel::platform
