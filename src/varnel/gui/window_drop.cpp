// Both ways a folder is dropped on the window: tkdnd's events, or the
// platform's own drop target on the frame window.
#include <tcl.h>

#include <system_error>

#include "varnel/gui/drop_data.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/gui/window_helpers.hpp"

namespace varnel::gui {

using detail::to_int;

namespace {

constexpr std::string_view DRAG_ACTIVE_TEXT = "松开即可选择这个文件夹";
constexpr std::string_view DROP_COPY = "copy";
constexpr std::string_view DROP_REFUSE = "refuse_drop";

}  // namespace

void VarnelApp::register_drop_target() {
  if (platform::FileDropTarget::supported)
    register_native_drop_target();
  else
    register_tkdnd_drop_target();
}

void VarnelApp::register_tkdnd_drop_target() {
  // tkdnd on X11 delivers drops only to direct children of the toplevel:
  // the shell frame takes them and answers for the choose button by position.
  tcl_.call({"tkdnd::drop_target", "register", widgets_.shell, "DND_Files"});
  const auto position = [this](std::span<const std::string> arguments) {
    const int x = arguments.size() > 0 ? to_int(arguments[0]) : 0;
    const int y = arguments.size() > 1 ? to_int(arguments[1]) : 0;
    return Tcl::Outcome{TCL_OK, drop_position(x, y)};
  };
  const std::string on_position = tcl_.create_command("drop_position", position);
  const std::string on_leave = tcl_.create_command("drop_leave", [this](auto) {
    drop_answer_ = DROP_REFUSE;
    if (choose_button_->drag_active()) handle_drag_leave();
    return Tcl::Outcome{TCL_OK, std::string(DROP_COPY)};
  });
  const std::string on_drop = tcl_.create_command("drop", [this](std::span<const std::string> arguments) {
    // The pointer position is not given with the drop itself: the answer
    // of the last position report decides.
    const std::string answer = drop_answer_;
    drop_answer_ = DROP_REFUSE;
    if (answer == DROP_COPY)
      handle_drop(arguments.empty() ? std::string_view() : std::string_view(arguments[0]));
    else if (choose_button_->drag_active())
      handle_drag_leave();
    return Tcl::Outcome{TCL_OK, answer};
  });
  commands_.insert(commands_.end(), {on_position, on_leave, on_drop});
  tcl_.call({"bind", widgets_.shell, "<<DropEnter>>", on_position + " %X %Y"});
  tcl_.call({"bind", widgets_.shell, "<<DropPosition>>", on_position + " %X %Y"});
  tcl_.call({"bind", widgets_.shell, "<<DropLeave>>", on_leave});
  tcl_.call({"bind", widgets_.shell, "<<Drop>>", on_drop + " %D"});
}

void VarnelApp::register_native_drop_target() {
  // The drop target sits on the toplevel's frame window, so a drop anywhere on
  // the window counts (there are no hover events to tell where it will land).
  // Tk makes the frame when "." is first mapped and makes it anew when some
  // window attributes change: each mapping of "." attaches to the frame of
  // the moment.
  const std::string on_map = tcl_.create_command("attach_drop", [this](std::span<const std::string> arguments) {
    if (!arguments.empty() && arguments[0] == ".") attach_native_drop_target();
    return Tcl::Outcome{TCL_OK, ""};
  });
  commands_.push_back(on_map);
  tcl_.call({"bind", ".", "<Map>", "+" + on_map + " %W"});
  native_drop_bound_ = true;
  attach_native_drop_target();
}

void VarnelApp::attach_native_drop_target() {
  // Before "." is mapped, "wm frame" names the inner window, not the frame.
  if (tcl_.call({"winfo", "ismapped", "."}) != "1") return;
  const auto frame = platform::window_handle_from_text(tcl_.call({"wm", "frame", "."}));
  if (!frame || (native_drop_ && native_drop_->window() == *frame)) return;
  native_drop_.reset();
  try {
    native_drop_ = std::make_unique<platform::FileDropTarget>(*frame, [this](const std::vector<std::string>& paths) {
      // From the event loop rather than inside the frame's window procedure,
      // since a refused drop opens a message box.
      when_idle([this, paths] { handle_dropped_paths(paths); });
    });
  } catch (const std::system_error&) {
    // The window then takes no drops; choosing the folder still works.
  }
}

std::string VarnelApp::drop_position(int x, int y) {
  const bool over_button =
      tcl_.call({"winfo", "containing", std::to_string(x), std::to_string(y)}) == choose_button_->path();
  if (over_button) {
    if (!choose_button_->drag_active()) handle_drag_enter();
    drop_answer_ = DROP_COPY;
  } else {
    if (choose_button_->drag_active()) handle_drag_leave();
    drop_answer_ = DROP_REFUSE;
  }
  return drop_answer_;
}

void VarnelApp::handle_drag_enter() {
  if (state_.running()) return;
  choose_button_->set_drag_active(true, DRAG_ACTIVE_TEXT);
}

void VarnelApp::handle_drag_leave() {
  if (state_.running()) return;
  choose_button_->set_drag_active(false);
}

void VarnelApp::handle_drop(std::string_view data) {
  std::vector<std::string> paths = tcl_.split_list(data);
  for (std::string& path : paths) path = repair_dropped_path(path);
  handle_dropped_paths(paths);
}

void VarnelApp::handle_dropped_paths(const std::vector<std::string>& paths) {
  if (state_.running()) return;
  if (!paths.empty()) set_selected_folder(paths.front());
  choose_button_->set_drag_active(false);
}

}  // namespace varnel::gui
