#include "varnel/platform/program_arguments.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string_view>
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

// UTF-8 text to a console through WriteConsoleW. The progress line's
// erase-line sequence is carried out with the console's own calls: a classic
// console without virtual-terminal processing would show it as "←[2K". A
// character or a sequence split between two writes waits for its rest.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { write_text(pending_); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pending_.append(data, static_cast<std::size_t>(size));
    write_complete();
    return size;
  }
  int sync() override { return 0; }  // nothing complete is ever held back

 private:
  static constexpr std::string_view ERASE_LINE = "\x1b[2K";

  void write_complete() {
    const std::string_view text = pending_;
    std::size_t from = 0;
    for (std::size_t escape = text.find('\x1b'); escape != std::string_view::npos;
         escape = text.find('\x1b', escape + 1)) {
      const std::string_view rest = text.substr(escape);
      if (rest.starts_with(ERASE_LINE)) {
        write_text(text.substr(from, escape - from));
        erase_line();
        from = escape + ERASE_LINE.size();
      } else if (ERASE_LINE.starts_with(rest)) {
        write_text(text.substr(from, escape - from));
        pending_.erase(0, escape);
        return;
      }
    }
    // An incomplete UTF-8 sequence at the end waits for its continuation.
    std::size_t end = text.size();
    for (std::size_t back = 1; back <= 3 && back <= end - from; ++back) {
      const auto byte = static_cast<unsigned char>(text[end - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) end -= back;
      break;
    }
    write_text(text.substr(from, end - from));
    pending_.erase(0, end);
  }

  void write_text(std::string_view utf8) {
    if (utf8.empty()) return;
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteConsoleW(console_, next, left, &written, nullptr) || written == 0) return;
      next += written;
      left -= written;
    }
  }

  void erase_line() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console_, L' ', static_cast<DWORD>(info.dwSize.X), start, &done);
    ::FillConsoleOutputAttribute(console_, info.wAttributes, static_cast<DWORD>(info.dwSize.X), start, &done);
    ::SetConsoleCursorPosition(console_, start);
  }

  HANDLE console_;
  std::string pending_;
};

// The console behind a C stream, or nullptr when it is a file, a pipe or
// the NUL device (_isatty alone also holds for NUL; only a console has a mode).
HANDLE console_of(FILE* stream) {
  const int descriptor = ::_fileno(stream);
  if (descriptor < 0 || ::_isatty(descriptor) == 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// A quoted folder that ends in a backslash ("D:\资料\", as PowerShell
// completes it and as Explorer hands over a drive, "D:\") reaches the program
// as D:\资料" under the standard rules: the backslash escapes the closing
// quote. When the name without that quote exists, it is what was meant; a
// drive letter alone means the drive's root, not its current folder.
std::wstring repaired_trailing_quote(std::wstring argument) {
  if (argument.size() < 2 || argument.back() != L'"') return argument;
  std::wstring candidate = argument.substr(0, argument.size() - 1);
  if (candidate.size() == 2 && candidate[1] == L':') candidate += L'\\';
  return ::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES ? candidate : argument;
}

}  // namespace

ProgramArguments::ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "command line");
  try {
    arguments_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      arguments_.push_back(utf8(i == 0 ? wide[i] : repaired_trailing_quote(wide[i]).c_str()));
  } catch (...) {
    ::LocalFree(wide);
    throw;
  }
  ::LocalFree(wide);
  // Held, not owned: any number of copies may run; only its existence counts.
  running_mutex_ = ::CreateMutexW(nullptr, FALSE, RUNNING_MUTEX_NAME);
  HANDLE const error_console = console_of(stderr);
  error_is_terminal_ = error_console != nullptr;
  if (error_console != nullptr) {
    console_error_ = std::make_unique<ConsoleBuffer>(error_console);
    previous_error_ = std::cerr.rdbuf(console_error_.get());
  }
  if (HANDLE const output_console = console_of(stdout)) {
    console_output_ = std::make_unique<ConsoleBuffer>(output_console);
    previous_output_ = std::cout.rdbuf(console_output_.get());
  }
  // Without a console (the window program, output redirected from a
  // window-less start) the code page is 0 and nothing is changed.
  const UINT previous = ::GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_output_code_page_ = previous;
}

ProgramArguments::~ProgramArguments() {
  if (previous_output_ != nullptr) std::cout.rdbuf(previous_output_);
  if (previous_error_ != nullptr) std::cerr.rdbuf(previous_error_);
  console_output_.reset();
  console_error_.reset();
  // The console belongs to the shell the program was started from.
  if (previous_output_code_page_ != 0) {
    std::fflush(nullptr);
    ::SetConsoleOutputCP(previous_output_code_page_);
  }
  if (running_mutex_ != nullptr) ::CloseHandle(running_mutex_);
}

#else

ProgramArguments::ProgramArguments(int argc, char** argv)
    : arguments_(argv, argv + argc), error_is_terminal_(::isatty(STDERR_FILENO) != 0) {}

ProgramArguments::~ProgramArguments() = default;

#endif

}  // namespace varnel::platform
