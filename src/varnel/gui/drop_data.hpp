#pragma once
// What a drag-and-drop delivers: one list text of paths.
// Threads: any thread.
#include <string>
#include <string_view>

namespace varnel::gui {

// tkdnd on X11 decodes a percent-encoded file name byte by byte, so the
// UTF-8 bytes of "子" arrive as the three characters U+00E5 U+00AD U+0090.
// When every character of `item` is at most U+00FF, some is above U+007F,
// and their values as bytes form valid UTF-8, those bytes are the real name;
// otherwise `item` is returned unchanged.
std::string repair_dropped_path(std::string_view item);

}  // namespace varnel::gui
