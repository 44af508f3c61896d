// run_command_line [--console SCREEN] FILE: starts a program with the
// command line held in FILE (UTF-8, one line), exactly as written there,
// through CreateProcessW, waits for it and exits with its status. A shell in
// between would requote the arguments; this is how Explorer and PowerShell
// hand them over.
// With --console the program runs in a new console of its own (code page
// 1252, which cannot hold Chinese), and afterwards the console's screen, what
// a user sees, is written to SCREEN as UTF-8 lines.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

std::string utf8(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

// Every line of the screen buffer down to the cursor's, trailing blanks cut.
bool write_screen(const wchar_t* path) {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return false;
  std::ofstream out(path, std::ios::binary);
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
    line.resize(read);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    out << utf8(line) << '\n';
  }
  CloseHandle(screen);
  return static_cast<bool>(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* screen = nullptr;
  if (argc == 4 && std::wcscmp(argv[1], L"--console") == 0) {
    screen = argv[2];
  } else if (argc != 2) {
    std::fputs("usage: run_command_line [--console SCREEN] FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) {
    std::fputs("run_command_line: no command line\n", stderr);
    return 2;
  }
  std::wstring command = wide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (screen != nullptr) {
    // The child inherits this new console and its standard handles.
    FreeConsole();
    if (!AllocConsole()) return 1;
    SetConsoleOutputCP(1252);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, screen == nullptr, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "run_command_line: CreateProcessW failed (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (screen != nullptr && !write_screen(screen)) return 1;
  return static_cast<int>(status);
}
