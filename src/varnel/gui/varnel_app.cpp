/*
 * Drives the main window of a folder checkup tool: it takes a folder, starts a detached scan and
 * shows what comes back. Events and worker messages go through change, which replaces state_, and
 * draw then moves the Tk widgets from the last drawn state to the current one. Workers are static
 * functions that receive copies of their inputs, the shared message queue and a stop token; a
 * repeating timer empties that queue on the interface thread. A change is therefore invisible
 * until draw follows it, and Tcl calls stay on the interface thread.
 */
#include "varnel/gui/varnel_app.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "varnel/checkup/output_folder.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/gui/window_constants.hpp"
#include "varnel/gui/window_helpers.hpp"
#include "varnel/gui/window_scale.hpp"
#include "varnel/platform/desktop.hpp"
#include "varnel/platform/desktop_look.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/scanner/scanner.hpp"

namespace fs = std::filesystem;

namespace varnel::gui {

using detail::path_exists;
using detail::pixels;
using detail::resolved;
using detail::to_double;
using detail::to_int;

namespace {

constexpr std::string_view CHOOSE_TITLE = "选择需要体检的文件夹";
constexpr std::string_view NOT_A_FOLDER = "请拖入或选择一个文件夹，而不是单个文件。";
constexpr std::string_view INVALID_FOLDER = "请选择一个有效的资料文件夹。";
// Ends in a line break because the error text is appended to it.
constexpr std::string_view PACKAGE_FAILURE_PREFIX = "生成知识库入库包时遇到问题：\n";
constexpr std::string_view OUTPUT_CHOOSE_TITLE = "选择保存报告和清单的文件夹";
// This text and the next are completed in ensure_output_place with the path, the system's reason
// in brackets and CHOOSE_OUTPUT_PLACE.
constexpr std::string_view BESIDE_REFUSED = "报告和清单无法保存在原资料文件夹的上一级目录：";
constexpr std::string_view CHOSEN_REFUSED = "报告和清单无法保存在所选的文件夹：";
constexpr std::string_view CHOOSE_OUTPUT_PLACE = "请选择保存报告和清单的文件夹，然后开始体检。";
// The pause runs from the end of one poll to the start of the next, since each poll arms its
// successor last.
constexpr int POLL_MILLISECONDS = 100;

}  // namespace

// ------------------------------------------------------------------ free parts

int fitted_window_height(int desired_height, int screen_height, double scale) {
  // The minimum height wins over the room on the screen. At scale 1.0 with a desired height of
  // 860, a screen of 768 leaves 678 and gives 678, while a screen of 720 leaves 630 and gives 660.
  return std::max(scaled(MIN_WINDOW_HEIGHT, scale),
                  std::min(scaled(desired_height, scale), screen_height - scaled(90, scale)));
}

// For a canvas of 660 pixels, a page of 662 does without the bar and a page of 663 needs it.
bool scrollbar_needed(int page_height, int canvas_height) { return page_height > canvas_height + 2; }

// Only the sign counts, so deltas of 120 and 240 both give -3. Tk scrolls towards the top for
// negative units, hence the reversed sign.
int wheel_scroll_units(int delta) {
  if (delta == 0) return 0;
  return delta > 0 ? -3 : 3;
}

fs::path application_asset_path(std::string_view filename) {
  const fs::path name = platform::path_from_text(std::string(filename));
  // An installed or bundled program keeps its resources beside its bin folder
  // (share/varnel) or, in a macOS bundle, in Contents/Resources.
  const platform::DesktopLook& look = platform::desktop_look();
  const fs::path executable = platform::executable_path();
  if (!executable.empty()) {
    // Two steps up from the executable: /usr/bin/app with resources in share/varnel gives
    // /usr/share/varnel.
    const fs::path resources =
        executable.parent_path().parent_path() / fs::path(look.installed_resources).make_preferred();
    // An existing resources folder settles the matter even when it lacks this file, so a caller
    // has to check the result, as the constructor does for the icon.
    if (is_existing_folder(resources)) return resources / name;
  }
  const fs::path project_root = fs::path(VARNEL_SOURCE_ROOT);
  if (!look.source_assets.empty()) {
    const fs::path platform_asset = project_root / "packaging" / look.source_assets / "assets" / name;
    if (path_exists(platform_asset)) return platform_asset;
  }
  // Last resort for a platform without assets of its own or without this particular one; the path
  // is returned unchecked.
  return project_root / "packaging" / "windows" / "assets" / name;
}

void open_path(const fs::path& path) { platform::open_with_default_application(resolved(path)); }

// ------------------------------------------------------------------ construction

VarnelApp::VarnelApp(Tcl& root, AppSeams seams)
    : tcl_(root),
      scale_(layout_scale(to_double(root.call({"tk", "scaling"})))),
      dialogs_(seams.dialogs ? std::move(seams.dialogs) : toolkit_dialogs(root)),
      progress_listener_(std::move(seams.progress_listener)) {
  // Windows takes drops natively; elsewhere tkdnd does when it could be loaded.
  drag_enabled_ = platform::FileDropTarget::supported || tcl_.try_call({"package", "present", "tkdnd"});

  tcl_.call({"wm", "title", ".", std::string(APP_TITLE) + " v" + std::string(VERSION)});
  const platform::DesktopLook& look = platform::desktop_look();
  const fs::path icon = application_asset_path(look.icon_file);
  if (path_exists(icon)) {
    if (look.icon_is_bitmap)
      tcl_.try_call({"wm", "iconbitmap", ".", "-default", platform::path_text(icon)});
    else if (tcl_.try_call({"image", "create", "photo", "varnel_icon", "-file", platform::path_text(icon)}))
      tcl_.try_call({"wm", "iconphoto", ".", "-default", "varnel_icon"});
  }
  // COMPACT_HEIGHT is fitted to the screen here as in _resize_window, so the window opens at the
  // height it returns to when a scan starts.
  const int screen_height = to_int(tcl_.call({"winfo", "screenheight", "."}));
  tcl_.call({"wm", "geometry", ".",
             pixels(px(WINDOW_WIDTH)) + "x" + pixels(fitted_window_height(COMPACT_HEIGHT, screen_height, scale_))});
  tcl_.call({"wm", "minsize", ".", pixels(px(MIN_WINDOW_WIDTH)), pixels(px(MIN_WINDOW_HEIGHT))});
  tcl_.call({".", "configure", "-background", PAGE_BACKGROUND});

  // The order matters: draw configures widgets by path and dereferences the buttons, so the
  // interface must be built first. Polling starts last because a poll draws too.
  _configure_styles();
  _build_ui();
  // The first drawing shows the initial state in full: its texts, and the
  // bar and the percentage hidden.
  draw();
  schedule_poll();
}

// Workers may outlive the window: they own a share of the message queue and a stop token, and hold
// no pointer to this object. Timers and commands do call back into it, so they are removed here
// before the members go.
VarnelApp::~VarnelApp() {
  // A scan still running stops at its next document; its messages go nowhere.
  stop_.request_stop();
  native_drop_.reset();
  // The binding sits on the main window, which is not destroyed here, so it has to be cleared by
  // hand.
  if (native_drop_bound_) tcl_.try_call({"bind", ".", "<Map>", ""});
  for (const Tcl::TimerId timer : timers_) tcl_.cancel(timer);
  tcl_.cancel(poll_timer_);
  // The widgets go before the commands their bindings call.
  tcl_.try_call({"destroy", widgets_.shell});
  // Bindings on the "all" tag belong to no single widget and survive the destruction of the shell.
  // They are cleared before the commands are deleted, so that no later wheel event calls a missing
  // command.
  for (const std::string_view event : {"<MouseWheel>", "<Button-4>", "<Button-5>"})
    tcl_.try_call({"bind", "all", event, ""});
  for (const auto& name : commands_) tcl_.delete_command(name);
  choose_button_.reset();
  start_button_.reset();
  report_button_.reset();
  rectification_button_.reset();
  inventory_button_.reset();
  progress_button_.reset();
}

// The company name is read live from its entry, while the other values come from state_ and may be
// ahead of what is drawn. An unknown name gives an empty string.
std::string VarnelApp::text_value(std::string_view name) const {
  if (name == "folder") return state_.folder_text();
  if (name == "company") return tcl_.call({widgets_.company_entry, "get"});
  if (name == "status") return state_.status;
  if (name == "progress_text") return state_.hint;
  if (name == "progress_percent") return state_.percent_text();
  if (name == "result_summary") return state_.summary;
  if (name == "comparison_summary") return state_.comparison;
  return {};
}

// The member pointer selects which path of the outputs to return; before a scan has delivered
// outputs there is none.
std::optional<fs::path> VarnelApp::output(fs::path ScanOutputs::*file) const {
  if (!state_.outputs) return std::nullopt;
  return (*state_.outputs).*file;
}

// Built as a Tcl list so that a family name containing blanks stays one element in front of the
// size.
std::string VarnelApp::font(int size, bool bold) const {
  const std::string_view family = platform::desktop_look().font;
  return bold ? tcl_.list({family, std::to_string(size), "bold"}) : tcl_.list({family, std::to_string(size)});
}

int VarnelApp::px(int length) const { return scaled(length, scale_); }

// At a scale of 1.5, {10, 4} becomes "15 6", which Tk reads as the padding above and below.
std::string VarnelApp::lengths(std::initializer_list<int> written) const {
  std::string text;
  for (const int length : written) text += (text.empty() ? "" : " ") + pixels(px(length));
  return text;
}

// Registers a Tcl command that ignores its script arguments and runs `action`. The name is
// recorded in commands_ so that the destructor can delete it; a command created some other way
// would not be covered by that cleanup.
std::string VarnelApp::command(std::string_view stem, std::function<void()> action) {
  std::string name = tcl_.create_command(stem, [action = std::move(action)](auto) {
    action();
    return Tcl::Outcome{};
  });
  commands_.push_back(name);
  return name;
}

// ------------------------------------------------------------------ choosing and starting

void VarnelApp::choose_folder() {
  // Without an answer from the dialog the current selection stays.
  if (const auto chosen = dialogs_->choose_folder(CHOOSE_TITLE)) set_selected_folder(*chosen);
}

// A refused path leaves the earlier selection in place, since the state changes only after the
// check.
void VarnelApp::set_selected_folder(const std::string& selected) {
  const fs::path path = platform::path_from_text(selected);
  if (selected.empty() || !is_existing_folder(path)) {
    dialogs_->show_warning(APP_TITLE, NOT_A_FOLDER);
    return;
  }
  change(FolderSelected{resolved(path)});
  draw();
}

// An empty argument is not reported as missing; it passes on to set_selected_folder and gets the
// same warning as a path that names a file.
void VarnelApp::select_initial_folder(const std::string& argument) {
  const fs::path path = platform::path_from_text(argument);
  if (!argument.empty() && !path_exists(path)) {
    dialogs_->show_warning(APP_TITLE, std::string(MISSING_FOLDER) + platform::path_text(resolved(path)));
    return;
  }
  set_selected_folder(argument);
}

void VarnelApp::start_scan() {
  // The folder is checked again because it may have been removed since it was selected.
  if (!state_.folder || !is_existing_folder(*state_.folder)) {
    dialogs_->show_error(APP_TITLE, INVALID_FOLDER);
    return;
  }
  if (!ensure_output_place()) return;
  // The running state is set and drawn before the worker exists, so its first message always meets
  // a state that has already started.
  change(ScanStarted{});
  draw();
  // Read here because the entry can only be queried through Tcl, which belongs to the interface
  // thread; the worker gets a plain string.
  const std::string company = text_value("company");
  // Stays empty unless the user chose a place, which tells the worker to put the output beside the
  // source.
  const fs::path output_parent = state_.output_parent.value_or(fs::path());
  // Detached: closing the window ends the program, and the scan with it.
  std::thread(&VarnelApp::_run_scan, messages_, *state_.folder, company, output_parent, stop_.get_token()).detach();
}

// Needs a selected folder, which start_scan has checked. If the default place refuses, the user is
// warned with BESIDE_REFUSED and asked for another; if that one refuses too, the warning switches
// to CHOSEN_REFUSED and the question repeats. An empty error code ends the loop.
bool VarnelApp::ensure_output_place() {
  fs::path parent = state_.output_parent.value_or(checkup::output_parent(*state_.folder));
  std::string_view refused_text = state_.output_parent ? CHOSEN_REFUSED : BESIDE_REFUSED;
  bool chose = false;
  // Asked again for as long as the chosen folder refuses too.
  for (std::error_code refused = checkup::folder_creation_refused(parent); refused;
       refused = checkup::folder_creation_refused(parent)) {
    dialogs_->show_warning(APP_TITLE, std::string(refused_text) + platform::path_text(parent) + "（" +
                                          refused.message() + "）\n" + std::string(CHOOSE_OUTPUT_PLACE));
    const auto chosen = dialogs_->choose_folder(OUTPUT_CHOOSE_TITLE);
    // Cancelling stores nothing, even after several attempts, and start_scan then returns without
    // starting.
    if (!chosen) return false;
    parent = resolved(platform::path_from_text(*chosen));
    refused_text = CHOSEN_REFUSED;
    chose = true;
  }
  // Recorded only when the user picked a folder, so an accepted default stays unset in the state.
  if (chose) change(OutputPlaceChosen{parent});
  return true;
}

// ------------------------------------------------------------------ window side

void VarnelApp::schedule_poll() {
  poll_timer_ = tcl_.after(POLL_MILLISECONDS, [this] { _process_messages(); });
}

// Idle work of this window, cancelled with it; ids of work already done are
// dropped here so that the list stays short.
void VarnelApp::when_idle(std::function<void()> action) {
  std::erase_if(timers_, [this](Tcl::TimerId id) { return !tcl_.pending(id); });
  timers_.push_back(tcl_.when_idle(std::move(action)));
}

// Does not draw; callers follow with draw. The listener is triggered by progress_settings and not
// by the progress value, so setting the bar again to the same value can still be reported. It runs
// after the new state is in place.
void VarnelApp::change(const WindowMessage& message) {
  const std::uint64_t settings = state_.progress_settings;
  state_ = apply(std::move(state_), message);
  if (progress_listener_ && state_.progress_settings != settings) progress_listener_(state_.progress);
}

void VarnelApp::draw() {
  const WindowState& now = state_;
  // Points into drawn_, so it holds the previous picture until the last statement replaces it.
  // With no earlier drawing every member counts as changed.
  const WindowState* was = drawn_ ? &*drawn_ : nullptr;
  const auto changed = [&](auto member) { return was == nullptr || was->*member != now.*member; };
  const auto show_text = [&](const std::string& label, const std::string& text) {
    tcl_.call({label, "configure", "-text", text});
  };
  if (changed(&WindowState::folder))
    tcl_.call({widgets_.path_label, "configure", "-text", now.folder_text(), "-foreground", now.folder ? TEXT : MUTED});
  if (changed(&WindowState::status)) show_text(widgets_.status_label, now.status);
  if (changed(&WindowState::hint)) show_text(widgets_.progress_hint_label, now.hint);
  if (changed(&WindowState::summary)) show_text(widgets_.summary_label, now.summary);
  const bool results_changed = changed(&WindowState::results_shown);
  // Old results are taken away before the progress controls and the window height change; new
  // results are packed only after both.
  if (results_changed && !now.results_shown) _set_results_visible(false);
  if (changed(&WindowState::progress_shown)) _set_progress_controls_visible(now.progress_shown);
  const bool started = now.running() && (was == nullptr || !was->running());
  if (started) _resize_window(COMPACT_HEIGHT);
  if (changed(&WindowState::progress)) _set_progress(now.progress);
  if (results_changed && now.results_shown) {
    _set_results_visible(true);
    // Waits for idle time so that the rest of this drawing, including the comparison text below,
    // is in place before the window grows.
    when_idle(([this] { _resize_window(RESULT_HEIGHT); }));
  }
  if (changed(&WindowState::package) || changed(&WindowState::package_progress)) {
    package_button_->set_text(now.package_button_text());
    // Stays enabled once the package is written, because a click then opens its folder.
    package_button_->set_enabled(now.package != PackageStage::WRITING);
  }
  if (changed(&WindowState::comparison)) {
    show_text(widgets_.comparison_label, now.comparison);
    show_comparison(!now.comparison.empty());
  }
  if (was == nullptr || was->running() != now.running()) _set_running(now.running());
  // Each new selection enables the start button afresh, which also returns
  // it to its normal look.
  if (changed(&WindowState::start_enabled) || changed(&WindowState::folder))
    start_button_->set_enabled(now.start_enabled);
  // Recorded last: if a Tcl call above throws, the old picture is kept and the next drawing tries
  // the same differences again.
  drawn_ = now;
}

void VarnelApp::_process_messages() {
  // Messages apply in arrival order; the widgets are drawn once they are all
  // applied, since a poll may find thousands of progress messages. The
  // listener still hears every one.
  try {
    for (const Message& message : messages_->take_all()) {
      // Completion and the two errors draw at once, and an error also holds back the rest of the
      // batch until its box is closed. The final branch assumes a ProgressMessage, so a new
      // alternative in Message needs its own branch here or std::get throws.
      if (const auto* complete = std::get_if<CompleteMessage>(&message))
        _show_complete(*complete);
      else if (const auto* error = std::get_if<ErrorMessage>(&message))
        _show_error(error->text);
      else if (const auto* walk = std::get_if<WalkProgressMessage>(&message))
        change(*walk);
      else if (const auto* written = std::get_if<PackageProgressMessage>(&message))
        change(*written);
      else if (const auto* package = std::get_if<PackageCompleteMessage>(&message))
        change(*package);
      else if (const auto* failed = std::get_if<PackageErrorMessage>(&message))
        _show_package_error(failed->text);
      else
        change(std::get<ProgressMessage>(message));
    }
    draw();
  } catch (...) {
    // Without this, one failing message would end polling for good, as nothing else arms the timer
    // again.
    schedule_poll();
    throw;
  }
  schedule_poll();
}

void VarnelApp::_show_complete(const CompleteMessage& complete) {
  change(complete);
  draw();
}

void VarnelApp::_show_package_error(const std::string& error) {
  // As with a scan error, the state is changed and drawn first, so the window behind the box
  // already reflects the failure.
  change(PackageErrorMessage{error});
  draw();
  dialogs_->show_error(APP_TITLE, std::string(PACKAGE_FAILURE_PREFIX) + error);
}

void VarnelApp::_show_error(const std::string& error) {
  change(ErrorMessage{error});
  // Drawn before the box, which waits in its own event loop.
  draw();
  dialogs_->show_error(APP_TITLE, std::string(FAILURE_PREFIX) + error);
}

void VarnelApp::_set_running(bool running) {
  choose_button_->set_enabled(!running);
  // "!disabled" clears the ttk state flag. The start button is absent here because draw sets it
  // from start_enabled.
  tcl_.call({widgets_.company_entry, "state", running ? "disabled" : "!disabled"});
}

void VarnelApp::_set_progress(int value) {
  tcl_.call({widgets_.progress, "configure", "-value", std::to_string(value)});
  tcl_.call({widgets_.progress_percent_label, "configure", "-text", std::to_string(value) + "%"});
}

bool VarnelApp::is_shown(const std::string& widget) const {
  // Tk reports an empty manager for a widget that is not packed; this says nothing about whether
  // it is scrolled into view.
  return !tcl_.call({"winfo", "manager", widget}).empty();
}

void VarnelApp::_set_progress_controls_visible(bool visible) {
  if (!visible) {
    // Forgetting a widget that was never packed does nothing, which lets the first drawing hide
    // controls unconditionally.
    tcl_.call({"pack", "forget", widgets_.progress, widgets_.progress_percent_label});
    return;
  }
  // The bar goes first because the percentage is packed after it, and Tk rejects -after with a
  // widget that is not packed.
  if (!is_shown(widgets_.progress))
    tcl_.call({"pack", widgets_.progress, "-fill", "x", "-pady", lengths({10, 4}), "-after", widgets_.status_label});
  if (!is_shown(widgets_.progress_percent_label))
    tcl_.call({"pack", widgets_.progress_percent_label, "-fill", "x", "-after", widgets_.progress});
}

void VarnelApp::_set_results_visible(bool visible) {
  if (!visible) {
    tcl_.call({"pack", "forget", widgets_.summary_label, widgets_.action_frame});
    return;
  }
  // The summary must be packed before the action frame, which uses it as its anchor.
  tcl_.call({"pack", widgets_.summary_label, "-fill", "x", "-pady", lengths({12, 8}), "-after",
             widgets_.progress_hint_label});
  tcl_.call({"pack", widgets_.action_frame, "-fill", "x", "-pady", lengths({12, 0}), "-after", widgets_.summary_label});
}

// Also returns the width to WINDOW_WIDTH, whatever the user had dragged it to, but leaves the
// position alone. RESULT_HEIGHT is 916, so at scale 1.0 a screen of 1080 gives 916 and one of 900
// gives 810.
void VarnelApp::_resize_window(int desired_height) {
  const int screen_height = to_int(tcl_.call({"winfo", "screenheight", "."}));
  tcl_.call({"wm", "geometry", ".",
             pixels(px(WINDOW_WIDTH)) + "x" + pixels(fitted_window_height(desired_height, screen_height, scale_))});
  // The new geometry takes effect only when Tk processes it, so the canvas height is not yet worth
  // measuring here.
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

// ------------------------------------------------------------------ scrolling

void VarnelApp::_on_page_configure() {
  // The bounding box of all canvas items becomes the scrollable area; without this update the view
  // could not reach the end of a page that has grown.
  const std::string box = tcl_.call({widgets_.page_canvas, "bbox", "all"});
  tcl_.call({widgets_.page_canvas, "configure", "-scrollregion", box});
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

void VarnelApp::_on_canvas_configure() { fit_page(); }

void VarnelApp::fit_page() {
  // A label that wrapped anew changes the page's requested height only once
  // the geometry managers between them have run, each when idle.
  tcl_.call({"update", "idletasks"});
  const int width = to_int(tcl_.call({"winfo", "width", widgets_.page_canvas}));
  const int height = to_int(tcl_.call({"winfo", "height", widgets_.page_canvas}));
  const int page_height = to_int(tcl_.call({"winfo", "reqheight", widgets_.page}));
  // A short page is stretched to fill the view, a long one keeps its full height and scrolls: with
  // a canvas of 700, a page of 640 becomes 700 and one of 820 stays 820.
  tcl_.call({widgets_.page_canvas, "itemconfigure", widgets_.page_window, "-width", pixels(width), "-height",
             pixels(std::max(height, page_height))});
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

void VarnelApp::_update_scrollbar_visibility() {
  const int page_height = to_int(tcl_.call({"winfo", "reqheight", widgets_.page}));
  const int canvas_height = to_int(tcl_.call({"winfo", "height", widgets_.page_canvas}));
  const bool needed = scrollbar_needed(page_height, canvas_height);
  const bool shown = is_shown(widgets_.scrollbar);
  // Packed before the canvas because the packer hands out space in order, and the bar must get its
  // strip at the right before the canvas takes the rest.
  if (needed && !shown)
    tcl_.call({"pack", widgets_.scrollbar, "-side", "right", "-fill", "y", "-before", widgets_.page_canvas});
  else if (!needed && shown)
    tcl_.call({"pack", "forget", widgets_.scrollbar});
}

void VarnelApp::_on_mousewheel(int delta) {
  const int units = wheel_scroll_units(delta);
  if (units == 0) return;
  tcl_.call({widgets_.page_canvas, "yview", "scroll", std::to_string(units), "units"});
}

// ------------------------------------------------------------------ opening the outputs

void VarnelApp::open_report() {
  const auto report = report_path();
  // Checked at the moment of the click, since the file may have been moved or deleted after the
  // scan; the click then does nothing.
  if (!report || !path_exists(*report)) return;
  platform::open_in_browser(resolved(*report));
}

void VarnelApp::open_rectification() {
  // Opened in the application the system assigns to the file, unlike the report and the progress
  // page, which go to the browser.
  if (const auto path = rectification_path(); path && path_exists(*path)) open_path(*path);
}

void VarnelApp::open_inventory() {
  if (const auto path = inventory_path(); path && path_exists(*path)) open_path(*path);
}

void VarnelApp::open_progress() {
  // May be absent even when the other outputs exist, because the progress page is itself optional.
  const auto path = progress_page_path();
  if (!path || !path_exists(*path)) return;
  platform::open_in_browser(resolved(*path));
}

// One button with three meanings: once written it opens the package folder, while writing it does
// nothing, and otherwise it starts the writing, provided a scan has left outputs.
void VarnelApp::package_clicked() {
  if (state_.package == PackageStage::WRITTEN) {
    if (state_.package_folder && path_exists(*state_.package_folder)) open_path(*state_.package_folder);
    return;
  }
  if (state_.package != PackageStage::NONE || !state_.outputs) return;
  // Leaving the NONE stage before the thread starts keeps a second click from launching another
  // writer into the same folder.
  change(PackageStarted{});
  draw();
  // The folder path is copied into the thread, so a later change of state_ does not affect the
  // writer. It shares the stop source with the scan, so closing the window signals both.
  std::thread(&VarnelApp::_write_package, messages_, state_.outputs->folder, stop_.get_token()).detach();
}

void VarnelApp::open_output() {
  if (const auto path = output_folder(); path && path_exists(*path)) open_path(*path);
}

}  // namespace varnel::gui
