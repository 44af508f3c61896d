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
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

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

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::cerr << "usage: window_driver close-during-scan FOLDER | screenshots FOLDER OUT_DIR\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  char* program[] = {argv[0], nullptr};

  if (mode == "close-during-scan") {
    end_program(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      app.set_selected_folder(folder);
      app.start_scan();
      tcl.after(400, [&tcl] { tcl.call({"destroy", "."}); });
    }));
  }
  if (mode == "screenshots" && argc >= 4) {
    const std::filesystem::path out = argv[3];
    end_program(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      tcl.after(1500, [&tcl, &app, &out, folder] {
        capture(tcl, out / "window-initial.png");
        app.set_text_value("company", "示例企业");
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
    end_program(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
      tcl.after(1500, [&tcl, &app, &out, folder] {
        app.set_text_value("company", "示例企业");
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
  if (mode == "responsiveness") {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto longest = Clock::duration::zero();
    std::string longest_phase;
    const auto started = Clock::now();
    end_program(run(std::span<char*>(program, 1), {}, [&](Tcl& tcl, VarnelApp& app) {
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
  std::cerr << "unknown mode: " << mode << "\n";
  return 2;
}
