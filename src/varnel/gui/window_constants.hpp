#pragma once
// The window's fixed texts, sizes and colours.
#include <string_view>

#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/version.hpp"

namespace varnel::gui {

inline constexpr std::string_view APP_TITLE = "Varnel工具";
// The brand bar shows the maker's contact settings.
inline constexpr std::string_view BRAND = BRAND_NAME;
inline constexpr std::string_view POSITIONING = BRAND_POSITIONING;
inline constexpr int WINDOW_WIDTH = 900;
inline constexpr int COMPACT_HEIGHT = 860;
// The completion card adds the package button's row under the result buttons.
inline constexpr int RESULT_HEIGHT = COMPACT_HEIGHT + 56;
inline constexpr int MIN_WINDOW_HEIGHT = 660;
inline constexpr int MIN_WINDOW_WIDTH = 800;
inline constexpr std::string_view BLUE = "#1746A2";
inline constexpr std::string_view LIGHT_BLUE = "#EAF2FF";
inline constexpr std::string_view TEXT = "#172033";
inline constexpr std::string_view MUTED = "#64748B";
inline constexpr std::string_view PAGE_BACKGROUND = "#F5F7FB";
inline constexpr std::string_view CARD_BACKGROUND = "#FFFFFF";
inline constexpr std::string_view PATH_BOX_BORDER = "#C7D8EF";
inline constexpr std::string_view FOCUS_RING = "#7CB8FF";

// " · " with three blanks on either side of the middle dot.
inline constexpr std::string_view SEPARATOR = "   \u00B7   ";

}  // namespace varnel::gui
