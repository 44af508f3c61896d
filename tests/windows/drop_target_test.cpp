// The native file drop target on a real window, no toolkit: WM_DROPFILES
// built the way the shell builds it (a DROPFILES block of UTF-16 names in
// global memory), sent to the window, and what the handler receives.
//
// Usage:
//   drop_target_test                   runs the cases; exit status 0 when all pass,
//                                      1 with a line on standard error per failure
//   drop_target_test --wait TITLE N    shows a window titled TITLE that takes N drops
//                                      from another process (see post_drop.cpp), prints
//                                      each drop's names in UTF-8, one a line, then
//                                      "--", and exits 0; 1 after a minute without them
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>  // DROPFILES
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "varnel/platform/file_drop_target.hpp"

namespace {

using varnel::platform::FileDropTarget;
using Names = std::vector<std::string>;

// Moveable and zeroed, as the shell allocates a drop.
HGLOBAL make_drop(const std::vector<std::wstring>& names) {
  std::size_t units = 1;  // the empty name that ends the list
  for (const auto& name : names) units += name.size() + 1;
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
  if (memory == nullptr) throw std::runtime_error("GlobalAlloc failed");
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
  for (const auto& name : names) text = std::copy(name.begin(), name.end(), text) + 1;
  GlobalUnlock(memory);
  return memory;
}

HWND make_window(const wchar_t* title) {
  static const wchar_t* const CLASS_NAME = L"VarnelDropTargetTest";
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = CLASS_NAME;
  RegisterClassW(&window_class);  // fails harmlessly the second time
  const HWND window = CreateWindowExW(0, CLASS_NAME, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                      320, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) throw std::runtime_error("CreateWindowExW failed");
  return window;
}

std::uintptr_t handle_value(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

bool accepts_files(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

// A drop's memory once DragFinish has freed it.
bool freed(HGLOBAL drop) { return GlobalSize(drop) == 0; }

std::string shown(const std::vector<Names>& drops) {
  std::string text;
  for (const Names& names : drops) {
    text += "[";
    for (const std::string& name : names) text += "\"" + name + "\" ";
    text += "]";
  }
  return text.empty() ? "no call" : text;
}

class Checks {
 public:
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures_;
  }
  int status() const { return failures_ == 0 ? 0 : 1; }

 private:
  int failures_ = 0;
};

void names_arrive_in_utf8(Checks& checks) {
  const HWND window = make_window(L"drop target test");
  std::vector<Names> received;
  FileDropTarget target(handle_value(window), [&](const Names& names) { received.push_back(names); });
  checks.expect(accepts_files(window), "the window accepts dropped files");

  struct Case {
    const char* what;
    std::vector<std::wstring> dropped;
    Names expected;
  };
  const Case cases[] = {
      {"Chinese, emoji and plain names, in order",
       {L"C:\\资料\\知识库", L"C:\\Users\\me\\😀 笔记.docx", L"C:\\plain\\folder"},
       {"C:\\资料\\知识库", "C:\\Users\\me\\😀 笔记.docx", "C:\\plain\\folder"}},
      {"a drop of no files", {}, {}},
      {"a lone surrogate becomes U+FFFD and the name keeps its place",
       {L"C:\\bad\xD800" L"name", L"C:\\next"},
       {"C:\\bad\xEF\xBF\xBD" "name", "C:\\next"}},
  };
  for (const Case& c : cases) {
    received.clear();
    const HGLOBAL drop = make_drop(c.dropped);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    checks.expect(received.size() == 1 && received[0] == c.expected,
                  std::string(c.what) + ": received " + shown(received));
    checks.expect(freed(drop), std::string(c.what) + ": the drop's memory is freed");
  }
  DestroyWindow(window);
}

void the_target_lets_go(Checks& checks) {
  const HWND window = make_window(L"drop target test");
  int calls = 0;
  {
    FileDropTarget target(handle_value(window), [&](const Names&) { ++calls; });
  }
  checks.expect(!accepts_files(window), "a destroyed target leaves the window refusing files");
  const HGLOBAL drop = make_drop({L"C:\\after"});
  SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  checks.expect(calls == 0, "a destroyed target's handler is not called");
  GlobalFree(drop);

  // A handler that throws: the drop is still freed and the program goes on.
  {
    FileDropTarget target(handle_value(window), [&](const Names&) {
      ++calls;
      throw std::runtime_error("handler failed");
    });
    const HGLOBAL thrown = make_drop({L"C:\\thrown"});
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(thrown), 0);
    checks.expect(calls == 1 && freed(thrown), "a throwing handler: called once, drop freed");
    // The window goes first; the target's end must not touch it.
    DestroyWindow(window);
  }

  bool refused = false;
  try {
    FileDropTarget target(handle_value(window), [](const Names&) {});
  } catch (const std::system_error&) {
    refused = true;
  }
  checks.expect(refused, "a window that no longer exists is refused");
}

int run_cases() {
  Checks checks;
  names_arrive_in_utf8(checks);
  the_target_lets_go(checks);
  if (checks.status() == 0) std::puts("drop_target_test: all cases passed");
  return checks.status();
}

int wait_for_drops(const wchar_t* title, int drops) {
  _setmode(_fileno(stdout), _O_BINARY);  // names as their UTF-8 bytes, "\n" unchanged
  const HWND window = make_window(title);
  ShowWindow(window, SW_SHOWNORMAL);
  int left = drops;
  FileDropTarget target(handle_value(window), [&](const Names& names) {
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    std::printf("--\n");
    std::fflush(stdout);
    if (--left == 0) PostQuitMessage(0);
  });
  SetTimer(window, 1, 60'000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) {
      std::fprintf(stderr, "drop_target_test: %d of %d drops did not arrive within a minute\n", left, drops);
      return 1;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    if (argc == 4 && std::wcscmp(argv[1], L"--wait") == 0) return wait_for_drops(argv[2], _wtoi(argv[3]));
    if (argc != 1) {
      std::fprintf(stderr, "usage: drop_target_test [--wait TITLE DROPS]\n");
      return 2;
    }
    return run_cases();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "drop_target_test: %s\n", error.what());
    return 1;
  }
}
