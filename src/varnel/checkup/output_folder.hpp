#pragma once
// Where a check-up's outputs go when no folder is named: a fresh folder
// beside the scanned one.
// Threads: any thread.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::checkup {

// The start of every failure to create an output folder.
inline constexpr std::string_view OUTPUT_FOLDER_REFUSED = "无法创建输出文件夹：";

// How many names build_output_folder tries before it gives up.
inline constexpr int MAX_OUTPUT_FOLDER_TRIES = 1000;

// Creates the output folder in the parent of `source` (a root is its own
// parent) and returns its path: OutputFolderName of the company name when
// given and not empty, else of `source`'s last component, and the local
// time `now`. A name that is taken gets the next counter ("_2", "_3", …);
// a name longer than the file system takes loses characters from the end of
// its name part. Creating the folder is what claims the name, so two
// check-ups in the same second never share one. Throws std::runtime_error
// after MAX_OUTPUT_FOLDER_TRIES names, platform::PathError when the parent
// refuses the folder for any other reason.
std::filesystem::path build_output_folder(const std::filesystem::path& source,
                                          const std::optional<std::string>& company_name, std::time_t now);
std::filesystem::path build_output_folder(const std::filesystem::path& source,
                                          const std::optional<std::string>& company_name);
// The same in `parent` (which exists) instead of beside `source`.
std::filesystem::path build_output_folder_in(const std::filesystem::path& parent, const std::filesystem::path& source,
                                             const std::optional<std::string>& company_name, std::time_t now);
std::filesystem::path build_output_folder_in(const std::filesystem::path& parent, const std::filesystem::path& source,
                                             const std::optional<std::string>& company_name);

// The folder build_output_folder creates its folder in: the parent of
// `source`, or `source` itself when it is a root.
std::filesystem::path output_parent(const std::filesystem::path& source);

// Why no folder can be created in `parent`, or no error when one can: a
// probe folder is created there and removed again at once, so that a check-up
// learns before its scan that its outputs would have nowhere to go.
std::error_code folder_creation_refused(const std::filesystem::path& parent);

}  // namespace varnel::checkup
