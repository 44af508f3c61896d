// The window's widgets: styles, the two cards, the brand bar.
#include <algorithm>
#include <functional>

#include "varnel/gui/varnel_app.hpp"
#include "varnel/gui/window_constants.hpp"
#include "varnel/gui/window_helpers.hpp"
#include "varnel/platform/desktop_look.hpp"

namespace varnel::gui {

using detail::pixels;
using detail::to_int;

namespace {

// Paddings and wrap lengths, written for 96 dots per inch.
constexpr int PAGE_PADDING = 42;
// Needs no allowance where the brand text is wrapped: label_frame_width reads the padding back
// from the widget, so changing it here is enough.
constexpr int BRAND_PADDING = 18;
constexpr int SUMMARY_PADDING = 14;
constexpr int PATH_PADDING = 4;
// An upper limit rather than a fixed width: wrap_at_width lowers the label's wrap length when the
// window leaves less room than this.
constexpr int PATH_WRAP_LENGTH = 610;
constexpr int HINT_WRAP_LENGTH = 760;

}  // namespace

// Picks a theme, then defines the named ttk styles that the build functions refer to. The theme
// has to come first, because ttk stores a configured style in the theme in use at that moment;
// switching afterwards would leave these settings behind.
void VarnelApp::_configure_styles() {
  // The desktop's own theme where the toolkit has it, else one that looks
  // alike everywhere.
  std::string_view theme = "clam";
  // An empty native theme name keeps "clam". A name that is given is looked up among the installed
  // themes first, since asking Tk to use an unknown theme raises a Tcl error.
  if (const std::string_view native = platform::desktop_look().native_theme; !native.empty()) {
    const auto themes = tcl_.split_list(tcl_.call({"ttk::style", "theme", "names"}));
    if (std::find(themes.begin(), themes.end(), native) != themes.end()) theme = native;
  }
  tcl_.call({"ttk::style", "theme", "use", theme});

  // Defines one style. An empty foreground marks a frame style: text colour and font are then left
  // out, and the size and bold arguments are ignored, which is why the two frame styles can pass 0
  // and false.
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
  // The light and dark edge colours equal the bar's colour, so a theme that draws bevels with them
  // shows a flat bar.
  tcl_.call({"ttk::style", "configure", "Health.Horizontal.TProgressbar", "-background", "#2563EB",
             "-troughcolor", "#E5ECF6", "-bordercolor", "#E5ECF6", "-lightcolor", "#2563EB", "-darkcolor",
             "#2563EB", "-thickness", pixels(px(20))});
}

// Builds the widget tree from the outside in: shell, canvas, then the page frame as an item inside
// the canvas, because a frame cannot scroll by itself. The two cards and the brand bar take their
// paths from widgets_.page, so that name must be set before they are built. The scrollbar is
// created here but not packed.
void VarnelApp::_build_ui() {
  widgets_.shell = ".shell";
  widgets_.page_canvas = widgets_.shell + ".canvas";
  widgets_.scrollbar = widgets_.shell + ".scrollbar";
  widgets_.page = widgets_.page_canvas + ".page";

  tcl_.call({"frame", widgets_.shell, "-background", PAGE_BACKGROUND, "-borderwidth", "0"});
  tcl_.call({"pack", widgets_.shell, "-fill", "both", "-expand", "1"});
  // The scroll command is built as a Tcl list, to which Tk appends the visible range's two
  // fractions. It may name the scrollbar before that exists, as the script runs only once the
  // canvas reports its view.
  tcl_.call({"canvas", widgets_.page_canvas, "-background", PAGE_BACKGROUND, "-highlightthickness", "0",
             "-borderwidth", "0", "-yscrollcommand", tcl_.list({widgets_.scrollbar, "set"})});
  tcl_.call({"ttk::scrollbar", widgets_.scrollbar, "-orient", "vertical", "-command",
             tcl_.list({widgets_.page_canvas, "yview"})});
  tcl_.call({"pack", widgets_.page_canvas, "-side", "left", "-fill", "both", "-expand", "1"});

  tcl_.call({"ttk::frame", widgets_.page, "-style", "Page.TFrame", "-padding", lengths({PAGE_PADDING, 12})});
  // Canvas items are addressed by the id that "create" returns, so it is kept. The "nw" anchor at
  // 0,0 puts the page's top left corner on the canvas origin.
  widgets_.page_window = tcl_.call({widgets_.page_canvas, "create", "window", "0", "0", "-window",
                                    widgets_.page, "-anchor", "nw"});
  // Two separate triggers: the page changes size when its content does, the canvas when the window
  // does.
  tcl_.call({"bind", widgets_.page, "<Configure>", command("page_configure", [this] { _on_page_configure(); })});
  tcl_.call({"bind", widgets_.page_canvas, "<Configure>",
             command("canvas_configure", [this] { _on_canvas_configure(); })});
  // Made with create_command because the handler needs the wheel's delta as an argument. A missing
  // or non-numeric delta counts as 0.
  const std::string wheel = tcl_.create_command("wheel", [this](std::span<const std::string> arguments) {
    _on_mousewheel(arguments.empty() ? 0 : to_int(arguments[0]));
    return Tcl::Outcome{};
  });
  commands_.push_back(wheel);
  // Bound on "all" because Tk sends the wheel event to the widget concerned, not to its parents: a
  // binding on the canvas alone would miss the labels and buttons lying on the page.
  tcl_.call({"bind", "all", "<MouseWheel>", wheel + " %D"});
  // X11 delivers the wheel as buttons 4 and 5.
  tcl_.call({"bind", "all", "<Button-4>", wheel + " 120"});
  // The X11 buttons carry no delta, so a fixed one stands in: 120, one notch in Windows' units,
  // positive for up and negative for down.
  tcl_.call({"bind", "all", "<Button-5>", wheel + " -120"});

  const std::string& page = widgets_.page;
  tcl_.call({"ttk::label", page + ".title", "-text", APP_TITLE, "-style", "Title.TLabel", "-anchor", "center"});
  tcl_.call({"pack", page + ".title", "-fill", "x"});
  tcl_.call({"ttk::label", page + ".subtitle", "-text", "快速了解企业现有资料能否用于建设知识库", "-style",
             "Subtitle.TLabel", "-anchor", "center"});
  tcl_.call({"pack", page + ".subtitle", "-fill", "x", "-pady", lengths({5, 14})});
  // The order of these calls is the order from top to bottom, as both cards are packed against the
  // top edge.
  build_input_card();
  build_progress_card();
  build_brand_bar();
}

// Lays the card out as one grid column, rows 0 to 7. The choose button must exist before the drop
// target is registered, and _build_ui must have created the shell, which the tkdnd variant
// registers.
void VarnelApp::build_input_card() {
  const std::string card = widgets_.page + ".input";
  widgets_.input_card = card;
  tcl_.call({"ttk::frame", card, "-style", "Card.TFrame", "-padding", lengths({24, 12})});
  tcl_.call({"pack", card, "-fill", "x"});
  // With the weight, column 0 takes the card's full width; without it the widgets stuck to "ew"
  // would stretch only as far as the widest of them.
  tcl_.call({"grid", "columnconfigure", card, "0", "-weight", "1"});

  tcl_.call({"ttk::label", card + ".folder_field", "-text", "需要体检的文件夹", "-style", "Field.TLabel",
             "-anchor", "w"});
  tcl_.call({"grid", card + ".folder_field", "-row", "0", "-column", "0", "-sticky", "w"});

  ContrastButtonOptions choose;
  // drag_enabled_ must be settled before this point: it selects this text and the hint below, and
  // decides whether a drop target is registered.
  choose.text = drag_enabled_ ? "选择资料文件夹\n或直接把文件夹拖到这里" : "选择资料文件夹";
  choose.command = [this] { choose_folder(); };
  // A label's -height counts lines of text, not pixels, so unlike the other sizes it does not go
  // through px.
  choose.label_options = {"-font", font(15, true), "-height", "3", "-highlightthickness", pixels(px(2))};
  choose_button_ = std::make_unique<ContrastButton>(tcl_, card + ".choose", std::move(choose));
  tcl_.call(
      {"grid", choose_button_->path(), "-row", "1", "-column", "0", "-sticky", "ew", "-pady", lengths({8, 6})});
  if (drag_enabled_) register_drop_target();

  const std::string box = card + ".path_box";
  // Both highlight colours are the same, so the border looks alike with and without keyboard
  // focus.
  tcl_.call({"frame", box, "-background", LIGHT_BLUE, "-highlightthickness", pixels(px(1)), "-highlightbackground",
             PATH_BOX_BORDER, "-highlightcolor", PATH_BOX_BORDER, "-borderwidth", "0"});
  tcl_.call({"grid", box, "-row", "2", "-column", "0", "-sticky", "ew"});
  tcl_.call({"label", box + ".caption", "-text", "当前选择", "-font", font(11, true), "-foreground", BLUE,
             "-background", LIGHT_BLUE, "-padx", pixels(px(12)), "-pady", pixels(px(7))});
  tcl_.call({"pack", box + ".caption", "-side", "left"});
  widgets_.path_label = box + ".path";
  // This wrap length holds until the label first gets a real width; from then on the binding made
  // by wrap_at_width adjusts it.
  tcl_.call({"label", widgets_.path_label, "-font", font(11),
             "-foreground", MUTED, "-background", LIGHT_BLUE, "-anchor", "w", "-justify", "left",
             "-wraplength", pixels(px(PATH_WRAP_LENGTH)), "-padx", pixels(px(PATH_PADDING)), "-pady", pixels(px(7))});
  tcl_.call({"pack", widgets_.path_label, "-side", "left", "-fill", "x", "-expand", "1"});
  wrap_at_width(widgets_.path_label, PATH_WRAP_LENGTH);

  tcl_.call({"ttk::label", card + ".folder_hint", "-text",
             drag_enabled_ ? "点击或拖入一个文件夹，工具会自动扫描全部子文件夹"
                           : "点击选择一个文件夹，工具会自动扫描全部子文件夹",
             "-style", "Hint.TLabel", "-anchor", "w"});
  tcl_.call(
      {"grid", card + ".folder_hint", "-row", "3", "-column", "0", "-sticky", "w", "-pady", lengths({4, 0})});
  tcl_.call({"ttk::label", card + ".company_field", "-text", "企业名称（选填）", "-style", "Field.TLabel",
             "-anchor", "w"});
  tcl_.call(
      {"grid", card + ".company_field", "-row", "4", "-column", "0", "-sticky", "w", "-pady", lengths({12, 0})});
  widgets_.company_entry = card + ".company";
  tcl_.call({"ttk::entry", widgets_.company_entry, "-font", font(12)});
  tcl_.call({"grid", widgets_.company_entry, "-row", "5", "-column", "0", "-sticky", "ew", "-pady", lengths({6, 3}),
             "-ipady", pixels(px(7))});
  tcl_.call({"ttk::label", card + ".company_hint", "-text", "不填写时，将使用文件夹名称", "-style",
             "Hint.TLabel", "-anchor", "w"});
  tcl_.call({"grid", card + ".company_hint", "-row", "6", "-column", "0", "-sticky", "w"});

  ContrastButtonOptions start;
  start.text = "开始体检";
  start.command = [this] { start_scan(); };
  // No folder is chosen yet. In the window state, selecting one is what turns start_enabled on.
  start.enabled = false;
  start.label_options = {"-font", font(12, true), "-padx", pixels(px(30)), "-pady", pixels(px(12)),
                         "-highlightthickness", pixels(px(2))};
  start_button_ = std::make_unique<ContrastButton>(tcl_, card + ".start", std::move(start));
  // Without -sticky the button keeps its natural width and sits in the middle of the column.
  tcl_.call({"grid", start_button_->path(), "-row", "7", "-column", "0", "-pady", lengths({16, 0})});
}

// Builds the status, bar, percentage and hint as visible widgets, and the summary, comparison line
// and action frame as hidden ones: those three are created here but not packed, so they take no
// space until another method packs them.
void VarnelApp::build_progress_card() {
  const std::string card = widgets_.page + ".progress_card";
  widgets_.progress_card = card;
  tcl_.call({"ttk::frame", card, "-style", "Card.TFrame", "-padding", lengths({24, 14})});
  tcl_.call({"pack", card, "-fill", "x", "-pady", lengths({16, 0})});

  widgets_.status_label = card + ".status";
  tcl_.call({"ttk::label", widgets_.status_label, "-style", "Status.TLabel", "-anchor", "center"});
  tcl_.call({"pack", widgets_.status_label, "-fill", "x"});
  widgets_.progress = card + ".bar";
  // The maximum of 100 matches WindowState, which clamps its progress to 0 to 100, so the value
  // can be passed on as it is.
  tcl_.call({"ttk::progressbar", widgets_.progress, "-orient", "horizontal", "-mode", "determinate",
             "-maximum", "100", "-value", "0", "-style", "Health.Horizontal.TProgressbar"});
  tcl_.call({"pack", widgets_.progress, "-fill", "x", "-pady", lengths({10, 4})});
  widgets_.progress_percent_label = card + ".percent";
  tcl_.call({"ttk::label", widgets_.progress_percent_label, "-style", "Progress.TLabel", "-anchor", "center"});
  tcl_.call({"pack", widgets_.progress_percent_label, "-fill", "x"});
  widgets_.progress_hint_label = card + ".hint";
  // Once the text wraps, -justify centres the lines against each other, while -anchor centres the
  // whole block in the label.
  tcl_.call({"ttk::label", widgets_.progress_hint_label, "-style", "Hint.TLabel", "-wraplength",
             pixels(px(HINT_WRAP_LENGTH)), "-anchor", "center", "-justify", "center"});
  tcl_.call({"pack", widgets_.progress_hint_label, "-fill", "x", "-pady", lengths({3, 0})});
  wrap_at_width(widgets_.progress_hint_label, HINT_WRAP_LENGTH);

  // Shown below the hint once a scan completes.
  widgets_.summary_label = card + ".summary";
  tcl_.call({"ttk::label", widgets_.summary_label, "-style", "Summary.TLabel", "-padding",
             lengths({SUMMARY_PADDING, 12}), "-anchor", "center", "-justify", "center"});
  wrap_at_width(widgets_.summary_label);
  widgets_.action_frame = card + ".actions";
  const std::string& actions = widgets_.action_frame;
  tcl_.call({"ttk::frame", actions, "-style", "Card.TFrame"});
  tcl_.call({"ttk::label", actions + ".heading", "-text", "体检结果：网页报告 1 份 · Excel 清单 2 份", "-style",
             "Status.TLabel", "-anchor", "center"});
  tcl_.call({"pack", actions + ".heading", "-fill", "x", "-pady", lengths({0, 10})});
  const std::string row = actions + ".buttons";
  tcl_.call({"ttk::frame", row, "-style", "Card.TFrame"});
  tcl_.call({"pack", row, "-fill", "x"});
  // Creates a result button inside the row without placing it; the grid calls do that later. The
  // name becomes the last part of the widget path, so it must be unique within the row.
  const auto result_button = [&](std::string_view name, std::string_view text, std::function<void()> action) {
    ContrastButtonOptions options;
    options.text = std::string(text);
    options.command = std::move(action);
    options.label_options = {"-font", font(11, true), "-padx", pixels(px(18)), "-pady", pixels(px(11)),
                             "-highlightthickness", pixels(px(2))};
    return std::make_unique<ContrastButton>(tcl_, row + "." + std::string(name), std::move(options));
  };
  report_button_ = result_button("report", "打开网页报告", [this] { open_report(); });
  rectification_button_ = result_button("rectification", "打开整改清单 Excel", [this] { open_rectification(); });
  inventory_button_ = result_button("inventory", "打开完整台账 Excel", [this] { open_inventory(); });
  // Gridded only after a scan that was compared with an earlier one.
  progress_button_ = result_button("progress", "打开整改进展", [this] { open_progress(); });
  // The same text that package_button_text gives for PackageStage::NONE, the stage in which no
  // package has been started.
  package_button_ = result_button("package", PACKAGE_BUTTON_WRITE, [this] { package_clicked(); });
  widgets_.comparison_label = card + ".comparison";
  tcl_.call({"ttk::label", widgets_.comparison_label, "-style", "Summary.TLabel", "-padding",
             lengths({SUMMARY_PADDING, 0, SUMMARY_PADDING, 12}), "-anchor", "center", "-justify", "center"});
  wrap_at_width(widgets_.comparison_label);
  int column = 0;
  for (const ContrastButton* button : {report_button_.get(), rectification_button_.get(), inventory_button_.get()}) {
    // Columns of one -uniform group with equal weights get equal widths, however long the buttons'
    // texts are.
    tcl_.call({"grid", "columnconfigure", row, std::to_string(column), "-weight", "1", "-uniform", "result"});
    // Only the middle button has side padding. That makes both gaps 10 (scaled) and keeps the
    // outer buttons flush with the card's edges.
    tcl_.call({"grid", button->path(), "-row", "0", "-column", std::to_string(column), "-sticky", "nsew", "-padx",
               column == 1 ? pixels(px(10)) : "0"});
    ++column;
  }
  // Four buttons in a narrow window wrap their texts rather than cut them,
  // and the row keeps one height.
  for (const ContrastButton* button : {report_button_.get(), rectification_button_.get(), inventory_button_.get(),
                                       progress_button_.get()})
    wrap_at_width(button->path());
  // After the others, on a row of its own across the card.
  tcl_.call({"grid", package_button_->path(), "-row", "1", "-column", "0", "-columnspan", "3", "-sticky", "ew",
             "-pady", lengths({10, 0})});
}

// The comparison line right under the summary (which then loses its space
// below) and the fourth button; hidden, the card is as without them.
void VarnelApp::show_comparison(bool shown) {
  const std::string row = widgets_.action_frame + ".buttons";
  if (shown) {
    // Besides changing the space, this packs the summary if it is not packed yet. The next call
    // relies on that, since -after fails for a widget that is not packed.
    tcl_.call({"pack", "configure", widgets_.summary_label, "-pady", lengths({12, 0})});
    tcl_.call({"pack", widgets_.comparison_label, "-fill", "x", "-pady", lengths({0, 8}), "-after",
               widgets_.summary_label});
    // Joining the "result" group makes the fourth column as wide as the other three, and the
    // package button must then span four columns to reach the right edge.
    tcl_.call({"grid", "columnconfigure", row, "3", "-weight", "1", "-uniform", "result"});
    tcl_.call({"grid", progress_button_->path(), "-row", "0", "-column", "3", "-sticky", "nsew", "-padx",
               lengths({10, 0})});
    tcl_.call({"grid", "configure", package_button_->path(), "-columnspan", "4"});
  } else {
    tcl_.call({"grid", "configure", package_button_->path(), "-columnspan", "3"});
    tcl_.call({"pack", "forget", widgets_.comparison_label});
    tcl_.call({"grid", "forget", progress_button_->path()});
    // Forgetting the button does not reset its column: with its weight and group left in place,
    // the empty column would still take a quarter of the row.
    tcl_.call({"grid", "columnconfigure", row, "3", "-weight", "0", "-uniform", ""});
  }
}

// Packed against the bottom, so spare height in a page taller than its content falls between the
// cards and the bar.
void VarnelApp::build_brand_bar() {
  const std::string bar = widgets_.page + ".brand";
  tcl_.call({"ttk::frame", bar, "-style", "Card.TFrame"});
  tcl_.call({"pack", bar, "-side", "bottom", "-fill", "x", "-pady", lengths({12, 0})});
  const std::string text = std::string(BRAND) + std::string(SEPARATOR) + std::string(POSITIONING) +
                           std::string(SEPARATOR) + "手机/微信 " + std::string(CONTACT) + std::string(SEPARATOR) +
                           "v" + std::string(VERSION);
  // Wraps rather than cuts: the contact number must stay readable whatever
  // the maker's settings, the platform's font widths and the window's width.
  tcl_.call({"ttk::label", bar + ".text", "-text", text, "-style", "Brand.TLabel", "-padding",
             lengths({BRAND_PADDING, 8})});
  tcl_.call({"pack", bar + ".text", "-fill", "x"});
  wrap_at_width(bar + ".text");
}

// The width a label takes beyond its text: its padding and whatever borders
// the theme draws around it, measured on an empty twin of it.
int VarnelApp::label_frame_width(const std::string& label) {
  // The twin has a fixed name, so it must be destroyed before the next measurement. It is never
  // packed: the requested width is available without showing it.
  const std::string twin = widgets_.shell + ".wrap_twin";
  // ttk labels hold their padding in one option, classic ones in several. Anything that is not a
  // TLabel is measured as a classic label and so must answer cget for -padx, -borderwidth and
  // -highlightthickness.
  if (tcl_.call({"winfo", "class", label}) == "TLabel")
    tcl_.call({"ttk::label", twin, "-style", tcl_.call({label, "cget", "-style"}), "-padding",
               tcl_.call({label, "cget", "-padding"})});
  else
    tcl_.call({"label", twin, "-padx", tcl_.call({label, "cget", "-padx"}), "-borderwidth",
               tcl_.call({label, "cget", "-borderwidth"}), "-highlightthickness",
               tcl_.call({label, "cget", "-highlightthickness"})});
  const int width = to_int(tcl_.call({"winfo", "reqwidth", twin}));
  tcl_.call({"destroy", twin});
  return width;
}

// Keeps a label's wrap length in step with its width. A longest of 0 or less means no upper limit;
// otherwise it is an unscaled length. The frame width is measured once, here, so padding or style
// must be set before the call. The lambda copies its values because it runs long after this
// function has returned.
void VarnelApp::wrap_at_width(const std::string& label, int longest) {
  const int frame = label_frame_width(label);
  const auto wrap = [this, label, frame, longest] {
    const int width = to_int(tcl_.call({"winfo", "width", label})) - frame;
    // Before the label has a size of its own it keeps what it has.
    if (width <= 1) return;
    // With a frame of 10, a longest of 610 and a scale of 1, a label 500 wide wraps at 490 and one
    // 900 wide at 610.
    const std::string length = pixels(longest > 0 ? std::min(width, px(longest)) : width);
    // Setting the wrap length can change the label's size and so trigger <Configure> again;
    // stopping at an equal value ends that cycle.
    if (tcl_.call({label, "cget", "-wraplength"}) == length) return;
    tcl_.call({label, "configure", "-wraplength", length});
    // A line more or less changes the page's height, which the canvas holds
    // to its item's height until told.
    when_idle([this] { fit_page(); });
  };
  // Without a leading "+" this replaces an earlier <Configure> script on the same label.
  tcl_.call({"bind", label, "<Configure>", command("wrap", wrap)});
}

}  // namespace varnel::gui
