#pragma once
// Desktop seam: handing a file, folder or web address to the application the
// user's system opens it with, and where the running program lives.
// Threads: any thread; nothing is shared between calls.
#include <filesystem>
#include <string>

namespace varnel::platform {

// Starts the system's opener (the Windows shell, "open" on macOS, "xdg-open"
// elsewhere) with `target` — a path or a URI — as its only argument, with no
// shell in between. Does not wait for the opener and ignores its outcome; a
// failure to start it is ignored as well.
void open_with_default_application(const std::string& target);
// The same for a file or folder, its name passed as the system holds it.
void open_with_default_application(const std::filesystem::path& target);

// "file://" URI of an absolute path: every byte outside the unreserved set and
// "/" is percent-encoded (non-ASCII as its UTF-8 bytes, blanks, and also "%",
// "#" and "?" so that a browser cannot read part of the name as a fragment or
// a query). On Windows the drive letter keeps its colon and "\" becomes "/".
std::string file_uri(const std::filesystem::path& absolute_path);

// Opens a local page (an .html file) in the default web browser. Windows is
// given the plain path, whose ".html" association is the browser: its shell
// reads each percent escape of a file URI as a character of its own and
// finds no file. The other systems' openers are given its file URI.
void open_in_browser(const std::filesystem::path& absolute_path);

// The running program's own file ("" when the system cannot tell).
std::filesystem::path executable_path();

}  // namespace varnel::platform
