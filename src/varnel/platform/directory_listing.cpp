#include "varnel/platform/directory_listing.hpp"

#ifdef _WIN32
#include <windows.h>

#include "varnel/platform/library_names.hpp"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
      entries.push_back({(dir / found.cFileName).native(), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         is_link(found),
                         (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0});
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

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the folder however the listing ends.
struct OpenFolder {
  DIR* handle = nullptr;
  ~OpenFolder() {
    if (handle != nullptr) ::closedir(handle);
  }
};

}  // namespace

std::error_code list_directory(const std::filesystem::path& dir, std::vector<ListedEntry>& entries) {
  const std::string& base = dir.native();
  const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  OpenFolder folder{::fdopendir(fd)};
  if (folder.handle == nullptr) {
    const std::error_code error = last_error();
    ::close(fd);
    return error;
  }
  const std::string prefix = base.ends_with('/') ? base : base + '/';
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(folder.handle);
    if (found == nullptr) return errno != 0 ? last_error() : std::error_code();
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    ListedEntry entry;
    entry.path = prefix + name;
    unsigned char type = found->d_type;
    struct stat st {};
    if (type == DT_UNKNOWN) {  // file systems that do not say: ask the entry itself
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      else
        type = DT_REG;  // taken as a file; its record will say what failed
    }
    if (type == DT_DIR) {
      entry.directory = true;
    } else if (type == DT_LNK) {
      // A link counts as a folder when what it names is one; a broken link is a file.
      entry.link = true;
      entry.directory = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
}

#endif

}  // namespace varnel::platform
