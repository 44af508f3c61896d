#pragma once
// Listing one folder, with what the walk needs of each entry taken from the
// listing itself. On Windows the listing is the system's own: the C
// library's folder calls stop at MAX_PATH (and past it may list another
// folder), while the scanned trees hold deeper paths. Elsewhere the folder
// is read through its descriptor, and the kind of each entry is the one the
// listing gives: an entry is only looked at on its own when the file system
// does not say, or for a link (whether it names a folder).
// Threads: may be called from any thread.
#include <filesystem>
#include <system_error>
#include <vector>

namespace varnel::platform {

struct ListedEntry {
  // The entry's full path in native form: a plain string, since a walk of a
  // million files keeps one per file.
  std::filesystem::path::string_type path;
  bool directory = false;  // a folder, or a link to one
  bool link = false;       // a symbolic link (on Windows also a junction)
  // Marked hidden or system by the file system's attributes, as the listing
  // gives them (Windows; other systems have no such attributes).
  bool hidden_or_system = false;
};

// Appends every entry of `dir` (without "." and "..") to `entries`. Returns
// the error of a listing that fails at its opening or part-way; `entries`
// then holds what was listed before it.
std::error_code list_directory(const std::filesystem::path& dir, std::vector<ListedEntry>& entries);

}  // namespace varnel::platform
