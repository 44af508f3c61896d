#pragma once
// The window's lengths (paddings, wrap lengths, its own size) are written for
// a display of 96 dots per inch. Its texts are sized in points and grow with
// a denser display by themselves; the lengths are multiplied by the
// display's scale so that the layout keeps its proportions to the text
// (Windows' display scaling of 125 %, 150 %, 200 %).
// Threads: plain functions of their arguments.
namespace varnel::gui {

// The scale for Tk's `tk scaling` (pixels per point): the display's dots per
// inch over 96, to the nearest quarter, and never below 1. The quarters are
// Windows' own steps, and they keep a display whose density is only
// roughly known (X servers report 93 or 100 for a plain monitor) at exactly
// the layout as written; 72 points per inch, as macOS reports with its
// own scaling, is 1 too.
double layout_scale(double pixels_per_point);

// `length` at `scale`, rounded to whole pixels.
int scaled(int length, double scale);

}  // namespace varnel::gui
