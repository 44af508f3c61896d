// Drives the real program's window without a person:
//   window_driver close-during-scan FOLDER
//     starts a scan of FOLDER and closes the window 400 ms later, ending the
//     way the program ends; the exit status must be 0.
//   window_driver screenshots FOLDER OUT_DIR
//     saves window-initial.png, window-running.png and window-complete.png
//     (ImageMagick's import on the display).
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
  std::cerr << "unknown mode: " << mode << "\n";
  return 2;
}
