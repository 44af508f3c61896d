#include "varnel/platform/program_arguments.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <cstdio>
#include <system_error>
#else
#include <unistd.h>
#endif

namespace varnel::platform {

#ifdef _WIN32

namespace {

// UTF-8 of a wide argument; an unpaired surrogate becomes U+FFFD.
std::string utf8(const wchar_t* wide) {
  const int size = static_cast<int>(std::char_traits<wchar_t>::length(wide));
  if (size == 0) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

ProgramArguments::ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "command line");
  try {
    arguments_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments_.push_back(utf8(wide[i]));
  } catch (...) {
    ::LocalFree(wide);
    throw;
  }
  ::LocalFree(wide);
  // _isatty alone also holds for the NUL device; only a console has a mode.
  DWORD mode = 0;
  const auto error_handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
  error_is_terminal_ = ::_isatty(::_fileno(stderr)) != 0 && error_handle != INVALID_HANDLE_VALUE &&
                       ::GetConsoleMode(error_handle, &mode) != 0;
  // Without a console (the window program, output redirected from a
  // window-less start) the code page is 0 and nothing is changed.
  const UINT previous = ::GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_output_code_page_ = previous;
}

ProgramArguments::~ProgramArguments() {
  // The console belongs to the shell the program was started from.
  if (previous_output_code_page_ != 0) {
    std::fflush(nullptr);
    ::SetConsoleOutputCP(previous_output_code_page_);
  }
}

#else

ProgramArguments::ProgramArguments(int argc, char** argv)
    : arguments_(argv, argv + argc), error_is_terminal_(::isatty(STDERR_FILENO) != 0) {}

ProgramArguments::~ProgramArguments() = default;

#endif

}  // namespace varnel::platform
