#include "varnel/platform/desktop_look.hpp"

namespace varnel::platform {

const DesktopLook& desktop_look() {
#if defined(_WIN32)
  static constexpr DesktopLook LOOK{"Microsoft YaHei", "vista", "app.ico", true, "share/varnel", ""};
#elif defined(__APPLE__)
  static constexpr DesktopLook LOOK{"PingFang SC", "", "app.png", false, "Resources", "macos"};
#else
  // X11 docks show the program's own picture instead of a generic one.
  static constexpr DesktopLook LOOK{"Microsoft YaHei", "", "app.png", false, "share/varnel", ""};
#endif
  return LOOK;
}

}  // namespace varnel::platform
