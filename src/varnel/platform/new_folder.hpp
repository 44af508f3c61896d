#pragma once
// Creating a folder under a name nobody else holds: the creation itself is
// the test, so two programs choosing names in the same second never share one.
// Threads: every function may be called from any thread.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace varnel::platform {

// The longest file name the desktops' file systems take in one component,
// in the units they count: 255 bytes of UTF-8 on POSIX, 255 UTF-16 units on
// Windows (which also counts the path's length; system_path gives the form
// without that limit).
inline constexpr std::size_t MAX_NAME_UNITS = 255;

// Length of a UTF-8 name in the units MAX_NAME_UNITS counts.
std::size_t name_units(std::string_view name);

enum class NewFolder {
  CREATED,        // the folder is new and ours
  TAKEN,          // the name is held by a folder, a file or a link
  NAME_TOO_LONG,  // the file system refuses a name that long
};

// Creates the folder `path` (its parent exists) exclusively. Any other
// failure throws PathError with the system's error.
NewFolder create_new_folder(const std::filesystem::path& path);

}  // namespace varnel::platform
