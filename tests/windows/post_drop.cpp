// post_drop WINDOW_TITLE_PREFIX PATH...
//
// Drops PATH... on another program's window the way the shell's file drop
// reaches a window that called DragAcceptFiles: one WM_DROPFILES message whose
// wParam is an HDROP. It lets a test drop files on the real program under Wine
// without a person dragging anything.
//
// How it works:
// 1. The window is the first visible top-level window (EnumWindows) whose
//    title (GetWindowTextW) starts with WINDOW_TITLE_PREFIX; it is looked for
//    for up to 30 seconds, so the program may still be starting.
// 2. An HDROP is global memory of the process that receives it: DragQueryFileW
//    and DragFinish there call GlobalLock and GlobalFree on it. A handle of this
//    process would mean nothing there, so the DROPFILES block (fWide set, the
//    UTF-16 names each ending in NUL, then one more NUL) is written into the
//    target process instead: VirtualAllocEx reserves it there, WriteProcessMemory
//    fills it, and its address is the HDROP.
// 3. That works because GlobalLock of fixed memory returns the pointer itself:
//    Wine's GlobalLock takes any value aligned to 16 bytes as such a pointer
//    (VirtualAllocEx gives 64 KiB alignment) and reads the block in place.
//    Wine's DragFinish then calls GlobalFree, which finds the block in no heap
//    of that process and returns it as not freed, harmlessly.
// 4. The message is sent with SendMessageTimeoutW rather than posted, so this
//    program knows when the window procedure has finished with the block and
//    frees it (VirtualFreeEx). WM_DROPFILES carries no pointer that the system
//    would marshal between processes, so it is delivered as it is. When the
//    window does not answer in 10 seconds the block is left in place, since
//    the message may still be read later.
//
// A test device for Wine: on Windows itself GlobalFree of memory that is not
// from the process heap may be reported as heap corruption and end the target.
// Drops there come from Explorer.
//
// Exit status: 0 when the window's procedure took the message, 1 on a failure
// (with a message on standard error), 2 for a wrong command line.
#include <windows.h>
#include <shlobj.h>  // DROPFILES

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
  std::wstring prefix;
  HWND found = nullptr;
};

BOOL CALLBACK consider(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  if (!title.starts_with(search->prefix)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND find_window(const std::wstring& prefix) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    Search search{prefix};
    EnumWindows(consider, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

std::vector<char> drop_block(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const auto& name : names) list.append(name).push_back(L'\0');
  list.push_back(L'\0');
  std::vector<char> block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t), '\0');
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, list.data(), list.size() * sizeof(wchar_t));
  return block;
}

int fail(const char* what) {
  std::fprintf(stderr, "post_drop: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: post_drop WINDOW_TITLE_PREFIX PATH...\n");
    return 2;
  }
  const HWND window = find_window(argv[1]);
  if (window == nullptr) return fail("no visible window whose title starts with the prefix");

  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return fail("cannot open the window's process");

  const std::vector<char> block = drop_block(std::vector<std::wstring>(argv + 2, argv + argc));
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return fail("cannot reserve the drop's memory in the window's process");
  if (!WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) {
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return fail("cannot write the drop into the window's process");
  }

  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0, SMTO_ABORTIFHUNG, 10'000,
                           &answer))
    return fail("the window did not take the drop within 10 seconds");
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return 0;
}
