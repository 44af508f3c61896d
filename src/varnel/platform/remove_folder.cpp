/*
 * Deletes a tree depth first: on Windows the entry point reads the root's attributes and a
 * recursive helper empties each real directory before removing it, the first failure ending the
 * walk by exception with earlier deletions kept; elsewhere the standard library does it.
 */
#include "varnel/platform/remove_folder.hpp"

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "varnel/platform/directory_listing.hpp"
#include "varnel/platform/library_names.hpp"
#endif

namespace varnel::platform {

#ifdef _WIN32

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, DWORD error) {
  throw std::filesystem::filesystem_error("无法删除", path, windows_error(error));
}

void remove_entry(const std::filesystem::path& path, bool directory, bool link) {
  const std::filesystem::path name = system_path(path);
  // A read-only mark would refuse the deletion.
  ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Listing a link would reach its target's contents and delete them, so a link is removed only as
  // an entry.
  if (directory && !link) {
    std::vector<ListedEntry> entries;
    if (const std::error_code error = list_directory(path, entries))
      throw std::filesystem::filesystem_error("无法删除", path, error);
    for (const ListedEntry& entry : entries) remove_entry(entry.path, entry.directory, entry.link);
  }
  // A directory link also needs RemoveDirectoryW, since DeleteFileW refuses directories.
  const bool removed = directory ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str());
  if (!removed) fail(path, ::GetLastError());
}

}  // namespace

void remove_folder_tree(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(system_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // For D:\a\b, a missing b gives the first code and a missing a the second.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    fail(folder, error);
  }
  remove_entry(folder, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
}

#else

void remove_folder_tree(const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }

#endif

}  // namespace varnel::platform
