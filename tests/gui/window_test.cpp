// The window as a user meets it, on a real Tk under a virtual display.
#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <map>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "gui/latin1_drop.hpp"
#include "gui/layout_check.hpp"
#include "support/test_support.hpp"
#include "varnel/gui/dialogs.hpp"
#include "varnel/gui/varnel_app.hpp"
#include "varnel/gui/window_constants.hpp"

namespace fs = std::filesystem;
using namespace varnel::gui;
using namespace std::chrono_literals;

namespace {

// One recorded dialog call. The kind is "chooser", "warning" or "error", and a chooser call leaves
// the message empty.
struct Shown {
  std::string kind, title, message;
};

class FakeDialogs final : public Dialogs {
 public:
  FakeDialogs(std::vector<Shown>& shown, std::optional<std::string>& chooser_answer,
              std::deque<std::string>& chooser_answers)
      : shown_(shown), chooser_answer_(chooser_answer), chooser_answers_(chooser_answers) {}
  // The queued answers first, one each, then the standing one.
  std::optional<std::string> choose_folder(std::string_view title) override {
    shown_.push_back({"chooser", std::string(title), ""});
    if (chooser_answers_.empty()) return chooser_answer_;
    std::string answer = chooser_answers_.front();
    chooser_answers_.pop_front();
    return answer;
  }
  void show_warning(std::string_view title, std::string_view message) override {
    shown_.push_back({"warning", std::string(title), std::string(message)});
  }
  void show_error(std::string_view title, std::string_view message) override {
    shown_.push_back({"error", std::string(title), std::string(message)});
  }

 private:
  std::vector<Shown>& shown_;
  std::optional<std::string>& chooser_answer_;
  std::deque<std::string>& chooser_answers_;
};

// A file that cannot be opened reads as empty text. The opener test relies on this while its log
// does not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in xdg-open first on PATH, until restored or gone, that appends
// to its log what `printf <printf_args>` writes for each call.
class StandInOpener {
 public:
  StandInOpener(varnel::testing::TempDir& temp, const std::string& printf_args)
      : log_(temp.path() / "opened.log"), saved_path_(std::getenv("PATH")) {
    const fs::path bin = temp.mkdir("bin");
    temp.write("bin/xdg-open", "#!/bin/sh\nprintf " + printf_args + " >> '" + log_.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
  }
  ~StandInOpener() { restore(); }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  void restore() { setenv("PATH", saved_path_.c_str(), 1); }
  const fs::path& log() const { return log_; }

 private:
  fs::path log_;
  std::string saved_path_;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
    tcl_ = Tcl::create_with_tk();
    tcl_->try_call({"package", "require", "tkdnd"});
    AppSeams seams;
    seams.dialogs = std::make_unique<FakeDialogs>(shown_, chooser_answer_, chooser_answers_);
    seams.progress_listener = [this](int value) { progress_.push_back(value); };
    app_ = std::make_unique<VarnelApp>(*tcl_, std::move(seams));
    settle();
  }
  void TearDown() override {
    app_.reset();
    tcl_.reset();
  }

  // Lets the window lay itself out and run its timers for a moment.
  void settle(std::chrono::milliseconds duration = 150ms) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // The loop body comes before the test of the time, so events are handled at least once even
    // for a duration of zero.
    do {
      tcl_->update();
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
  }

  // Pumps the event loop until the running scan has completed or failed.
  void finish_scan() {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (app_->running()) {
      // A fatal assertion leaves only this helper. The calling test goes on, so its own cleanup,
      // such as restoring permissions, still runs after a timeout.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "scan did not finish";
      tcl_->update();
      std::this_thread::sleep_for(5ms);
    }
    // The scan can stop running before the layout has caught up, so the window gets another moment
    // before tests look at its widgets.
    settle(50ms);
  }

  std::string call(std::initializer_list<std::string_view> words) { return tcl_->call(words); }
  // Tk names no geometry manager for a widget that is not placed in the layout. A widget therefore
  // counts as shown once it is packed or gridded, even if it is scrolled out of view.
  bool shown(const std::string& widget) { return !call({"winfo", "manager", widget}).empty(); }
  std::string option(const std::string& widget, std::string_view name) { return call({widget, "cget", name}); }
  // Throws if Tk answers with something that does not start with a number, which fails the test.
  int number(std::initializer_list<std::string_view> words) { return std::stoi(call(words)); }
  const VarnelApp::Widgets& widgets() { return app_->widgets(); }

  // A folder of three small documents that every reader accepts.
  fs::path three_documents() {
    // The files lie at two depths, one directly in the folder and two in subfolders, so a complete
    // scan has to descend to count 3.
    const fs::path folder = temp_.mkdir("资料");
    temp_.write("资料/制度/员工手册.md", "# 员工手册\n\n第一章 总则\n本手册适用于全体员工，规定考勤、休假与报销的办理流程。\n");
    temp_.write("资料/销售/客户问答.txt", "问：产品如何安装？\n答：按说明书第三章的步骤完成安装与调试。\n");
    temp_.write("资料/说明.txt", "这是一份关于仓库管理的说明，包括入库、出库和盘点的要求。\n");
    return folder;
  }

  // The window built again on a display of `pixels_per_point` (tk scaling).
  void rebuild_at(double pixels_per_point) {
    app_.reset();
    tcl_->call({"tk", "scaling", std::to_string(pixels_per_point)});
    AppSeams seams;
    seams.dialogs = std::make_unique<FakeDialogs>(shown_, chooser_answer_, chooser_answers_);
    app_ = std::make_unique<VarnelApp>(*tcl_, std::move(seams));
    settle();
  }

  // Two scans of a folder deep in long names, the second compared with the
  // first: the fullest the window gets (the path box, the summary, the
  // comparison line, four result buttons).
  void scan_twice() {
    const fs::path folder = temp_.mkdir("一个名称很长的上级文件夹，用来看路径框在窗口最窄时是否换行/第二层同样很长的文件夹名称/资料");
    temp_.write(folder / "说明.txt", "这是一份关于仓库管理的说明，包括入库、出库和盘点的要求。\n");
    app_->set_selected_folder(folder.string());
    app_->start_scan();
    finish_scan();
    temp_.write(folder / "说明（副本）.txt", "这是一份关于仓库管理的说明，包括入库、出库和盘点的要求。\n");
    app_->start_scan();
    finish_scan();
    ASSERT_TRUE(shown(app_->progress_button().path()));
  }

  // A picture of the window for people to look at, kept in
  // VARNEL_WINDOW_PICTURES when that is set (ImageMagick's import takes it).
  void picture(const std::string& name) {
    const char* folder = std::getenv("VARNEL_WINDOW_PICTURES");
    if (folder == nullptr) return;
    fs::create_directories(folder);
    call({"update"});
    const std::string geometry = call({"winfo", "width", "."}) + "x" + call({"winfo", "height", "."}) + "+" +
                                 call({"winfo", "rootx", "."}) + "+" + call({"winfo", "rooty", "."});
    const std::string command = "import -window root -crop " + geometry + " '" + (fs::path(folder) / name).string() +
                                "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::cerr << "no picture " << name << " (ImageMagick's import)\n";
  }

  varnel::testing::TempDir temp_;
  std::unique_ptr<Tcl> tcl_;
  std::unique_ptr<VarnelApp> app_;
  std::vector<Shown> shown_;
  std::optional<std::string> chooser_answer_;
  std::deque<std::string> chooser_answers_;
  std::vector<int> progress_;
};

TEST_F(Window, StartsInTheInitialState) {
  EXPECT_EQ(call({"wm", "title", "."}), "Varnel工具 v1.0.5");
  // The class names the window to docks (StartupWMClass of the desktop entry).
  EXPECT_EQ(call({"winfo", "class", "."}), "Varnel");
  EXPECT_EQ(app_->text_value("status"), "请选择需要体检的文件夹");
  EXPECT_EQ(app_->text_value("progress_text"), "所有资料仅在本机处理，不上传、不修改、不删除任何文件");
  EXPECT_EQ(app_->text_value("progress_percent"), "0%");
  EXPECT_EQ(app_->text_value("folder"), "尚未选择文件夹");
  EXPECT_EQ(option(widgets().path_label, "-foreground"), "#64748B");
  EXPECT_EQ(app_->text_value("result_summary"), "");
  EXPECT_TRUE(app_->choose_button().enabled());
  EXPECT_FALSE(app_->start_button().enabled());
  EXPECT_EQ(option(app_->start_button().path(), "-background"), "#64748B");
  for (const auto* widget : {&widgets().progress, &widgets().progress_percent_label, &widgets().summary_label,
                             &widgets().action_frame, &widgets().scrollbar})
    EXPECT_FALSE(shown(*widget)) << *widget;
  EXPECT_TRUE(shown(widgets().status_label));
  // The screen of the virtual display is 1024 high: 860 fits.
  EXPECT_EQ(number({"winfo", "height", "."}), fitted_window_height(COMPACT_HEIGHT, number({"winfo", "screenheight", "."})));
  const bool drop = app_->drag_enabled();
  EXPECT_EQ(option(app_->choose_button().path(), "-text"),
            drop ? "选择资料文件夹\n或直接把文件夹拖到这里" : "选择资料文件夹");
  const std::string brand = call({widgets().page + ".brand.text", "cget", "-text"});
  EXPECT_NE(brand.find("   \u00B7   手机/微信 "), std::string::npos) << brand;
  EXPECT_TRUE(brand.ends_with("   \u00B7   v1.0.5")) << brand;
}

// The page is measured first and the window is then sized around it. For a page of 1000 pixels the
// heights are 998, which shows no bar, 997, which shows it, and 1040, which must take it away
// again.
TEST_F(Window, ScrollBarAppearsOnlyWhenThePageOverflowsByMoreThanTwoPixels) {
  // Without a smaller minimum size, Tk would not let the window become as low as the steps ask
  // for.
  call({"wm", "minsize", ".", "1", "1"});
  const int page_height = number({"winfo", "reqheight", widgets().page});
  struct Step {
    int window_height;
    bool scrollbar;
  };
  for (const Step& step : {Step{page_height - 2, false}, Step{page_height - 3, true}, Step{page_height + 40, false}}) {
    call({"wm", "geometry", ".", "900x" + std::to_string(step.window_height)});
    settle();
    EXPECT_EQ(shown(widgets().scrollbar), step.scrollbar) << step.window_height << " for a page of " << page_height;
  }
}

TEST_F(Window, WheelScrollsThePageByItsSignOnly) {
  call({"wm", "minsize", ".", "1", "1"});
  call({"wm", "geometry", ".", "900x400"});
  settle();
  // The canvas answers yview with two fractions, the top and bottom of the visible part. The first
  // one is 0.0 when the page is at its start.
  const auto top = [&] { return std::stod(tcl_->split_list(call({widgets().page_canvas, "yview"})).at(0)); };
  ASSERT_EQ(top(), 0.0);
  app_->_on_mousewheel(-1);
  const double after_one = top();
  EXPECT_GT(after_one, 0.0);
  // A delta of zero has no direction, so the page must stay where it is.
  app_->_on_mousewheel(0);
  EXPECT_EQ(top(), after_one);
  app_->_on_mousewheel(-120);
  const double after_two = top();
  EXPECT_NEAR(after_two, 2 * after_one, 1e-9);  // the same distance for −1 and −120
  // Two steps down are undone by two steps up of very different size, which shows again that only
  // the sign counts.
  app_->_on_mousewheel(120);
  app_->_on_mousewheel(1);
  EXPECT_EQ(top(), 0.0);
}

TEST_F(Window, DisabledButtonSwallowsClicksAndKeysAndKeepsItsLook) {
  // Counts the events that reach the toplevel's own bindings.
  int passed_on = 0;
  // A Tk widget's events normally travel on to the bindings of its toplevel. A handler bound to
  // "." therefore sees each event that the button does not stop.
  const std::string counter = tcl_->create_command("passed_on", [&](auto) {
    ++passed_on;
    return Tcl::Outcome{};
  });
  ContrastButton& start = app_->start_button();
  call({"bind", ".", "<ButtonPress-1>", counter});
  call({"bind", ".", "<Key>", counter});
  settle();
  for (const std::string_view event : {"<ButtonPress-1>", "<KeyPress-Return>", "<KeyPress-space>"}) {
    // Tk redirects generated key events to the window with the focus, so the button must hold it
    // or the keys would test another widget.
    call({"focus", "-force", start.path()});
    call({"event", "generate", start.path(), event});
  }
  settle(50ms);
  EXPECT_EQ(passed_on, 0);
  EXPECT_TRUE(shown_.empty()) << "a disabled start ran its command";
  // Hovering must not give a disabled button the look of an enabled one.
  call({"event", "generate", start.path(), "<Enter>"});
  EXPECT_EQ(option(start.path(), "-background"), "#64748B");

  // Enabled, the click runs the command, and the event still stops there.
  call({"event", "generate", app_->choose_button().path(), "<ButtonPress-1>"});
  EXPECT_EQ(passed_on, 0);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, "chooser");
  EXPECT_EQ(shown_[0].title, "选择需要体检的文件夹");
}

TEST_F(Window, ButtonLooksFollowHoverAndDrag) {
  ContrastButton& choose = app_->choose_button();
  // The normal text depends on drag support, so it is read from the button and not written out
  // here.
  const std::string normal_text = option(choose.path(), "-text");
  call({"event", "generate", choose.path(), "<Enter>"});
  EXPECT_EQ(option(choose.path(), "-background"), "#0B66D6");
  EXPECT_EQ(option(choose.path(), "-highlightbackground"), "#0B66D6");
  call({"event", "generate", choose.path(), "<Leave>"});
  EXPECT_EQ(option(choose.path(), "-background"), "#102A43");

  // An empty drag text means that the button keeps its current text and only the colours change.
  choose.set_drag_active(true, "");
  EXPECT_EQ(option(choose.path(), "-text"), normal_text);
  EXPECT_EQ(option(choose.path(), "-background"), "#0B66D6");
  call({"event", "generate", choose.path(), "<Leave>"});  // a drag keeps its look
  EXPECT_EQ(option(choose.path(), "-background"), "#0B66D6");
  app_->handle_drag_enter();
  EXPECT_EQ(option(choose.path(), "-text"), "松开即可选择这个文件夹");
  // Leaving must undo both parts of the drag look, the text and the colour, although the pointer
  // events before it changed nothing.
  app_->handle_drag_leave();
  EXPECT_EQ(option(choose.path(), "-text"), normal_text);
  EXPECT_EQ(option(choose.path(), "-background"), "#102A43");
}

TEST_F(Window, ScansAFolderToCompletionAndOpensEachOutput) {
  const fs::path folder = three_documents();
  app_->set_selected_folder(folder.string());
  EXPECT_EQ(app_->text_value("status"), "已选择资料文件夹，可以开始体检");
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(folder).string());
  EXPECT_EQ(option(widgets().path_label, "-foreground"), "#172033");
  ASSERT_TRUE(app_->start_button().enabled());

  app_->start_scan();
  EXPECT_FALSE(app_->choose_button().enabled());
  EXPECT_FALSE(app_->start_button().enabled());
  EXPECT_EQ(call({widgets().company_entry, "instate", "disabled"}), "1");
  EXPECT_TRUE(shown(widgets().progress));
  finish_scan();

  EXPECT_EQ(progress_, (std::vector<int>{0, 5, 31, 58, 85, 85, 85, 96, 100}));
  EXPECT_EQ(app_->text_value("status"), "体检完成");
  EXPECT_EQ(app_->text_value("progress_text"), "报告和清单已保存在原资料文件夹的上一级目录。");
  EXPECT_TRUE(app_->text_value("result_summary").starts_with("共检查 3 份资料   \u00B7   可直接使用 "));
  EXPECT_FALSE(shown(widgets().progress));
  EXPECT_FALSE(shown(widgets().progress_percent_label));
  EXPECT_TRUE(shown(widgets().summary_label));
  EXPECT_TRUE(shown(widgets().action_frame));
  EXPECT_TRUE(app_->choose_button().enabled());
  EXPECT_TRUE(app_->start_button().enabled());
  EXPECT_EQ(call({widgets().company_entry, "instate", "disabled"}), "0");

  ASSERT_TRUE(app_->output_folder().has_value());
  const fs::path output = *app_->output_folder();
  EXPECT_EQ(output.parent_path(), fs::canonical(temp_.path()));
  EXPECT_TRUE(std::regex_match(output.filename().string(), std::regex("Varnel结果_资料_\\d{8}_\\d{6}")))
      << output;
  for (const auto& [path, name] : {std::pair{*app_->report_path(), "Varnel报告.html"},
                                   std::pair{*app_->rectification_path(), "文档整改清单.xlsx"},
                                   std::pair{*app_->inventory_path(), "完整文档台账.xlsx"}}) {
    EXPECT_EQ(path, output / name);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  }

  // A stand-in opener on PATH records what it was asked to open.
  StandInOpener opener(temp_, "'%s|%s\\n' \"$#\" \"$1\"");
  const fs::path& log = opener.log();
  const auto wait_for_lines = [&](std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto count = [&] {
      const std::string text = read_file(log);
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    while (count() < lines && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  };
  call({"event", "generate", app_->report_button().path(), "<ButtonPress-1>"});
  wait_for_lines(1);
  call({"event", "generate", app_->rectification_button().path(), "<ButtonPress-1>"});
  wait_for_lines(2);
  fs::remove(*app_->inventory_path());
  call({"event", "generate", app_->inventory_button().path(), "<ButtonPress-1>"});
  app_->open_output();
  wait_for_lines(3);
  std::this_thread::sleep_for(200ms);
  opener.restore();

  const std::string expected_uri_tail = "/Varnel%E7%BB%93%E6%9E%9C_%E8%B5%84%E6%96%99_";
  const std::string opened = read_file(log);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = opened.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(opened.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << opened;  // the deleted inventory opened nothing
  EXPECT_TRUE(lines[0].starts_with("1|file:///")) << lines[0];
  EXPECT_NE(lines[0].find(expected_uri_tail), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("/Varnel%E6%8A%A5%E5%91%8A.html")) << lines[0];
  EXPECT_EQ(lines[1], "1|" + (output / "文档整改清单.xlsx").string());
  EXPECT_EQ(lines[2], "1|" + output.string());
}

// The second check-up of a folder finds the first one's output beside it: one
// more line under the summary and a fourth button; the first is as before.
TEST_F(Window, SecondScanOfAFolderShowsTheProgressSinceTheFirst) {
  const fs::path folder = three_documents();
  app_->set_selected_folder(folder.string());
  app_->start_scan();
  finish_scan();
  EXPECT_FALSE(shown(widgets().comparison_label));
  EXPECT_FALSE(shown(app_->progress_button().path()));
  EXPECT_FALSE(app_->progress_page_path().has_value());
  // Packed as without the comparison feature: three buttons in a row, the
  // package button on the row below.
  EXPECT_NE(call({"pack", "info", widgets().summary_label}).find("-pady {12 8}"), std::string::npos);
  EXPECT_EQ(call({"llength", call({"grid", "slaves", widgets().action_frame + ".buttons"})}), "4");
  EXPECT_EQ(call({"grid", "size", widgets().action_frame + ".buttons"}), "3 2");
  EXPECT_TRUE(fs::is_regular_file(*app_->output_folder() / "体检结果.json"));

  // An exact copy is a document that cannot be used yet.
  temp_.write("资料/说明（副本）.txt", read_file(folder / "说明.txt"));
  app_->start_scan();
  finish_scan();
  ASSERT_TRUE(app_->progress_page_path().has_value());
  EXPECT_EQ(*app_->progress_page_path(), *app_->output_folder() / "整改进展.html");
  EXPECT_TRUE(fs::is_regular_file(*app_->progress_page_path()));
  EXPECT_TRUE(app_->text_value("comparison_summary").starts_with("与上次相比：暂不能使用 0 → 1 份，可直接使用 "))
      << app_->text_value("comparison_summary");
  EXPECT_TRUE(shown(widgets().comparison_label));
  EXPECT_NE(call({"grid", "info", app_->progress_button().path()}).find("-column 3"), std::string::npos);
  EXPECT_NE(call({"pack", "info", widgets().summary_label}).find("-pady {12 0}"), std::string::npos);
  EXPECT_EQ(option(app_->progress_button().path(), "-text"), "打开整改进展");

  // The next scan hides both until it has its own comparison.
  app_->start_scan();
  EXPECT_FALSE(shown(widgets().comparison_label));
  EXPECT_FALSE(shown(app_->progress_button().path()));
  EXPECT_EQ(app_->text_value("comparison_summary"), "");
  finish_scan();
  EXPECT_TRUE(app_->text_value("comparison_summary").starts_with("与上次相比：暂不能使用 1 → 1 份"));
}

TEST_F(Window, EmptyFolderShowsTheShortProgressAndZeroSummary) {
  const fs::path folder = temp_.mkdir("空文件夹");
  app_->set_selected_folder(folder.string());
  call({"wm", "minsize", ".", "1", "1"});
  app_->start_scan();
  finish_scan();
  // With no documents there are no steps between 5 and 85; the bar goes to 10, stays there and
  // then finishes. The summary must give 0% although there is nothing to divide by.
  EXPECT_EQ(progress_, (std::vector<int>{0, 10, 10, 10, 96, 100}));
  EXPECT_EQ(app_->text_value("result_summary"),
            "共检查 0 份资料   \u00B7   可直接使用 0%   \u00B7   需要处理 0 份   \u00B7   建议规划 0 个知识库");
  // A second scan of the same folder clears the outputs until it completes.
  const fs::path first_output = *app_->output_folder();
  app_->start_scan();
  EXPECT_FALSE(app_->report_path().has_value());
  EXPECT_FALSE(shown(widgets().summary_label));
  finish_scan();
  EXPECT_NE(*app_->output_folder(), first_output);
}

TEST_F(Window, FolderThatDisappearsBeforeStartIsRefused) {
  const fs::path folder = temp_.mkdir("gone");
  app_->set_selected_folder(folder.string());
  // The folder was valid when it was selected, so only a second check at the start can notice that
  // it is gone. It is empty, which lets a plain remove delete it.
  fs::remove(folder);
  app_->start_scan();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, "error");
  EXPECT_EQ(shown_[0].title, "Varnel工具");
  EXPECT_EQ(shown_[0].message, "请选择一个有效的资料文件夹。");
  EXPECT_FALSE(app_->running());
  EXPECT_FALSE(shown(widgets().progress));
}

// Root writes anywhere: for as long as it lives, the process runs as an
// ordinary user (every thread of it changes identity together).
class OrdinaryUser {
 public:
  OrdinaryUser() : as_root_(geteuid() == 0) {
    if (as_root_) {
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~OrdinaryUser() {
    if (as_root_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;
  // `change` as the one who owns the test's folders.
  template <typename Change>
  void as_owner(Change change) const {
    if (as_root_) {
      EXPECT_EQ(seteuid(0), 0);
    }
    change();
    if (as_root_) {
      EXPECT_EQ(seteuid(65534), 0);
    }
  }

 private:
  bool as_root_;
};

constexpr fs::perms READ_ONLY = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

// A folder whose parent takes no new folder: said at once, before any
// scan, and the outputs go where the user then chooses, also next time.
TEST_F(Window, UnwritableParentIsToldBeforeTheScanAndTheOutputsGoWhereTheUserChooses) {
  const fs::path parent = temp_.mkdir("locked");
  temp_.write("locked/资料/说明.txt", "仓库管理说明，包括入库与出库。\n");
  const fs::path chosen = temp_.mkdir("保存位置");
  const fs::path also_locked = temp_.mkdir("也只读");
  fs::permissions(temp_.path(), READ_ONLY | fs::perms::owner_write);
  fs::permissions(chosen, fs::perms::all);
  fs::permissions(parent, READ_ONLY);
  fs::permissions(also_locked, READ_ONLY);
  const std::string refused_beside = "报告和清单无法保存在原资料文件夹的上一级目录：" + fs::canonical(parent).string() +
                                     "（Permission denied）\n请选择保存报告和清单的文件夹，然后开始体检。";
  {
    const OrdinaryUser user;
    app_->set_selected_folder((parent / "资料").string());
    // Cancelled: nothing starts.
    app_->start_scan();
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].kind, "warning");
    EXPECT_EQ(shown_[0].title, "Varnel工具");
    EXPECT_EQ(shown_[0].message, refused_beside);
    EXPECT_EQ(shown_[1].kind, "chooser");
    EXPECT_EQ(shown_[1].title, "选择保存报告和清单的文件夹");
    EXPECT_FALSE(app_->running());
    EXPECT_FALSE(shown(widgets().progress));
    EXPECT_EQ(app_->text_value("status"), "已选择资料文件夹，可以开始体检");
    EXPECT_TRUE(app_->start_button().enabled());

    // A chosen folder that refuses too is said so, and the choice comes again.
    shown_.clear();
    chooser_answers_ = {also_locked.string(), chosen.string()};
    app_->start_scan();
    ASSERT_EQ(shown_.size(), 4u);
    EXPECT_EQ(shown_[0].message, refused_beside);
    EXPECT_EQ(shown_[2].kind, "warning");
    EXPECT_EQ(shown_[2].message, "报告和清单无法保存在所选的文件夹：" + fs::canonical(also_locked).string() +
                                     "（Permission denied）\n请选择保存报告和清单的文件夹，然后开始体检。");
    EXPECT_EQ(shown_[3].kind, "chooser");
    EXPECT_TRUE(app_->running());
    finish_scan();
  }
  EXPECT_EQ(app_->text_value("status"), "体检完成");
  EXPECT_EQ(app_->text_value("progress_text"), "报告和清单已保存在所选的文件夹：" + fs::canonical(chosen).string());
  ASSERT_TRUE(app_->output_folder().has_value());
  EXPECT_EQ(app_->output_folder()->parent_path(), fs::canonical(chosen));
  EXPECT_TRUE(std::regex_match(app_->output_folder()->filename().string(),
                               std::regex("Varnel结果_资料_\\d{8}_\\d{6}")));
  EXPECT_TRUE(fs::is_regular_file(*app_->report_path()));
  EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);

  // The next scan of the folder goes there without asking, and finds the
  // first one's result there to compare with.
  shown_.clear();
  temp_.write("locked/资料/说明（副本）.txt", "仓库管理说明，包括入库与出库。\n");
  {
    const OrdinaryUser user;
    app_->start_scan();
    finish_scan();
  }
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(app_->output_folder()->parent_path(), fs::canonical(chosen));
  EXPECT_TRUE(app_->text_value("comparison_summary").starts_with("与上次相比：暂不能使用 0 → 1 份"))
      << app_->text_value("comparison_summary");

  // Another folder is saved beside itself again.
  const fs::path other = three_documents();
  app_->set_selected_folder(other.string());
  app_->start_scan();
  finish_scan();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(app_->output_folder()->parent_path(), fs::canonical(temp_.path()));
  EXPECT_EQ(app_->text_value("progress_text"), "报告和清单已保存在原资料文件夹的上一级目录。");
  fs::permissions(parent, fs::perms::owner_all);
  fs::permissions(also_locked, fs::perms::owner_all);
}

// A parent that stops taking folders after the check fails the scan at its
// end with the system's message, as any failure to write does.
TEST_F(Window, AParentLockedDuringTheScanFailsItWithTheSystemsMessage) {
  const fs::path folder = three_documents();
  // Enough to read that the scan is still at it when the parent is locked.
  for (int i = 0; i < 200; ++i) temp_.write("资料/更多/说明" + std::to_string(i) + ".txt", "仓库管理说明，包括入库与出库。\n");
  app_->set_selected_folder(folder.string());
  fs::permissions(temp_.path(), fs::perms::all);
  {
    const OrdinaryUser user;
    app_->start_scan();
    ASSERT_TRUE(app_->running());
    user.as_owner([&] { fs::permissions(temp_.path(), READ_ONLY); });
    finish_scan();
  }
  fs::permissions(temp_.path(), fs::perms::owner_all);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 0);
  EXPECT_EQ(app_->text_value("status"), "体检未完成");
  EXPECT_EQ(app_->text_value("progress_percent"), "0%");
  EXPECT_EQ(app_->text_value("progress_text"), "请检查文件夹是否可以访问，然后重新尝试。");
  EXPECT_TRUE(shown(widgets().progress));
  EXPECT_FALSE(shown(widgets().summary_label));
  EXPECT_FALSE(shown(widgets().action_frame));
  EXPECT_FALSE(app_->report_path().has_value());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, "error");
  EXPECT_TRUE(shown_[0].message.starts_with("体检过程中遇到问题：\n")) << shown_[0].message;
  EXPECT_NE(shown_[0].message.find("Permission denied"), std::string::npos) << shown_[0].message;
  EXPECT_TRUE(app_->start_button().enabled());
}

TEST_F(Window, ACompanyNameTooLongForOneFolderNameStillCompletes) {
  const fs::path folder = three_documents();
  app_->set_selected_folder(folder.string());
  // 60 characters of four bytes each: with the prefix and the time stamp the
  // name passes the 255 bytes a folder name may have.
  std::string company;
  for (int i = 0; i < 60; ++i) company += "\U0001F3E2";
  call({widgets().company_entry, "insert", "0", company});
  app_->start_scan();
  finish_scan();
  EXPECT_EQ(app_->text_value("status"), "体检完成");
  EXPECT_TRUE(shown_.empty());
  ASSERT_TRUE(app_->output_folder().has_value());
  const std::string name = app_->output_folder()->filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.starts_with("Varnel结果_\U0001F3E2\U0001F3E2")) << name;
  EXPECT_TRUE(fs::is_regular_file(*app_->report_path()));
}

TEST_F(Window, DropsSelectTheFirstFolderAndRefuseFiles) {
  const fs::path first = temp_.mkdir("a b");
  temp_.mkdir("c");
  const fs::path file = temp_.write("note.txt", "x");
  const std::string base = temp_.path().string();

  // A drop arrives as a Tcl list. Building it through the interpreter quotes names that contain
  // spaces or other special characters.
  app_->handle_drop(tcl_->list({file.string()}));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, "warning");
  EXPECT_EQ(shown_[0].message, "请拖入或选择一个文件夹，而不是单个文件。");
  EXPECT_EQ(app_->text_value("folder"), "尚未选择文件夹");

  // Written by hand to show the quoting: the braces hold "a b" together as one element. Of the
  // three paths the first folder wins, and the missing last one raises no warning.
  app_->handle_drop("{" + base + "/a b} " + base + "/c {" + base + "/missing}");
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(first).string());
  EXPECT_FALSE(app_->choose_button().drag_active());

  // A Chinese name as tkdnd delivers it on X11: UTF-8 bytes as Latin-1 characters.
  const fs::path chinese = temp_.mkdir("子 目录");
  app_->handle_drop(tcl_->list({as_latin1_characters(chinese.string())}));
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(chinese).string());

  // During a scan a drop changes nothing.
  temp_.write("a b/说明.txt", "仓库管理说明。\n");
  app_->set_selected_folder(first.string());
  app_->start_scan();
  // The scan has started and the test has not pumped the event loop since, so the drag and the
  // drop meet a window that is still busy.
  app_->handle_drag_enter();
  EXPECT_FALSE(app_->choose_button().drag_active());
  app_->handle_drop(tcl_->list({chinese.string()}));
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(first).string());
  finish_scan();
  // The only dialog is still the warning about the single file at the beginning; the ignored drop
  // during the scan adds none.
  EXPECT_EQ(shown_.size(), 1u);
}

// The native drop (Windows) hands over real UTF-8 names: none takes the
// repair of tkdnd's X11 names, which would turn this one into "é".
TEST_F(Window, NativeDropsTakeTheirNamesAsTheyAre) {
  const fs::path latin = temp_.mkdir("Ã©");
  const fs::path other = temp_.mkdir("其他");
  app_->handle_dropped_paths({latin.string(), other.string()});
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(latin).string());
  app_->handle_dropped_paths({});
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(latin).string());
  EXPECT_TRUE(shown_.empty());
}

TEST_F(Window, ChooserSelectsAndCancelChangesNothing) {
  // The chooser answer is still unset, which is how the fake reports a cancel.
  call({"event", "generate", app_->choose_button().path(), "<ButtonPress-1>"});
  EXPECT_EQ(app_->text_value("folder"), "尚未选择文件夹");
  // The fake refers to this member, so the new answer takes effect without building the window
  // again.
  chooser_answer_ = temp_.mkdir("chosen").string();
  app_->choose_folder();
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(*chooser_answer_).string());
  EXPECT_TRUE(app_->start_button().enabled());
}

TEST_F(Window, ThousandsOfPiledUpProgressMessagesApplyInOrderInOnePoll) {
  for (int i = 0; i < 20000; ++i)
    VarnelApp::_progress_callback(*app_->messages(), "正在检查资料能否读取", i + 1, 20000);
  // Called directly and not through the timer, so one single call has to empty the queue.
  app_->_process_messages();
  ASSERT_EQ(progress_.size(), 20000u);
  // The first message gives 5 + 80/20000 = 5.004, shown as 5, and the last one gives 85. The
  // listener hears all 20000 values, and their sorted order shows that none overtook another.
  EXPECT_EQ(progress_.front(), 5);
  EXPECT_EQ(progress_.back(), 85);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(app_->text_value("progress_percent"), "85%");
  EXPECT_EQ(app_->text_value("status"), "正在检查资料能否读取");
  EXPECT_EQ(app_->text_value("progress_text"), "请保持窗口开启，个别文件无法读取不会中断整个体检。");
}

TEST_F(Window, FolderNamedOnTheCommandLineIsSelectedOrReportedForWhatItIs) {
  const fs::path folder = three_documents();
  const fs::path file = temp_.write("单个.txt", "x");
  const fs::path missing = temp_.path() / "没有这个文件夹";
  app_->select_initial_folder(missing.string());
  app_->select_initial_folder(file.string());
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].kind, "warning");
  EXPECT_EQ(shown_[0].title, "Varnel工具");
  EXPECT_EQ(shown_[0].message, "找不到待体检文件夹：" + missing.string());
  EXPECT_EQ(shown_[1].message, "请拖入或选择一个文件夹，而不是单个文件。");
  EXPECT_EQ(app_->text_value("status"), "请选择需要体检的文件夹");

  app_->select_initial_folder(folder.string());
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(app_->text_value("status"), "已选择资料文件夹，可以开始体检");
  EXPECT_EQ(app_->text_value("folder"), fs::canonical(folder).string());
}

// From the minimum size up nothing is cut: the path, the summary, the
// comparison and the brand line wrap at the window's width, the buttons keep
// their room. At the window's own width it looks as it always has; 1600
// wide, the summary and the brand line each take one line.
TEST_F(Window, NothingIsCutFromTheMinimumSizeUp) {
  scan_twice();
  settle(300ms);
  const std::string brand = widgets().page + ".brand.text";
  struct Size {
    std::string name;
    int width, height;
  };
  std::map<std::string, std::pair<int, int>> heights;  // the brand's and the summary's
  for (const Size& size : {Size{"minimum", 800, 660}, Size{"default", 900, 860}, Size{"wide", 1600, 860}}) {
    SCOPED_TRACE(size.name);
    call({"wm", "geometry", ".", std::to_string(size.width) + "x" + std::to_string(size.height)});
    settle(300ms);
    ASSERT_EQ(number({"winfo", "width", "."}), size.width);
    EXPECT_EQ(varnel::gui::testing::cut_parts(*tcl_, *app_), std::vector<std::string>{});
    heights[size.name] = {number({"winfo", "height", brand}), number({"winfo", "height", widgets().summary_label})};
    picture("window-" + size.name + ".png");
    if (shown(widgets().scrollbar)) {
      call({widgets().page_canvas, "yview", "moveto", "1"});
      picture("window-" + size.name + "-scrolled.png");
      call({widgets().page_canvas, "yview", "moveto", "0"});
    }
  }
  // Wrapped at the minimum, one line each when wide; the summary fits one
  // line at the window's own width already.
  EXPECT_GT(heights["minimum"].first, heights["wide"].first);
  EXPECT_GT(heights["minimum"].second, heights["wide"].second);
  EXPECT_EQ(heights["default"].second, heights["wide"].second);
  // Narrowed again, the lines wrap again.
  call({"wm", "geometry", ".", "800x660"});
  settle(300ms);
  EXPECT_EQ(number({"winfo", "height", brand}), heights["minimum"].first);
}

// On a denser display every length grows with the text: the window's size,
// its minimum, its paddings; and nothing is cut there either. At Xvfb's
// 100 dpi the layout is as written.
TEST_F(Window, LengthsFollowTheDisplaysDensity) {
  EXPECT_EQ(app_->scale(), 1.0);
  EXPECT_EQ(call({"wm", "minsize", "."}), "800 660");
  const int screen_height = number({"winfo", "screenheight", "."});
  struct Density {
    int dots_per_inch;
    double scale;
    std::string minimum_size, page_padding;
  };
  for (const Density& density : {Density{120, 1.25, "1000 825", "53 15"}, Density{144, 1.5, "1200 990", "63 18"}}) {
    SCOPED_TRACE(density.dots_per_inch);
    rebuild_at(density.dots_per_inch / 72.0);
    EXPECT_EQ(app_->scale(), density.scale);
    EXPECT_EQ(call({"wm", "minsize", "."}), density.minimum_size);
    EXPECT_EQ(number({"winfo", "width", "."}), static_cast<int>(900 * density.scale));
    EXPECT_EQ(number({"winfo", "height", "."}), fitted_window_height(COMPACT_HEIGHT, screen_height, density.scale));
    EXPECT_EQ(call({widgets().page, "cget", "-padding"}), density.page_padding);
    scan_twice();
    const std::string own_size = call({"winfo", "width", "."}) + "x" + call({"winfo", "height", "."});
    for (const bool minimum : {true, false}) {
      call({"wm", "geometry", ".", minimum ? call({"join", call({"wm", "minsize", "."}), "x"}) : own_size});
      settle(300ms);
      EXPECT_EQ(varnel::gui::testing::cut_parts(*tcl_, *app_), std::vector<std::string>{}) << minimum;
      picture("window-" + std::to_string(density.dots_per_inch) + "dpi" + (minimum ? "-minimum" : "") + ".png");
    }
  }
}

// Tk's own boxes, not the fakes: their buttons are Chinese whatever the
// locale the test runs in.
TEST(ToolkitDialogs, MessageBoxButtonsReadChinese) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
  const auto tcl = Tcl::create_with_tk();
  tcl->call({"wm", "withdraw", "."});
  // The box waits in its own event loop; a timer reads its button and closes it.
  tcl->call({"after", "200",
             "set ::button_text [.__tk__messagebox.ok cget -text]; .__tk__messagebox.ok invoke"});
  toolkit_dialogs(*tcl)->show_warning("Varnel工具", "请拖入或选择一个文件夹，而不是单个文件。");
  EXPECT_EQ(tcl->call({"set", "::button_text"}), "确定");
  EXPECT_EQ(tcl->call({"namespace", "eval", "::tk", "::msgcat::mc Cancel"}), "取消");
}

}  // namespace

namespace {

// After a scan, the card's package button writes the knowledge-base package
// in the background with its progress on the button, keeps the window
// responsive, and then opens the package folder.
TEST_F(Window, CompletionCardWritesTheKnowledgeBasePackageAndThenOpensIt) {
  const fs::path folder = three_documents();
  app_->set_selected_folder(folder.string());
  app_->start_scan();
  finish_scan();
  ContrastButton& button = app_->package_button();
  EXPECT_TRUE(shown(button.path()));
  EXPECT_EQ(option(button.path(), "-text"), "生成知识库入库包");
  ASSERT_TRUE(button.enabled());

  call({"event", "generate", button.path(), "<ButtonPress-1>"});
  EXPECT_FALSE(button.enabled());
  EXPECT_FALSE(app_->start_button().enabled());
  EXPECT_TRUE(option(button.path(), "-text").starts_with("正在生成知识库入库包 "));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!app_->package_folder()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "package not written";
    tcl_->update();  // the window keeps answering while the package is written
    std::this_thread::sleep_for(5ms);
  }
  settle(50ms);
  const fs::path package = *app_->package_folder();
  EXPECT_EQ(package, *app_->output_folder() / "知识库入库包");
  EXPECT_TRUE(fs::is_regular_file(package / "入库清单.csv"));
  EXPECT_TRUE(fs::is_regular_file(package / "分段.jsonl"));
  EXPECT_EQ(option(button.path(), "-text"), "打开知识库入库包");
  EXPECT_TRUE(button.enabled());
  EXPECT_TRUE(app_->start_button().enabled());
  EXPECT_TRUE(shown_.empty());

  StandInOpener opener(temp_, "'%s\\n' \"$1\"");
  const fs::path& log = opener.log();
  call({"event", "generate", button.path(), "<ButtonPress-1>"});
  const auto opened_by = std::chrono::steady_clock::now() + 10s;
  while (read_file(log).empty() && std::chrono::steady_clock::now() < opened_by) std::this_thread::sleep_for(10ms);
  opener.restore();
  EXPECT_EQ(read_file(log), package.string() + "\n");

  // A new scan takes the card back to a package not yet written.
  app_->start_scan();
  finish_scan();
  EXPECT_EQ(option(button.path(), "-text"), "生成知识库入库包");
  EXPECT_FALSE(app_->package_folder());
}

}  // namespace
