#pragma once
// Names of files handed to the system's own calls and to C libraries that
// open the files themselves. A std::filesystem::path holds UTF-16 on Windows,
// while such libraries take a narrow name and read it in the encoding of
// their own file calls; and the plain Windows calls stop at MAX_PATH.
// Threads: every function may be called from any thread.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace varnel::platform {

// A name of the existing file or folder `existing` for a library that opens
// files with the C runtime's narrow calls (fopen, open), for example
// libxlsxwriter. On POSIX the path as it is. On Windows those calls read the
// name in the ANSI code page and stop at MAX_PATH: the absolute path in that
// code page when every character has a code there and the name, with
// `appended` more characters (the names a library makes inside a folder),
// fits; else the path's short 8.3 name, which exists only for an existing
// entry on a volume that keeps short names. Throws
// std::filesystem::filesystem_error with `failure_text`, `existing` and the
// system's error when neither name can be used.
std::string narrow_file_name(const std::filesystem::path& existing, const std::string& failure_text,
                             std::size_t appended = 0);

// The name of `path` for libzip (zip_open): on POSIX the path as it is; on
// Windows the absolute path in UTF-8, which libzip turns back into UTF-16 for
// the wide system calls, in the extended-length form ("\\?\C:\...") when the
// plain form, or the temporary file libzip writes beside it, would pass
// MAX_PATH.
std::string utf8_file_name(const std::filesystem::path& path);

// The name under which the system's wide calls (CreateFileW, FindFirstFileW,
// GetFileAttributesW) reach `path`: on Windows the absolute path in its
// extended-length form when the plain form, or a name a folder listing puts
// after it, would pass MAX_PATH; otherwise, and on POSIX, `path` itself.
std::filesystem::path system_path(const std::filesystem::path& path);

#ifdef _WIN32
// A Windows error code as the scan reports it: the errors of opening and
// listing files as the C library's errno values, so that their messages
// read as on the other desktops and are not in the ANSI code page; any
// other error in the system's category.
std::error_code windows_error(unsigned long error);
#endif

}  // namespace varnel::platform
