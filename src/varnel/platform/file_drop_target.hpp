#pragma once
// Files dropped on a window from the desktop's file manager, taken natively.
// Only Windows has one here (DragAcceptFiles and WM_DROPFILES); elsewhere the
// window uses the toolkit's drop extension and constructing one fails.
// Threads: the thread that owns the window constructs and destroys it, and
// the handler runs on that thread, from its message loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::platform {

class FileDropTarget {
 public:
  // The dropped names, UTF-8, in the order the drop lists them; empty for a
  // drop of no files. A name holding UTF-16 that does not convert (a lone
  // surrogate) keeps its place with U+FFFD for each such unit, so the first
  // name stays the first. Exceptions do not leave the handler: one thrown
  // there is dropped with the drop.
  using Handler = std::function<void(const std::vector<std::string>& paths)>;

#ifdef _WIN32
  static constexpr bool supported = true;
#else
  static constexpr bool supported = false;
#endif

  // Makes `window` (a native window handle's value: an HWND) accept file
  // drops until this object is destroyed or the window is, whichever comes
  // first. Throws std::system_error when the window cannot take it, and with
  // std::errc::not_supported where `supported` is false.
  FileDropTarget(std::uintptr_t window, Handler on_drop);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

  // The window it was made for.
  std::uintptr_t window() const { return window_; }

  struct State;  // shared with the window procedure

 private:
  std::uintptr_t window_;
  std::unique_ptr<State> state_;
};

// A window handle written as a toolkit prints it: hexadecimal digits with an
// optional "0x" (Tk's "wm frame" and "winfo id"). Nothing for empty text,
// other characters, zero or a value too large.
std::optional<std::uintptr_t> window_handle_from_text(std::string_view text);

}  // namespace varnel::platform
