#pragma once
// The window's modal boxes and folder chooser, behind one seam so that tests
// replace them (a real box would wait for a click).
// Threads: the interface thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::gui {

class Tcl;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen existing folder, or nothing when the chooser was cancelled.
  virtual std::optional<std::string> choose_folder(std::string_view title) = 0;
  virtual void show_warning(std::string_view title, std::string_view message) = 0;
  virtual void show_error(std::string_view title, std::string_view message) = 0;
};

// The toolkit's own chooser and message boxes.
std::unique_ptr<Dialogs> toolkit_dialogs(Tcl& tcl);

}  // namespace varnel::gui
