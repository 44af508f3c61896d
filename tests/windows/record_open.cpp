// record_open OUTPUT ARGUMENT: a stand-in for the program a file type is
// opened with. Writes ARGUMENT, as the shell handed it over, to OUTPUT as
// UTF-8, so that a test can see which path the opener received.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: record_open OUTPUT ARGUMENT\n", stderr);
    return 2;
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, text.data(), length, nullptr, nullptr);
  FILE* out = _wfopen(argv[1], L"wb");
  if (out == nullptr) return 1;
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
