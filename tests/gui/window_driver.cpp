// Drives the real program's window without a person:
//   window_driver close-during-scan FOLDER
//     starts a scan of FOLDER and closes the window 400 ms later, ending the
//     way the program ends; the exit status must be 0.
//   window_driver screenshots FOLDER OUT_DIR
//     saves window-initial.png, window-running.png and window-complete.png
//     (ImageMagick's import on the display).
//   window_driver screenshot-compared FOLDER OUT_DIR
//     scans FOLDER again (an earlier output of it lies beside it) and saves
//     window-compared.png: the comparison line and the fourth button.
//   window_driver responsiveness FOLDER
//     scans FOLDER and prints the longest stretch during which the window's
//     event loop could not run (a 10 ms timer measures it).
//   window_driver layout FOLDER OUT_DIR
//     scans FOLDER twice (the second compared with the first: the fullest
//     the window gets), then at the window's minimum size and at its own
//     size prints the display's scale, what is cut ("cut: none", or each
//     part given less room than it asks for) and "picture NAME WxH+X+Y",
//     and waits until OUT_DIR/NAME.taken exists: the caller takes the
//     picture (under Wine, from the X side; scripts/windows-test.sh).
// The window writes its outputs beside the folder it scans, so every mode
// scans a copy of FOLDER (hard links where the file system allows) in a
// temporary folder, under FOLDER's own name, and removes it afterwards;
// with --in-place first (for a folder that is itself a scratch copy, as in
// scripts/screenshots.sh) it scans FOLDER and leaves its outputs beside it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "gui/layout_check.hpp"
#include "varnel/gui/varnel_app.hpp"

using namespace varnel::gui;

namespace {

void capture(Tcl& tcl, const std::filesystem::path& file) {
  tcl.call({"update", "idletasks"});
  tcl.update();
  const std::string geometry = tcl.call({"winfo", "width", "."}) + "x" + tcl.call({"winfo", "height", "."}) + "+" +
                               tcl.call({"winfo", "rootx", "."}) + "+" + tcl.call({"winfo", "rooty", "."});
  const std::string command = "import -window root -crop " + geometry + " '" + file.string() + "'";
  if (std::system(command.c_str()) != 0) std::cerr << "capture failed: " << command << "\n";
}

constexpr const char* USAGE =
    "usage: window_driver [--in-place] MODE FOLDER [OUT_DIR]\n"
    "  close-during-scan FOLDER         starts a scan and closes the window 400 ms later (exit status 0 expected)\n"
    "  screenshots FOLDER OUT_DIR       saves window-initial.png, window-running.png, window-complete.png\n"
    "  screenshot-compared FOLDER OUT_DIR  scans again beside an earlier output, saves window-compared.png\n"
    "  responsiveness FOLDER            prints the longest stall of the window's event loop during a scan\n"
    "  layout FOLDER OUT_DIR            scans twice, then at the minimum and the own size prints what is cut\n"
    "                                   and waits for OUT_DIR/NAME.taken after each \"picture NAME\" line\n"
    "FOLDER is copied into a temporary folder first and nothing is written beside it;\n"
    "--in-place scans FOLDER itself and writes the outputs beside it.\n";

// A copy of `folder` under its own name in a fresh temporary folder.
class ScannedCopy {
 public:
  explicit ScannedCopy(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; work_.empty() && attempt < 100; ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("varnel-window-driver." + std::to_string(random()));
      if (fs::create_directory(candidate)) work_ = candidate;
    }
    if (work_.empty()) throw std::runtime_error("cannot create a temporary folder");
    copy_ = work_ / fs::weakly_canonical(folder).filename();
    std::error_code linked;
    fs::copy(folder, copy_, fs::copy_options::recursive | fs::copy_options::create_hard_links, linked);
    if (linked) {
      fs::remove_all(copy_);
      fs::copy(folder, copy_, fs::copy_options::recursive);
    }
  }
  ~ScannedCopy() {
    std::error_code ignored;  // a worker cut off at closing may still have files open
    std::filesystem::remove_all(work_, ignored);
  }
  ScannedCopy(const ScannedCopy&) = delete;
  ScannedCopy& operator=(const ScannedCopy&) = delete;
  std::string path() const { return copy_.string(); }

 private:
  std::filesystem::path work_, copy_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << USAGE;
    return 0;
  }
  char* const program_name = argv[0];
  const bool in_place = argc >= 2 && std::string(argv[1]) == "--in-place";
  if (in_place) {
    --argc;
    ++argv;
  }
  if (argc < 3 || !std::filesystem::is_directory(argv[2])) {
    std::cerr << USAGE;
    return 2;
  }
  const std::string mode = argv[1];
  if (mode != "close-during-scan" && mode != "screenshots" && mode != "screenshot-compared" &&
      mode != "responsiveness" && mode != "layout") {
    std::cerr << "unknown mode: " << mode << "\n" << USAGE;
    return 2;
  }
  auto copy = in_place ? nullptr : std::make_unique<ScannedCopy>(argv[2]);
  const std::string folder = copy ? copy->path() : std::string(argv[2]);
  char* program[] = {program_name, nullptr};
  // end_program never returns: the copy goes first.
  const auto end = [&copy](int status) {
    copy.reset();
    end_program(status);
  };

  if (mode == "close-during-scan") {
    end(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      app.set_selected_folder(folder);
      app.start_scan();
      tcl.after(400, [&tcl] { tcl.call({"destroy", "."}); });
    }));
  }
  if (mode == "screenshots" && argc >= 4) {
    const std::filesystem::path out = argv[3];
    end(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      tcl.after(1500, [&tcl, &app, &out, folder] {
        capture(tcl, out / "window-initial.png");
        tcl.call({app.widgets().company_entry, "insert", "end", "示例企业"});
        app.set_selected_folder(folder);
        app.start_scan();
        // Watches the shown percentage: one picture while the scan runs,
        // one a second after it has completed.
        const auto wait = std::make_shared<std::function<void()>>();
        const auto running_taken = std::make_shared<bool>(false);
        *wait = [&tcl, &app, &out, wait, running_taken] {
          if (app.running()) {
            const std::string percent = app.text_value("progress_percent");
            if (!*running_taken && percent != "0%") {
              *running_taken = true;
              capture(tcl, out / "window-running.png");
            }
            tcl.after(20, *wait);
            return;
          }
          tcl.after(1000, [&tcl, &out] {
            capture(tcl, out / "window-complete.png");
            tcl.call({"destroy", "."});
          });
        };
        tcl.after(20, *wait);
      });
    }));
  }
  if (mode == "screenshot-compared" && argc >= 4) {
    const std::filesystem::path out = argv[3];
    end(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      tcl.after(1500, [&tcl, &app, &out, folder] {
        tcl.call({app.widgets().company_entry, "insert", "end", "示例企业"});
        app.set_selected_folder(folder);
        app.start_scan();
        const auto wait = std::make_shared<std::function<void()>>();
        *wait = [&tcl, &app, &out, wait] {
          if (app.running()) {
            tcl.after(20, *wait);
            return;
          }
          tcl.after(1000, [&tcl, &out] {
            capture(tcl, out / "window-compared.png");
            tcl.call({"destroy", "."});
          });
        };
        tcl.after(20, *wait);
      });
    }));
  }
  if (mode == "layout" && argc >= 4) {
    const std::filesystem::path out = argv[3];
    end(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      tcl.after(1500, [&tcl, &app, &out, folder] {
        std::cout << "tk scaling " << tcl.call({"tk", "scaling"}) << ", layout scale " << app.scale() << std::endl;
        app.set_selected_folder(folder);
        const auto scans = std::make_shared<int>(0);
        const auto wait = std::make_shared<std::function<void()>>();
        *wait = [&tcl, &app, &out, wait, scans] {
          if (app.running()) {
            tcl.after(20, *wait);
            return;
          }
          if (++*scans < 3) {
            app.start_scan();
            tcl.after(20, *wait);
            return;
          }
          // The completed window resizes itself when idle first.
          for (int i = 0; i < 100; ++i) {
            tcl.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          const std::string own = tcl.call({"winfo", "width", "."}) + "x" + tcl.call({"winfo", "height", "."});
          const std::string minimum = tcl.call({"join", tcl.call({"wm", "minsize", "."}), "x"});
          int faults = 0;
          for (const auto& [name, size] : {std::pair{"minimum", minimum}, std::pair{"own", own}}) {
            tcl.call({"wm", "geometry", ".", size});
            // The window's own idle work settles the wrapping.
            for (int i = 0; i < 50; ++i) {
              tcl.update();
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const std::vector<std::string> cut = varnel::gui::testing::cut_parts(tcl, app);
            faults += static_cast<int>(cut.size());
            std::cout << name << " " << size << ": cut: " << (cut.empty() ? "none" : "") << std::endl;
            for (const std::string& part : cut) std::cout << "  " << part << std::endl;
            std::cout << "picture " << name << " " << tcl.call({"winfo", "width", "."}) << "x"
                      << tcl.call({"winfo", "height", "."}) << "+" << tcl.call({"winfo", "rootx", "."}) << "+"
                      << tcl.call({"winfo", "rooty", "."}) << std::endl;
            const auto taken = out / (std::string(name) + ".taken");
            for (int i = 0; i < 300 && !std::filesystem::exists(taken); ++i) {
              tcl.update();
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
          }
          std::cout << (faults == 0 ? "nothing cut" : "parts cut") << std::endl;
          tcl.call({"destroy", "."});
        };
        tcl.after(20, *wait);
      });
    }));
  }
  if (mode == "responsiveness") {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto longest = Clock::duration::zero();
    std::string longest_phase;
    const auto started = Clock::now();
    end(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      app.set_selected_folder(folder);
      // The first drawing of the window (fonts, layout) is not part of the scan.
      tcl.call({"update"});
      app.start_scan();
      const auto tick = std::make_shared<std::function<void()>>();
      *tick = [&, tick] {
        const auto now = Clock::now();
        if (now - last > longest) {
          longest = now - last;
          longest_phase = app.text_value("status") + " " + app.text_value("progress_percent");
        }
        last = now;
        if (app.running()) {
          tcl.after(10, *tick);
          return;
        }
        const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
        std::cout << "scan of " << folder << ": " << ms(Clock::now() - started) << " ms; longest gap of the event loop "
                  << ms(longest) << " ms (after: " << longest_phase << "); " << app.text_value("result_summary") << std::endl;
        tcl.call({"destroy", "."});
      };
      last = Clock::now();
      tcl.after(10, *tick);
    }));
  }
  std::cerr << USAGE;
  return 2;
}
