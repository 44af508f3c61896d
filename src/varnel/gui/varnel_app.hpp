#pragma once
// The one window of the program: choose or drop a folder, start the scan,
// follow its progress, open the three outputs. The window's state is one
// WindowState value that every event and worker message changes through
// `apply`; the widgets draw it, and Tcl/Tk calls back in.
// Threads: the interface thread only. The scan runs on a worker thread that
// talks to the window through `messages` alone.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varnel/gui/contrast_button.hpp"
#include "varnel/gui/dialogs.hpp"
#include "varnel/gui/message_queue.hpp"
#include "varnel/gui/tcl.hpp"
#include "varnel/gui/window_state.hpp"
#include "varnel/platform/file_drop_target.hpp"
#include "varnel/types/scan_result.hpp"

namespace varnel::gui {

// max(MIN_WINDOW_HEIGHT, min(desired_height, screen_height − 90)), the three
// lengths at the layout's `scale` (window_scale.hpp).
int fitted_window_height(int desired_height, int screen_height, double scale = 1.0);

// An asset file: inside the installed or bundled program's resources when it
// runs from a package, else under packaging/<platform>/assets of the source tree.
std::filesystem::path application_asset_path(std::string_view filename);

// Whether a page `page_height` pixels tall needs the scroll bar in a view
// `canvas_height` pixels tall (two pixels of slack).
bool scrollbar_needed(int page_height, int canvas_height);

// Scroll units for one wheel event: 3 up (−3) for a positive delta, 3 down
// for a negative one, none for 0.
int wheel_scroll_units(int delta);

// What the worker posts to the window.
using Message = std::variant<ProgressMessage, WalkProgressMessage, CompleteMessage, ErrorMessage,
                             PackageProgressMessage, PackageCompleteMessage, PackageErrorMessage>;
using Messages = MessageQueue<Message>;

// What tests and other hosts may replace.
struct AppSeams {
  std::unique_ptr<Dialogs> dialogs;  // toolkit boxes when absent
  // Told every value the progress bar is set to, in order.
  std::function<void(int)> progress_listener;
};

class VarnelApp {
 public:
  // Builds the whole window on the interpreter's main window ".".
  explicit VarnelApp(Tcl& root, AppSeams seams = {});
  ~VarnelApp();
  VarnelApp(const VarnelApp&) = delete;
  VarnelApp& operator=(const VarnelApp&) = delete;

  // ------------------------------------------------ operations of the controls
  void choose_folder();
  void set_selected_folder(const std::string& selected);
  // The folder named on the command line: as set_selected_folder, but a path
  // that does not exist is reported as missing rather than as a file.
  void select_initial_folder(const std::string& argument);
  // tkdnd's drop data: one list text of paths.
  void handle_drop(std::string_view data);
  // Dropped paths as UTF-8 names, whichever way they came: the first is
  // taken, as long as no scan runs.
  void handle_dropped_paths(const std::vector<std::string>& paths);
  void handle_drag_enter();
  void handle_drag_leave();
  void start_scan();
  void open_report();
  void open_rectification();
  void open_inventory();
  void open_progress();
  void open_output();
  // The completion card's package button: writes the knowledge-base package
  // of the completed scan in the background, and once written opens it.
  void package_clicked();

  // ------------------------------------------------ worker side (no window state)
  // `output_parent`: where the fresh output folder goes; empty for beside `source`.
  static void _run_scan(const std::shared_ptr<Messages>& messages, const std::filesystem::path& source,
                        const std::string& company_name, const std::filesystem::path& output_parent,
                        std::stop_token stop);
  static void _progress_callback(Messages& messages, std::string_view phase, std::int64_t current,
                                 std::int64_t total);
  // Writes the package into `output_folder` from the result file the scan left there.
  static void _write_package(const std::shared_ptr<Messages>& messages, const std::filesystem::path& output_folder,
                             std::stop_token stop);

  // ------------------------------------------------ window side
  void _process_messages();
  void _on_mousewheel(int delta);

  // ------------------------------------------------ what the window shows
  const WindowState& state() const { return state_; }
  // The six text values: "folder", "company" (the entry as typed), "status",
  // "progress_text", "progress_percent", "result_summary".
  std::string text_value(std::string_view name) const;
  bool drag_enabled() const { return drag_enabled_; }
  bool running() const { return state_.running(); }
  std::optional<std::filesystem::path> output_folder() const { return output(&ScanOutputs::folder); }
  std::optional<std::filesystem::path> report_path() const { return output(&ScanOutputs::report); }
  std::optional<std::filesystem::path> rectification_path() const { return output(&ScanOutputs::rectification); }
  std::optional<std::filesystem::path> inventory_path() const { return output(&ScanOutputs::inventory); }
  std::optional<std::filesystem::path> progress_page_path() const {
    return state_.outputs ? state_.outputs->progress_page : std::nullopt;
  }
  const std::shared_ptr<Messages>& messages() const { return messages_; }
  ContrastButton& choose_button() { return *choose_button_; }
  ContrastButton& start_button() { return *start_button_; }
  ContrastButton& report_button() { return *report_button_; }
  ContrastButton& rectification_button() { return *rectification_button_; }
  ContrastButton& inventory_button() { return *inventory_button_; }
  ContrastButton& progress_button() { return *progress_button_; }
  ContrastButton& package_button() { return *package_button_; }
  std::optional<std::filesystem::path> package_folder() const { return state_.package_folder; }

  // Widget paths, named as the window's parts.
  struct Widgets {
    std::string shell, page_canvas, scrollbar, page, input_card, path_label, company_entry, progress_card,
        status_label, progress, progress_percent_label, progress_hint_label, summary_label, action_frame,
        comparison_label;
    std::string page_window;  // the page's item id on the canvas
  };
  const Widgets& widgets() const { return widgets_; }
  // The factor of every length of the layout (window_scale.hpp).
  double scale() const { return scale_; }

 private:
  // The state after `message`; the progress listener hears each setting of the bar.
  void change(const WindowMessage& message);
  // Brings the widgets to the state, touching only what differs from the last drawing.
  void draw();
  void _show_complete(const CompleteMessage& complete);
  void _show_error(const std::string& error);
  void _show_package_error(const std::string& error);
  void _set_running(bool running);
  void _set_progress(int value);
  void _set_progress_controls_visible(bool visible);
  void _set_results_visible(bool visible);
  void _resize_window(int desired_height);
  // Whether the outputs have a place that takes a new folder: beside the
  // folder, or where the user chose, now or earlier for this folder. False
  // when the user cancels the choice.
  bool ensure_output_place();
  void _on_page_configure();
  void _on_canvas_configure();
  // The page item as wide as the canvas and as tall as the larger of the
  // canvas and the page's requested height.
  void fit_page();
  // Wraps `label`'s text at the label's own width, and at most at `longest`
  // (a written length) when that is not 0, and again whenever the label's
  // size changes.
  void wrap_at_width(const std::string& label, int longest = 0);
  int label_frame_width(const std::string& label);
  void _update_scrollbar_visibility();
  std::optional<std::filesystem::path> output(std::filesystem::path ScanOutputs::*file) const;

  void _configure_styles();
  void _build_ui();
  void build_input_card();
  void build_progress_card();
  void build_brand_bar();
  void show_comparison(bool shown);
  void register_drop_target();
  void register_tkdnd_drop_target();
  void register_native_drop_target();
  void attach_native_drop_target();
  std::string drop_position(int x, int y);
  void schedule_poll();
  void when_idle(std::function<void()> action);
  bool is_shown(const std::string& widget) const;
  std::string font(int size, bool bold = false) const;
  // A written length at the display's scale, and a list of them as Tk takes
  // paddings ("42 12").
  int px(int length) const;
  std::string lengths(std::initializer_list<int> written) const;
  std::string command(std::string_view stem, std::function<void()> action);

  Tcl& tcl_;
  double scale_ = 1.0;
  std::unique_ptr<Dialogs> dialogs_;
  std::function<void(int)> progress_listener_;
  bool drag_enabled_ = false;
  WindowState state_;
  std::optional<WindowState> drawn_;  // what the widgets show; none before the first drawing
  std::shared_ptr<Messages> messages_ = std::make_shared<Messages>();
  std::stop_source stop_;
  Widgets widgets_;
  std::unique_ptr<ContrastButton> choose_button_, start_button_, report_button_, rectification_button_,
      inventory_button_, progress_button_, package_button_;
  std::vector<std::string> commands_;
  std::vector<Tcl::TimerId> timers_;
  Tcl::TimerId poll_timer_ = 0;
  std::string drop_answer_ = "refuse_drop";
  // The frame window's own drop target, where the platform has one.
  std::unique_ptr<platform::FileDropTarget> native_drop_;
  bool native_drop_bound_ = false;  // "." has the <Map> binding that attaches it
};

// The program: the window until it is closed. `arguments` may name one folder
// to pre-select (a file manager's "open with"); --help and --version are
// answered on the terminal without a window. Returns the exit status.
int main(std::span<char*> arguments);
// The same, with `on_start` run once the window is built (tests drive the
// window through it).
int run(std::span<char*> arguments, AppSeams seams, const std::function<void(Tcl&, VarnelApp&)>& on_start);
// Ends the process with `status` once the window loop is over: streams are
// flushed, static destructors skipped. A scan worker may still be inside a
// reader whose library tears down its globals on a normal exit.
[[noreturn]] void end_program(int status);

}  // namespace varnel::gui
