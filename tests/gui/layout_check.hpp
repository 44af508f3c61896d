#pragma once
// Whether the window shows all of itself: every shown widget of the page has
// at least the room it asks for (a label given less cuts its text, a row of
// buttons given less cuts theirs), and a page taller than the view has the
// scroll bar. Shared by the window's tests and the window driver, which runs
// the same check under Wine at each display density.
#include <string>
#include <vector>

#include "varnel/gui/tcl.hpp"
#include "varnel/gui/varnel_app.hpp"

namespace varnel::gui::testing {

// One line per fault ("….brand.text: asks 820x39, has 816x39"); none when
// nothing is cut.
inline std::vector<std::string> cut_parts(Tcl& tcl, const VarnelApp& app) {
  tcl.call({"update", "idletasks"});
  std::vector<std::string> faults;
  const auto number = [&tcl](std::string_view what, const std::string& widget) {
    return std::stoi(tcl.call({"winfo", what, widget}));
  };
  std::vector<std::string> pending = {app.widgets().page};
  while (!pending.empty()) {
    const std::string widget = pending.back();
    pending.pop_back();
    if (tcl.call({"winfo", "ismapped", widget}) != "1") continue;
    const int asks_width = number("reqwidth", widget), asks_height = number("reqheight", widget);
    const int width = number("width", widget), height = number("height", widget);
    if (asks_width > width || asks_height > height)
      faults.push_back(widget + ": asks " + std::to_string(asks_width) + "x" + std::to_string(asks_height) + ", has " +
                       std::to_string(width) + "x" + std::to_string(height));
    for (std::string& child : tcl.split_list(tcl.call({"winfo", "children", widget})))
      pending.push_back(std::move(child));
  }
  const int page = number("reqheight", app.widgets().page);
  const int view = number("height", app.widgets().page_canvas);
  const bool scrollbar = tcl.call({"winfo", "ismapped", app.widgets().scrollbar}) == "1";
  if (scrollbar_needed(page, view) && !scrollbar)
    faults.push_back("a page " + std::to_string(page) + " high in a view " + std::to_string(view) +
                     " high, and no scroll bar");
  return faults;
}

}  // namespace varnel::gui::testing
