/*
 * Hands paths and URIs to the system's opener, finds the running executable and builds file URIs,
 * with a Windows and a POSIX body for most functions. On POSIX the path overload and
 * open_in_browser both end in the string overload, which spawns the opener; on Windows each
 * overload calls the shell itself. No state is kept between calls, and failures surface at most as
 * an empty path.
 */
#include "varnel/platform/desktop.hpp"

#include <array>
#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace varnel::platform {

#ifdef _WIN32

namespace {
// The first conversion call only measures, the second fills. The explicit size means no terminator
// is counted, and empty text returns early because the API rejects a zero length.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}
}  // namespace

void open_with_default_application(const std::filesystem::path& target) {
  // The shell's "open" verb: the associated application, or the browser for a URI.
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void open_with_default_application(const std::string& target) {
  ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::filesystem::path executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated name returns the full buffer size, so only a smaller length proves the name is
    // whole; otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

#else

void open_with_default_application(const std::filesystem::path& target) {
  // native() is a std::string here, which selects the other overload; passing the path itself
  // would recurse.
  open_with_default_application(target.native());
}

void open_with_default_application(const std::string& target) {
#ifdef __APPLE__
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  // argv takes mutable char pointers, hence these local copies.
  std::string program = opener;
  std::string argument = target;
  std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener, nullptr, nullptr, argv.data(), environ) != 0) return;
  // Reaped in the background so that no zombie is left and the caller never waits.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::filesystem::path executable_path() {
#ifdef __APPLE__
  uint32_t size = 0;
  // With size 0 this call only stores the needed size, terminator included.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  // Cut at the first NUL, so that no terminator becomes part of the path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  std::error_code error;
  const auto resolved = std::filesystem::canonical(buffer, error);
  return error ? std::filesystem::path(buffer) : resolved;
#else
  std::error_code error;
  const auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : resolved;
#endif
}

#endif

void open_in_browser(const std::filesystem::path& absolute_path) {
#ifdef _WIN32
  open_with_default_application(absolute_path);
#else
  open_with_default_application(file_uri(absolute_path));
#endif
}

std::string file_uri(const std::filesystem::path& absolute_path) {
#ifdef _WIN32
  // UTF-8 bytes of the wide path, with "/" separators: file:///C:/Users/…
  const std::u8string u8 = absolute_path.generic_u8string();
  const std::string bytes(u8.begin(), u8.end());
  const std::string prefix = "file:///";
#else
  const std::string& bytes = absolute_path.native();
  const std::string prefix = "file://";
#endif
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = prefix;
  uri.reserve(prefix.size() + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, since a negative char would make byte >> 4 a negative index into HEX.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~' || byte == '/';
#ifdef _WIN32
    // Only the colon at index 1, as in "C:/", stays; a later one becomes "%3A".
    const bool drive_colon = byte == ':' && i == 1;
#else
    const bool drive_colon = false;
#endif
    if (unreserved || drive_colon) {
      uri += static_cast<char>(byte);
    } else {
      // High half first: a blank, 0x20, becomes "%20".
      uri += '%';
      uri += HEX[byte >> 4];
      uri += HEX[byte & 0xF];
    }
  }
  return uri;
}

}  // namespace varnel::platform
