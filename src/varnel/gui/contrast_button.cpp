/*
 * Makes a plain Tk label act as a button. The constructor creates the label, registers three Tcl
 * commands that capture `this` and binds them to mouse and key events; a click, Return or space
 * then reaches the caller's callback through _invoke. The flags enabled_ and drag_active_ decide
 * whether hovering may repaint, and later changes of look go to the widget through configure().
 * The Tcl object must outlive the button, whose destructor still uses it.
 */
#include "varnel/gui/contrast_button.hpp"

#include <tcl.h>

#include "varnel/gui/window_constants.hpp"

namespace varnel::gui {

namespace {
constexpr std::string_view HAND_CURSOR = "hand2";
constexpr std::string_view ARROW_CURSOR = "arrow";
}  // namespace

ContrastButton::ContrastButton(Tcl& tcl, std::string path, ContrastButtonOptions options)
    : tcl_(tcl),
      path_(std::move(path)),
      command_(std::move(options.command)),
      normal_background_(std::move(options.background)),
      normal_foreground_(std::move(options.foreground)),
      hover_background_(std::move(options.hover_background)),
      disabled_background_(std::move(options.disabled_background)),
      disabled_foreground_(std::move(options.disabled_foreground)),
      enabled_(options.enabled),
      normal_text_(std::move(options.text)) {
  // Read from the members, because the strings in `options` have already been moved out.
  const std::string& background = enabled_ ? normal_background_ : disabled_background_;
  const std::string& foreground = enabled_ ? normal_foreground_ : disabled_foreground_;
  std::vector<std::string> words = {"label",
                                    path_,
                                    "-text",
                                    normal_text_,
                                    "-background",
                                    background,
                                    "-foreground",
                                    foreground,
                                    "-cursor",
                                    std::string(enabled_ ? HAND_CURSOR : ARROW_CURSOR),
                                    "-relief",
                                    "flat",
                                    "-borderwidth",
                                    "0",
                                    "-takefocus",
                                    "1",
                                    "-highlightthickness",
                                    "2",
                                    "-highlightbackground",
                                    background,
                                    "-highlightcolor",
                                    std::string(FOCUS_RING)};
  // Added last, so that a caller's option wins over the same option above: Tk applies them in
  // order.
  words.insert(words.end(), options.label_options.begin(), options.label_options.end());
  tcl_.call(words);

  const std::string invoke = tcl_.create_command("button_invoke", [this](auto) { return _invoke(); });
  const std::string enter = tcl_.create_command("button_enter", [this](auto) {
    _enter();
    return Tcl::Outcome{};
  });
  const std::string leave = tcl_.create_command("button_leave", [this](auto) {
    _leave();
    return Tcl::Outcome{};
  });
  commands_ = {invoke, enter, leave};
  // The script is the bare command name without any % fields, so the handlers receive no event
  // details.
  for (const std::string_view event : {"<ButtonPress-1>", "<Return>", "<space>"})
    tcl_.call({"bind", path_, event, invoke});
  tcl_.call({"bind", path_, "<Enter>", enter});
  tcl_.call({"bind", path_, "<Leave>", leave});
}

ContrastButton::~ContrastButton() {
  // The handlers hold `this`, so they must be gone before the members are. The label itself is not
  // destroyed here; it goes with its parent window.
  for (const auto& command : commands_) tcl_.delete_command(command);
}

void ContrastButton::configure(std::initializer_list<std::string_view> option_values) {
  std::vector<std::string> words = {path_, "configure"};
  for (const auto value : option_values) words.emplace_back(value);
  tcl_.call(words);
}

// A disabled button neither takes the focus nor runs the callback. TCL_BREAK ends the event's
// remaining binding tags, and an empty command_ is allowed.
Tcl::Outcome ContrastButton::_invoke() {
  if (enabled_) {
    tcl_.call({"focus", path_});
    if (command_) command_();
  }
  return Tcl::Outcome{TCL_BREAK, {}};
}

void ContrastButton::_enter() {
  // While the drag look is on, the pointer must not repaint the label. The highlight background
  // changes too, since it colours the two-pixel frame of an unfocused label, which would otherwise
  // stand out.
  if (enabled_ && !drag_active_)
    configure({"-background", hover_background_, "-highlightbackground", hover_background_});
}

void ContrastButton::_leave() {
  if (enabled_ && !drag_active_)
    configure({"-background", normal_background_, "-highlightbackground", normal_background_});
}

// The pointer's position is not looked at: a button enabled under the pointer shows its normal
// background until the next <Enter>.
void ContrastButton::set_enabled(bool enabled) {
  enabled_ = enabled;
  const std::string& background = enabled ? normal_background_ : disabled_background_;
  const std::string& foreground = enabled ? normal_foreground_ : disabled_foreground_;
  configure({"-background", background, "-foreground", foreground, "-cursor",
             enabled ? HAND_CURSOR : ARROW_CURSOR, "-highlightbackground", background});
}

void ContrastButton::set_text(std::string_view text) {
  normal_text_ = std::string(text);
  configure({"-text", text});
}

void ContrastButton::set_drag_active(bool active, std::string_view active_text) {
  drag_active_ = active;
  // normal_text_ is left as it is, so ending the drag brings back the latest set_text() value. An
  // active drag with an empty active_text changes only the colours.
  const std::string_view text = active && !active_text.empty() ? active_text : std::string_view(normal_text_);
  const std::string& background = active ? hover_background_ : normal_background_;
  configure({"-text", text, "-background", background, "-highlightbackground", background, "-foreground",
             normal_foreground_});
}

}  // namespace varnel::gui
