#pragma once
// A label that acts as a button, so that every platform shows the same
// high-contrast colours (themed push buttons follow the platform's look).
// Threads: the interface thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/gui/tcl.hpp"

namespace varnel::gui {

struct ContrastButtonOptions {
  std::string text;
  std::function<void()> command;
  std::string background = "#102A43";
  std::string foreground = "#FFFFFF";
  std::string hover_background = "#0B66D6";
  std::string disabled_background = "#64748B";
  std::string disabled_foreground = "#FFFFFF";
  bool enabled = true;
  // Further label options as option/value pairs ("-font", …, "-height", "3").
  std::vector<std::string> label_options;
};

class ContrastButton {
 public:
  // Creates the label at the widget path `path` (its parent must exist).
  ContrastButton(Tcl& tcl, std::string path, ContrastButtonOptions options);
  ~ContrastButton();
  ContrastButton(const ContrastButton&) = delete;
  ContrastButton& operator=(const ContrastButton&) = delete;

  void set_enabled(bool enabled);
  // A new text for the button, kept as its normal text.
  void set_text(std::string_view text);
  // The drag-over look: hover background, and `active_text` (when given and
  // not empty) instead of the construction text. Ignores `enabled`.
  void set_drag_active(bool active, std::string_view active_text = {});

  const std::string& path() const { return path_; }
  bool enabled() const { return enabled_; }
  bool drag_active() const { return drag_active_; }

  // Event handlers. _invoke stops the event in every case, so that no other
  // binding sees a click or key press on the button, enabled or not.
  Tcl::Outcome _invoke();
  void _enter();
  void _leave();

 private:
  void configure(std::initializer_list<std::string_view> option_values);

  Tcl& tcl_;
  std::string path_;
  std::function<void()> command_;
  std::string normal_background_;
  std::string normal_foreground_;
  std::string hover_background_;
  std::string disabled_background_;
  std::string disabled_foreground_;
  bool enabled_;
  bool drag_active_ = false;
  std::string normal_text_;
  std::vector<std::string> commands_;
};

}  // namespace varnel::gui
