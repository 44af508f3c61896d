#include "varnel/gui/varnel_app.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <thread>

#include "varnel/compare/comparison.hpp"
#include "varnel/exporters/export_scan_result.hpp"
#include "varnel/format/summary.hpp"
#include "varnel/gui/command_line.hpp"
#include "varnel/gui/drop_data.hpp"
#include "varnel/gui/output_folder.hpp"
#include "varnel/gui/window_constants.hpp"
#include "varnel/platform/desktop.hpp"
#include "varnel/platform/paths.hpp"
#include "varnel/results/result_file.hpp"
#include "varnel/scanner/scanner.hpp"

namespace fs = std::filesystem;

namespace varnel::gui {

namespace {

constexpr std::string_view CHOOSE_TITLE = "选择需要体检的文件夹";
constexpr std::string_view WRITING_PHASE = PHASE_WRITING;
constexpr std::string_view NOT_A_FOLDER = "请拖入或选择一个文件夹，而不是单个文件。";
constexpr std::string_view INVALID_FOLDER = "请选择一个有效的资料文件夹。";
constexpr std::string_view FAILURE_PREFIX = "体检过程中遇到问题：\n";
constexpr std::string_view DRAG_ACTIVE_TEXT = "松开即可选择这个文件夹";
constexpr int POLL_MILLISECONDS = 100;
// The brand bar's text width at the window's width: 900 less the page's and
// the label's padding, less a margin for the frames' borders.
constexpr int BRAND_WRAP_LENGTH = WINDOW_WIDTH - 2 * 42 - 2 * 18 - 20;
constexpr std::string_view DROP_COPY = "copy";
constexpr std::string_view DROP_REFUSE = "refuse_drop";

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  return platform::resolved_path(path, error);
}

int to_int(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string pixels(int value) { return std::to_string(value); }

}  // namespace

// ------------------------------------------------------------------ free parts

int fitted_window_height(int desired_height, int screen_height) {
  return std::max(MIN_WINDOW_HEIGHT, std::min(desired_height, screen_height - 90));
}

bool scrollbar_needed(int page_height, int canvas_height) { return page_height > canvas_height + 2; }

int wheel_scroll_units(int delta) {
  if (delta == 0) return 0;
  return delta > 0 ? -3 : 3;
}

fs::path application_asset_path(std::string_view filename) {
  const fs::path name = platform::path_from_text(std::string(filename));
  // An installed or bundled program keeps its resources beside its bin folder
  // (share/varnel) or, in a macOS bundle, in Contents/Resources.
  const fs::path executable = platform::executable_path();
  if (!executable.empty()) {
#ifdef __APPLE__
    const fs::path resources = executable.parent_path().parent_path() / "Resources";
#else
    const fs::path resources = executable.parent_path().parent_path() / "share" / "varnel";
#endif
    if (is_existing_folder(resources)) return resources / name;
  }
  const fs::path project_root = fs::path(VARNEL_SOURCE_ROOT);
#ifdef __APPLE__
  const fs::path platform_asset = project_root / "packaging" / "macos" / "assets" / name;
  if (path_exists(platform_asset)) return platform_asset;
#endif
  return project_root / "packaging" / "windows" / "assets" / name;
}

void open_path(const fs::path& path) { platform::open_with_default_application(resolved(path)); }

// ------------------------------------------------------------------ construction

VarnelApp::VarnelApp(Tcl& root, AppSeams seams)
    : tcl_(root),
      dialogs_(seams.dialogs ? std::move(seams.dialogs) : toolkit_dialogs(root)),
      progress_listener_(std::move(seams.progress_listener)) {
  // Windows takes drops natively; elsewhere tkdnd does when it could be loaded.
  drag_enabled_ = platform::FileDropTarget::supported || tcl_.try_call({"package", "present", "tkdnd"});

  tcl_.call({"wm", "title", ".", std::string(APP_TITLE) + " v" + std::string(VERSION)});
#ifdef _WIN32
  const fs::path icon = application_asset_path("app.ico");
  if (path_exists(icon)) tcl_.try_call({"wm", "iconbitmap", ".", "-default", platform::path_text(icon)});
#else
  // X11 docks show the program's own picture instead of a generic one.
  const fs::path picture = application_asset_path("app.png");
  if (path_exists(picture) &&
      tcl_.try_call({"image", "create", "photo", "varnel_icon", "-file", platform::path_text(picture)}))
    tcl_.try_call({"wm", "iconphoto", ".", "-default", "varnel_icon"});
#endif
  const int screen_height = to_int(tcl_.call({"winfo", "screenheight", "."}));
  tcl_.call({"wm", "geometry", ".",
             pixels(WINDOW_WIDTH) + "x" + pixels(fitted_window_height(COMPACT_HEIGHT, screen_height))});
  tcl_.call({"wm", "minsize", ".", pixels(MIN_WINDOW_WIDTH), pixels(MIN_WINDOW_HEIGHT)});
  tcl_.call({".", "configure", "-background", PAGE_BACKGROUND});

  _configure_styles();
  _build_ui();
  // The first drawing shows the initial state in full: its texts, and the
  // bar and the percentage hidden.
  draw();
  schedule_poll();
}

VarnelApp::~VarnelApp() {
  // A scan still running stops at its next document; its messages go nowhere.
  stop_.request_stop();
  native_drop_.reset();
  if (native_drop_bound_) tcl_.try_call({"bind", ".", "<Map>", ""});
  for (const Tcl::TimerId timer : timers_) tcl_.cancel(timer);
  tcl_.cancel(poll_timer_);
  // The widgets go before the commands their bindings call.
  tcl_.try_call({"destroy", widgets_.shell});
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

std::optional<fs::path> VarnelApp::output(fs::path ScanOutputs::*file) const {
  if (!state_.outputs) return std::nullopt;
  return (*state_.outputs).*file;
}

std::string VarnelApp::font(int size, bool bold) const {
  return bold ? tcl_.list({UI_FONT, std::to_string(size), "bold"}) : tcl_.list({UI_FONT, std::to_string(size)});
}

std::string VarnelApp::command(std::string_view stem, std::function<void()> action) {
  std::string name = tcl_.create_command(stem, [action = std::move(action)](auto) {
    action();
    return Tcl::Outcome{};
  });
  commands_.push_back(name);
  return name;
}

void VarnelApp::_configure_styles() {
  bool vista = false;
#ifdef _WIN32
  const auto themes = tcl_.split_list(tcl_.call({"ttk::style", "theme", "names"}));
  vista = std::find(themes.begin(), themes.end(), "vista") != themes.end();
#endif
  tcl_.call({"ttk::style", "theme", "use", vista ? "vista" : "clam"});

  const auto style = [&](std::string_view name, std::string_view background, std::string_view foreground,
                         int size, bool bold) {
    std::vector<std::string> words = {"ttk::style", "configure", std::string(name), "-background",
                                      std::string(background)};
    if (!foreground.empty()) {
      words.insert(words.end(), {"-foreground", std::string(foreground), "-font", font(size, bold)});
    }
    tcl_.call(words);
  };
  style("Page.TFrame", PAGE_BACKGROUND, "", 0, false);
  style("Card.TFrame", CARD_BACKGROUND, "", 0, false);
  style("Title.TLabel", PAGE_BACKGROUND, TEXT, 26, true);
  style("Subtitle.TLabel", PAGE_BACKGROUND, MUTED, 13, false);
  style("Brand.TLabel", BLUE, "#FFFFFF", 11, false);
  style("Field.TLabel", CARD_BACKGROUND, TEXT, 12, true);
  style("Hint.TLabel", CARD_BACKGROUND, MUTED, 11, false);
  style("Status.TLabel", CARD_BACKGROUND, TEXT, 13, true);
  style("Progress.TLabel", CARD_BACKGROUND, BLUE, 12, true);
  style("Summary.TLabel", LIGHT_BLUE, BLUE, 12, true);
  tcl_.call({"ttk::style", "configure", "Health.Horizontal.TProgressbar", "-background", "#2563EB",
             "-troughcolor", "#E5ECF6", "-bordercolor", "#E5ECF6", "-lightcolor", "#2563EB", "-darkcolor",
             "#2563EB", "-thickness", "20"});
}

void VarnelApp::_build_ui() {
  widgets_.shell = ".shell";
  widgets_.page_canvas = widgets_.shell + ".canvas";
  widgets_.scrollbar = widgets_.shell + ".scrollbar";
  widgets_.page = widgets_.page_canvas + ".page";

  tcl_.call({"frame", widgets_.shell, "-background", PAGE_BACKGROUND, "-borderwidth", "0"});
  tcl_.call({"pack", widgets_.shell, "-fill", "both", "-expand", "1"});
  tcl_.call({"canvas", widgets_.page_canvas, "-background", PAGE_BACKGROUND, "-highlightthickness", "0",
             "-borderwidth", "0", "-yscrollcommand", tcl_.list({widgets_.scrollbar, "set"})});
  tcl_.call({"ttk::scrollbar", widgets_.scrollbar, "-orient", "vertical", "-command",
             tcl_.list({widgets_.page_canvas, "yview"})});
  tcl_.call({"pack", widgets_.page_canvas, "-side", "left", "-fill", "both", "-expand", "1"});

  tcl_.call({"ttk::frame", widgets_.page, "-style", "Page.TFrame", "-padding", "42 12"});
  widgets_.page_window = tcl_.call({widgets_.page_canvas, "create", "window", "0", "0", "-window",
                                    widgets_.page, "-anchor", "nw"});
  tcl_.call({"bind", widgets_.page, "<Configure>", command("page_configure", [this] { _on_page_configure(); })});
  tcl_.call({"bind", widgets_.page_canvas, "<Configure>",
             command("canvas_configure", [this] { _on_canvas_configure(); })});
  const std::string wheel = tcl_.create_command("wheel", [this](std::span<const std::string> arguments) {
    _on_mousewheel(arguments.empty() ? 0 : to_int(arguments[0]));
    return Tcl::Outcome{};
  });
  commands_.push_back(wheel);
  tcl_.call({"bind", "all", "<MouseWheel>", wheel + " %D"});
  // X11 delivers the wheel as buttons 4 and 5.
  tcl_.call({"bind", "all", "<Button-4>", wheel + " 120"});
  tcl_.call({"bind", "all", "<Button-5>", wheel + " -120"});

  const std::string& page = widgets_.page;
  tcl_.call({"ttk::label", page + ".title", "-text", APP_TITLE, "-style", "Title.TLabel", "-anchor", "center"});
  tcl_.call({"pack", page + ".title", "-fill", "x"});
  tcl_.call({"ttk::label", page + ".subtitle", "-text", "快速了解企业现有资料能否用于建设知识库", "-style",
             "Subtitle.TLabel", "-anchor", "center"});
  tcl_.call({"pack", page + ".subtitle", "-fill", "x", "-pady", "5 14"});
  build_input_card();
  build_progress_card();
  build_brand_bar();
}

void VarnelApp::build_input_card() {
  const std::string card = widgets_.page + ".input";
  widgets_.input_card = card;
  tcl_.call({"ttk::frame", card, "-style", "Card.TFrame", "-padding", "24 12"});
  tcl_.call({"pack", card, "-fill", "x"});
  tcl_.call({"grid", "columnconfigure", card, "0", "-weight", "1"});

  tcl_.call({"ttk::label", card + ".folder_field", "-text", "需要体检的文件夹", "-style", "Field.TLabel",
             "-anchor", "w"});
  tcl_.call({"grid", card + ".folder_field", "-row", "0", "-column", "0", "-sticky", "w"});

  ContrastButtonOptions choose;
  choose.text = drag_enabled_ ? "选择资料文件夹\n或直接把文件夹拖到这里" : "选择资料文件夹";
  choose.command = [this] { choose_folder(); };
  choose.label_options = {"-font", font(15, true), "-height", "3"};
  choose_button_ = std::make_unique<ContrastButton>(tcl_, card + ".choose", std::move(choose));
  tcl_.call({"grid", choose_button_->path(), "-row", "1", "-column", "0", "-sticky", "ew", "-pady", "8 6"});
  if (drag_enabled_) register_drop_target();

  const std::string box = card + ".path_box";
  tcl_.call({"frame", box, "-background", LIGHT_BLUE, "-highlightthickness", "1", "-highlightbackground",
             PATH_BOX_BORDER, "-highlightcolor", PATH_BOX_BORDER, "-borderwidth", "0"});
  tcl_.call({"grid", box, "-row", "2", "-column", "0", "-sticky", "ew"});
  tcl_.call({"label", box + ".caption", "-text", "当前选择", "-font", font(11, true), "-foreground", BLUE,
             "-background", LIGHT_BLUE, "-padx", "12", "-pady", "7"});
  tcl_.call({"pack", box + ".caption", "-side", "left"});
  widgets_.path_label = box + ".path";
  tcl_.call({"label", widgets_.path_label, "-font", font(11),
             "-foreground", MUTED, "-background", LIGHT_BLUE, "-anchor", "w", "-justify", "left",
             "-wraplength", "610", "-padx", "4", "-pady", "7"});
  tcl_.call({"pack", widgets_.path_label, "-side", "left", "-fill", "x", "-expand", "1"});

  tcl_.call({"ttk::label", card + ".folder_hint", "-text",
             drag_enabled_ ? "点击或拖入一个文件夹，工具会自动扫描全部子文件夹"
                           : "点击选择一个文件夹，工具会自动扫描全部子文件夹",
             "-style", "Hint.TLabel", "-anchor", "w"});
  tcl_.call({"grid", card + ".folder_hint", "-row", "3", "-column", "0", "-sticky", "w", "-pady", "4 0"});
  tcl_.call({"ttk::label", card + ".company_field", "-text", "企业名称（选填）", "-style", "Field.TLabel",
             "-anchor", "w"});
  tcl_.call({"grid", card + ".company_field", "-row", "4", "-column", "0", "-sticky", "w", "-pady", "12 0"});
  widgets_.company_entry = card + ".company";
  tcl_.call({"ttk::entry", widgets_.company_entry, "-font", font(12)});
  tcl_.call({"grid", widgets_.company_entry, "-row", "5", "-column", "0", "-sticky", "ew", "-pady", "6 3",
             "-ipady", "7"});
  tcl_.call({"ttk::label", card + ".company_hint", "-text", "不填写时，将使用文件夹名称", "-style",
             "Hint.TLabel", "-anchor", "w"});
  tcl_.call({"grid", card + ".company_hint", "-row", "6", "-column", "0", "-sticky", "w"});

  ContrastButtonOptions start;
  start.text = "开始体检";
  start.command = [this] { start_scan(); };
  start.enabled = false;
  start.label_options = {"-font", font(12, true), "-padx", "30", "-pady", "12"};
  start_button_ = std::make_unique<ContrastButton>(tcl_, card + ".start", std::move(start));
  tcl_.call({"grid", start_button_->path(), "-row", "7", "-column", "0", "-pady", "16 0"});
}

void VarnelApp::build_progress_card() {
  const std::string card = widgets_.page + ".progress_card";
  widgets_.progress_card = card;
  tcl_.call({"ttk::frame", card, "-style", "Card.TFrame", "-padding", "24 14"});
  tcl_.call({"pack", card, "-fill", "x", "-pady", "16 0"});

  widgets_.status_label = card + ".status";
  tcl_.call({"ttk::label", widgets_.status_label, "-style", "Status.TLabel", "-anchor", "center"});
  tcl_.call({"pack", widgets_.status_label, "-fill", "x"});
  widgets_.progress = card + ".bar";
  tcl_.call({"ttk::progressbar", widgets_.progress, "-orient", "horizontal", "-mode", "determinate",
             "-maximum", "100", "-value", "0", "-style", "Health.Horizontal.TProgressbar"});
  tcl_.call({"pack", widgets_.progress, "-fill", "x", "-pady", "10 4"});
  widgets_.progress_percent_label = card + ".percent";
  tcl_.call({"ttk::label", widgets_.progress_percent_label, "-style", "Progress.TLabel", "-anchor", "center"});
  tcl_.call({"pack", widgets_.progress_percent_label, "-fill", "x"});
  widgets_.progress_hint_label = card + ".hint";
  tcl_.call({"ttk::label", widgets_.progress_hint_label, "-style", "Hint.TLabel", "-wraplength", "760", "-anchor",
             "center", "-justify", "center"});
  tcl_.call({"pack", widgets_.progress_hint_label, "-fill", "x", "-pady", "3 0"});

  // Shown below the hint once a scan completes.
  widgets_.summary_label = card + ".summary";
  tcl_.call({"ttk::label", widgets_.summary_label, "-style", "Summary.TLabel", "-padding", "14 12", "-anchor",
             "center", "-justify", "center"});
  widgets_.action_frame = card + ".actions";
  const std::string& actions = widgets_.action_frame;
  tcl_.call({"ttk::frame", actions, "-style", "Card.TFrame"});
  tcl_.call({"ttk::label", actions + ".heading", "-text", "体检结果：网页报告 1 份 · Excel 清单 2 份", "-style",
             "Status.TLabel", "-anchor", "center"});
  tcl_.call({"pack", actions + ".heading", "-fill", "x", "-pady", "0 10"});
  const std::string row = actions + ".buttons";
  tcl_.call({"ttk::frame", row, "-style", "Card.TFrame"});
  tcl_.call({"pack", row, "-fill", "x"});
  const auto result_button = [&](std::string_view name, std::string_view text, std::function<void()> action) {
    ContrastButtonOptions options;
    options.text = std::string(text);
    options.command = std::move(action);
    options.label_options = {"-font", font(11, true), "-padx", "18", "-pady", "11"};
    return std::make_unique<ContrastButton>(tcl_, row + "." + std::string(name), std::move(options));
  };
  report_button_ = result_button("report", "打开网页报告", [this] { open_report(); });
  rectification_button_ = result_button("rectification", "打开整改清单 Excel", [this] { open_rectification(); });
  inventory_button_ = result_button("inventory", "打开完整台账 Excel", [this] { open_inventory(); });
  // Gridded only after a scan that was compared with an earlier one.
  progress_button_ = result_button("progress", "打开整改进展", [this] { open_progress(); });
  widgets_.comparison_label = card + ".comparison";
  tcl_.call({"ttk::label", widgets_.comparison_label, "-style",
             "Summary.TLabel", "-padding", "14 0 14 12", "-anchor", "center", "-justify", "center"});
  int column = 0;
  for (const ContrastButton* button : {report_button_.get(), rectification_button_.get(), inventory_button_.get()}) {
    tcl_.call({"grid", "columnconfigure", row, std::to_string(column), "-weight", "1", "-uniform", "result"});
    tcl_.call({"grid", button->path(), "-row", "0", "-column", std::to_string(column), "-sticky", "ew", "-padx",
               column == 1 ? "10" : "0"});
    ++column;
  }
}

// The comparison line right under the summary (which then loses its space
// below) and the fourth button; hidden, the card is as without them.
void VarnelApp::show_comparison(bool shown) {
  const std::string row = widgets_.action_frame + ".buttons";
  if (shown) {
    tcl_.call({"pack", "configure", widgets_.summary_label, "-pady", "12 0"});
    tcl_.call({"pack", widgets_.comparison_label, "-fill", "x", "-pady", "0 8", "-after", widgets_.summary_label});
    tcl_.call({"grid", "columnconfigure", row, "3", "-weight", "1", "-uniform", "result"});
    tcl_.call({"grid", progress_button_->path(), "-row", "0", "-column", "3", "-sticky", "ew", "-padx", "10 0"});
  } else {
    tcl_.call({"pack", "forget", widgets_.comparison_label});
    tcl_.call({"grid", "forget", progress_button_->path()});
    tcl_.call({"grid", "columnconfigure", row, "3", "-weight", "0", "-uniform", ""});
  }
}

void VarnelApp::build_brand_bar() {
  const std::string bar = widgets_.page + ".brand";
  tcl_.call({"ttk::frame", bar, "-style", "Card.TFrame"});
  tcl_.call({"pack", bar, "-side", "bottom", "-fill", "x", "-pady", "12 0"});
  const std::string text = std::string(BRAND) + std::string(SEPARATOR) + std::string(POSITIONING) +
                           std::string(SEPARATOR) + "手机/微信 " + std::string(CONTACT) + std::string(SEPARATOR) +
                           "v" + std::string(VERSION);
  // Wraps rather than cuts: the contact number must stay readable whatever
  // the maker's settings and the platform's font widths.
  tcl_.call({"ttk::label", bar + ".text", "-text", text, "-style", "Brand.TLabel", "-padding", "18 8",
             "-wraplength", pixels(BRAND_WRAP_LENGTH)});
  tcl_.call({"pack", bar + ".text", "-fill", "x"});
}

// ------------------------------------------------------------------ drag and drop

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

// ------------------------------------------------------------------ choosing and starting

void VarnelApp::choose_folder() {
  if (const auto chosen = dialogs_->choose_folder(CHOOSE_TITLE)) set_selected_folder(*chosen);
}

void VarnelApp::set_selected_folder(const std::string& selected) {
  const fs::path path = platform::path_from_text(selected);
  if (selected.empty() || !is_existing_folder(path)) {
    dialogs_->show_warning(APP_TITLE, NOT_A_FOLDER);
    return;
  }
  change(FolderSelected{resolved(path)});
  draw();
}

void VarnelApp::select_initial_folder(const std::string& argument) {
  const fs::path path = platform::path_from_text(argument);
  if (!argument.empty() && !path_exists(path)) {
    dialogs_->show_warning(APP_TITLE, std::string(MISSING_FOLDER) + platform::path_text(resolved(path)));
    return;
  }
  set_selected_folder(argument);
}

void VarnelApp::start_scan() {
  if (!state_.folder || !is_existing_folder(*state_.folder)) {
    dialogs_->show_error(APP_TITLE, INVALID_FOLDER);
    return;
  }
  change(ScanStarted{});
  draw();
  const std::string company = text_value("company");
  // Detached: closing the window ends the program, and the scan with it.
  std::thread(&VarnelApp::_run_scan, messages_, *state_.folder, company, stop_.get_token()).detach();
}

// ------------------------------------------------------------------ worker

void VarnelApp::_run_scan(const std::shared_ptr<Messages>& messages, const fs::path& source,
                          const std::string& company_name, std::stop_token stop) {
  try {
    ScanOptions options;
    options.parse_content = true;
    options.progress_callback = [&messages](std::string_view phase, std::int64_t current, std::int64_t total) {
      _progress_callback(*messages, phase, current, total);
    };
    options.walk_progress = [&messages](std::int64_t found) { messages->post(WalkProgressMessage{found}); };
    options.stop = stop;
    auto result = std::make_shared<const ScanResult>(scan_folder(source, options));
    messages->post(ProgressMessage{std::string(WRITING_PHASE), WRITING_PERCENT});
    const std::optional<std::string> company =
        company_name.empty() ? std::nullopt : std::optional<std::string>(company_name);
    // Looked for before the new output folder exists, so it is never its own previous.
    const exporters::FollowUp follow_up =
        exporters::prepare_follow_up(*result, results::find_previous_result(result->root));
    const fs::path output = build_output_folder(source, company);
    const exporters::ExportedFiles files = exporters::export_scan_result(*result, output, company, &follow_up);
    // A million records take a second or more to free; the worker frees them
    // once the window has let go of its copy, so that the window's thread
    // never stalls on it.
    const std::shared_ptr<const ScanResult> kept = result;
    messages->post(CompleteMessage{std::move(result), output, files.report, files.rectification, files.inventory,
                                   files.progress_page,
                                   follow_up.comparison ? compare::comparison_line(*follow_up.comparison) : ""});
    while (kept.use_count() > 1 && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } catch (const std::exception& error) {
    messages->post(ErrorMessage{error.what()});
  } catch (...) {
    messages->post(ErrorMessage{"未知错误"});
  }
}

void VarnelApp::_progress_callback(Messages& messages, std::string_view phase, std::int64_t current,
                                   std::int64_t total) {
  messages.post(ProgressMessage{std::string(phase), progress_percent(current, total)});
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

void VarnelApp::change(const WindowMessage& message) {
  const std::uint64_t settings = state_.progress_settings;
  state_ = apply(std::move(state_), message);
  if (progress_listener_ && state_.progress_settings != settings) progress_listener_(state_.progress);
}

void VarnelApp::draw() {
  const WindowState& now = state_;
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
  if (results_changed && !now.results_shown) _set_results_visible(false);
  if (changed(&WindowState::progress_shown)) _set_progress_controls_visible(now.progress_shown);
  const bool started = now.running() && (was == nullptr || !was->running());
  if (started) _resize_window(COMPACT_HEIGHT);
  if (changed(&WindowState::progress)) _set_progress(now.progress);
  if (results_changed && now.results_shown) {
    _set_results_visible(true);
    when_idle(([this] { _resize_window(RESULT_HEIGHT); }));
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
  drawn_ = now;
}

void VarnelApp::_process_messages() {
  // Messages apply in arrival order; the widgets are drawn once they are all
  // applied, since a poll may find thousands of progress messages. The
  // listener still hears every one.
  try {
    for (const Message& message : messages_->take_all()) {
      if (const auto* complete = std::get_if<CompleteMessage>(&message))
        _show_complete(*complete);
      else if (const auto* error = std::get_if<ErrorMessage>(&message))
        _show_error(error->text);
      else if (const auto* walk = std::get_if<WalkProgressMessage>(&message))
        change(*walk);
      else
        change(std::get<ProgressMessage>(message));
    }
    draw();
  } catch (...) {
    schedule_poll();
    throw;
  }
  schedule_poll();
}

void VarnelApp::_show_complete(const CompleteMessage& complete) {
  change(complete);
  draw();
}

void VarnelApp::_show_error(const std::string& error) {
  change(ErrorMessage{error});
  // Drawn before the box, which waits in its own event loop.
  draw();
  dialogs_->show_error(APP_TITLE, std::string(FAILURE_PREFIX) + error);
}

void VarnelApp::_set_running(bool running) {
  choose_button_->set_enabled(!running);
  tcl_.call({widgets_.company_entry, "state", running ? "disabled" : "!disabled"});
}

void VarnelApp::_set_progress(int value) {
  tcl_.call({widgets_.progress, "configure", "-value", std::to_string(value)});
  tcl_.call({widgets_.progress_percent_label, "configure", "-text", std::to_string(value) + "%"});
}

bool VarnelApp::is_shown(const std::string& widget) const {
  return !tcl_.call({"winfo", "manager", widget}).empty();
}

void VarnelApp::_set_progress_controls_visible(bool visible) {
  if (!visible) {
    tcl_.call({"pack", "forget", widgets_.progress, widgets_.progress_percent_label});
    return;
  }
  if (!is_shown(widgets_.progress))
    tcl_.call({"pack", widgets_.progress, "-fill", "x", "-pady", "10 4", "-after", widgets_.status_label});
  if (!is_shown(widgets_.progress_percent_label))
    tcl_.call({"pack", widgets_.progress_percent_label, "-fill", "x", "-after", widgets_.progress});
}

void VarnelApp::_set_results_visible(bool visible) {
  if (!visible) {
    tcl_.call({"pack", "forget", widgets_.summary_label, widgets_.action_frame});
    return;
  }
  tcl_.call({"pack", widgets_.summary_label, "-fill", "x", "-pady", "12 8", "-after", widgets_.progress_hint_label});
  tcl_.call({"pack", widgets_.action_frame, "-fill", "x", "-pady", "12 0", "-after", widgets_.summary_label});
}

void VarnelApp::_resize_window(int desired_height) {
  const int screen_height = to_int(tcl_.call({"winfo", "screenheight", "."}));
  tcl_.call({"wm", "geometry", ".",
             pixels(WINDOW_WIDTH) + "x" + pixels(fitted_window_height(desired_height, screen_height))});
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

// ------------------------------------------------------------------ scrolling

void VarnelApp::_on_page_configure() {
  const std::string box = tcl_.call({widgets_.page_canvas, "bbox", "all"});
  tcl_.call({widgets_.page_canvas, "configure", "-scrollregion", box});
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

void VarnelApp::_on_canvas_configure() {
  const int width = to_int(tcl_.call({"winfo", "width", widgets_.page_canvas}));
  const int height = to_int(tcl_.call({"winfo", "height", widgets_.page_canvas}));
  const int page_height = to_int(tcl_.call({"winfo", "reqheight", widgets_.page}));
  tcl_.call({widgets_.page_canvas, "itemconfigure", widgets_.page_window, "-width", pixels(width), "-height",
             pixels(std::max(height, page_height))});
  when_idle(([this] { _update_scrollbar_visibility(); }));
}

void VarnelApp::_update_scrollbar_visibility() {
  const int page_height = to_int(tcl_.call({"winfo", "reqheight", widgets_.page}));
  const int canvas_height = to_int(tcl_.call({"winfo", "height", widgets_.page_canvas}));
  const bool needed = scrollbar_needed(page_height, canvas_height);
  const bool shown = is_shown(widgets_.scrollbar);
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
  if (!report || !path_exists(*report)) return;
  platform::open_with_default_application(platform::file_uri(resolved(*report)));
}

void VarnelApp::open_rectification() {
  if (const auto path = rectification_path(); path && path_exists(*path)) open_path(*path);
}

void VarnelApp::open_inventory() {
  if (const auto path = inventory_path(); path && path_exists(*path)) open_path(*path);
}

void VarnelApp::open_progress() {
  const auto path = progress_page_path();
  if (!path || !path_exists(*path)) return;
  platform::open_with_default_application(platform::file_uri(resolved(*path)));
}

void VarnelApp::open_output() {
  if (const auto path = output_folder(); path && path_exists(*path)) open_path(*path);
}

// ------------------------------------------------------------------ the program

namespace {

std::vector<std::string> given_arguments(std::span<char*> arguments) {
  std::vector<std::string> given;
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] != nullptr) given.emplace_back(arguments[i]);
  return given;
}

// Tk's own account of a missing display is English and names an
// environment variable; users are told what it means for them.
std::string window_failure(const std::string& toolkit_message) {
  if (toolkit_message.find("display") != std::string::npos)
    return "没有可用的图形显示。请在桌面环境中打开，或用 varnel-scan 在命令行体检。";
  return toolkit_message;
}

}  // namespace

int main(std::span<char*> arguments) {
  const std::vector<std::string> given = given_arguments(arguments);
  const WindowCommand command = parse_window_arguments(given);
  switch (command.action) {
    case WindowCommand::Action::SHOW_USAGE:
      std::cout << WINDOW_USAGE;
      return 0;
    case WindowCommand::Action::SHOW_VERSION:
      std::cout << "varnel " << VERSION << "\n";
      return 0;
    case WindowCommand::Action::USAGE_ERROR:
      std::cerr << "varnel: " << command.error << "\n" << WINDOW_USAGE;
      return 2;
    case WindowCommand::Action::OPEN_WINDOW:
      break;
  }
  return run(arguments, {}, {});
}

void end_program(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

int run(std::span<char*> arguments, AppSeams seams, const std::function<void(Tcl&, VarnelApp&)>& on_start) {
  std::unique_ptr<Tcl> tcl;
  try {
    tcl = Tcl::create_with_tk();
  } catch (const TclError& error) {
    std::cerr << "无法打开窗口：" << window_failure(error.what()) << "\n";
    return 1;
  }
  // Drop support when the extension is there; without it the window works
  // with choosing only.
  tcl->try_call({"package", "require", "tkdnd"});
  {
    VarnelApp app(*tcl, std::move(seams));
    const WindowCommand command = parse_window_arguments(given_arguments(arguments));
    if (command.folder) app.select_initial_folder(*command.folder);
    tcl->after(120, [&tcl] {
      tcl->try_call({"wm", "deiconify", "."});
      tcl->try_call({"raise", "."});
      tcl->try_call({"wm", "attributes", ".", "-topmost", "1"});
      tcl->try_call({"focus", "-force", "."});
      tcl->after(900, [&tcl] { tcl->try_call({"wm", "attributes", ".", "-topmost", "0"}); });
    });
    if (on_start) on_start(*tcl, app);
    Tk_MainLoop();
  }
  return 0;
}

}  // namespace varnel::gui
