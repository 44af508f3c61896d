#pragma once
// What the window takes from the desktop it runs on, chosen once here: its
// font, its toolkit theme, its icon and where its asset files lie.
// Threads: any thread; the value is a constant.
#include <string_view>

namespace varnel::platform {

struct DesktopLook {
  std::string_view font;          // the interface font family
  // The toolkit theme to prefer when the toolkit has it ("" for none).
  std::string_view native_theme;
  std::string_view icon_file;     // the window's icon among the asset files
  bool icon_is_bitmap = false;    // given as an icon bitmap (Windows) rather than a photo image
  // Where an installed or bundled program keeps its resources, below the
  // folder that holds its bin folder: "share/varnel", or "Resources" in a
  // macOS bundle (Contents/MacOS beside Contents/Resources).
  std::string_view installed_resources;
  // This desktop's own asset folder in the source tree (packaging/<it>/assets),
  // looked in before the shared Windows one; "" when there is none.
  std::string_view source_assets;
};

const DesktopLook& desktop_look();

}  // namespace varnel::platform
