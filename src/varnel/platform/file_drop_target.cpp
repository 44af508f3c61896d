#include "varnel/platform/file_drop_target.hpp"

#include <charconv>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>  // DROPFILES
#endif

namespace varnel::platform {

std::optional<std::uintptr_t> window_handle_from_text(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  std::uintptr_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

#ifdef _WIN32

struct FileDropTarget::State {
  HWND window = nullptr;  // null once the window is gone
  Handler on_drop;
};

namespace {

// The UTF-8 form of one dropped name. WideCharToMultiByte would either fail on
// a lone surrogate (WC_ERR_INVALID_CHARS) or replace it in a way that differs
// between system versions; replacing it first gives U+FFFD everywhere.
std::string utf8_name(std::wstring name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t unit = name[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;  // a pair: one character outside the basic plane
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      name[i] = 0xFFFD;
    }
  }
  if (name.empty()) return {};
  const int wide_length = static_cast<int>(name.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};  // cannot happen once surrogates are paired; an empty name is refused later
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), wide_length, out.data(), length, nullptr,
                      nullptr);
  return out;
}

// Whether the drop lists no file (its first name is empty). Wine's
// DragQueryFileW counts one name there and reads past the list's end.
bool lists_no_file(HDROP drop) {
  const auto* header = static_cast<const DROPFILES*>(GlobalLock(drop));
  if (header == nullptr) return true;
  const char* list = reinterpret_cast<const char*>(header) + header->pFiles;
  const bool empty = header->fWide ? *reinterpret_cast<const wchar_t*>(list) == L'\0' : *list == '\0';
  GlobalUnlock(drop);
  return empty;
}

std::vector<std::string> dropped_names(HDROP drop) {
  if (lists_no_file(drop)) return {};
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> names;
  names.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
    names.push_back(utf8_name(std::move(name)));
  }
  return names;
}

LRESULT CALLBACK drop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                DWORD_PTR data) {
  auto* state = reinterpret_cast<FileDropTarget::State*>(data);
  if (message == WM_DROPFILES) {
    const auto drop = reinterpret_cast<HDROP>(wparam);
    // The drop's memory is ours to free, once, whatever happens; no C++
    // exception may unwind through the system's frames that called us.
    std::optional<std::vector<std::string>> names;
    try {
      names = dropped_names(drop);
    } catch (...) {  // out of memory: the drop is lost
    }
    DragFinish(drop);
    if (names) {
      try {
        state->on_drop(*names);
      } catch (...) {  // see Handler
      }
    }
    return 0;
  }
  if (message == WM_NCDESTROY) {
    // The window's last message: the target outlives it without touching it.
    RemoveWindowSubclass(window, drop_procedure, id);
    state->window = nullptr;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

FileDropTarget::FileDropTarget(std::uintptr_t window, Handler on_drop)
    : window_(window), state_(std::make_unique<State>()) {
  const HWND handle = reinterpret_cast<HWND>(window);
  // The subclass needs the window of this thread; another thread's (or
  // process's) window makes SetWindowSubclass fail without saying why.
  if (!IsWindow(handle) || GetWindowThreadProcessId(handle, nullptr) != GetCurrentThreadId())
    throw std::system_error(ERROR_INVALID_WINDOW_HANDLE, std::system_category(), "file drop target");
  state_->window = handle;
  state_->on_drop = std::move(on_drop);
  // The state's address is the subclass id, so two targets on one window stay apart.
  if (!SetWindowSubclass(handle, drop_procedure, reinterpret_cast<UINT_PTR>(state_.get()),
                         reinterpret_cast<DWORD_PTR>(state_.get())))
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "file drop target");
  DragAcceptFiles(handle, TRUE);
}

FileDropTarget::~FileDropTarget() {
  if (state_->window == nullptr) return;
  DragAcceptFiles(state_->window, FALSE);
  RemoveWindowSubclass(state_->window, drop_procedure, reinterpret_cast<UINT_PTR>(state_.get()));
}

#else

struct FileDropTarget::State {};

FileDropTarget::FileDropTarget(std::uintptr_t window, Handler) : window_(window) {
  throw std::system_error(std::make_error_code(std::errc::not_supported), "file drop target");
}

FileDropTarget::~FileDropTarget() = default;

#endif

}  // namespace varnel::platform
