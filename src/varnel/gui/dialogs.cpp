/*
 * Implements the dialog interface with Tk's own chooser and message boxes, each attached to the
 * main window "." as its parent.
 */
#include "varnel/gui/dialogs.hpp"

#include "varnel/gui/tcl.hpp"

namespace varnel::gui {

namespace {

class ToolkitDialogs final : public Dialogs {
 public:
  explicit ToolkitDialogs(Tcl& tcl) : tcl_(tcl) {}

  std::optional<std::string> choose_folder(std::string_view title) override {
    std::string chosen = tcl_.call({"tk_chooseDirectory", "-title", title, "-mustexist", "1", "-parent", "."});
    // Tk returns an empty string when the chooser is cancelled.
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }

  void show_warning(std::string_view title, std::string_view message) override {
    // The box has a single button, so its answer tells nothing and is dropped.
    tcl_.try_call({"tk_messageBox", "-icon", "warning", "-type", "ok", "-title", title, "-message", message,
                   "-parent", "."});
  }

  void show_error(std::string_view title, std::string_view message) override {
    tcl_.try_call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", title, "-message", message,
                   "-parent", "."});
  }

 private:
  // Not owned: the interpreter must outlive the dialogs made by toolkit_dialogs.
  Tcl& tcl_;
};

}  // namespace

std::unique_ptr<Dialogs> toolkit_dialogs(Tcl& tcl) { return std::make_unique<ToolkitDialogs>(tcl); }

}  // namespace varnel::gui
