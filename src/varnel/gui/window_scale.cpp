/*
 * Turns Tk's pixels per point into a layout factor and applies it to lengths, keeping no state.
 */
#include "varnel/gui/window_scale.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::gui {

// For example, 1.6 pixels per point is 115.2 dots per inch, 4.8 quarters of 96, rounded to 5:
// 1.25.
double layout_scale(double pixels_per_point) {
  if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0) return 1.0;
  const double dots_per_inch = pixels_per_point * 72.0;
  return std::max(1.0, std::round(dots_per_inch / 96.0 * 4.0) / 4.0);
}

int scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

}  // namespace varnel::gui
