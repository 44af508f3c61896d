#pragma once
// Removing a folder with everything in it, at any depth: on Windows the C
// library's calls (and std::filesystem::remove_all through them) stop at
// MAX_PATH, while a folder the program wrote can hold deeper paths.
// Threads: may be called from any thread.
#include <filesystem>

namespace varnel::platform {

// Removes `folder` and its contents; links inside are removed, not followed.
// A missing folder is no error. Throws std::filesystem::filesystem_error
// with the system's error and the entry that could not be removed.
void remove_folder_tree(const std::filesystem::path& folder);

}  // namespace varnel::platform
