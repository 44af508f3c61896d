// The desktop program: the window until it is closed.
#include <span>
#include <string>
#include <vector>

#include "varnel/gui/varnel_app.hpp"
#include "varnel/platform/process_setup.hpp"
#include "varnel/platform/program_arguments.hpp"
#include "varnel/platform/replace_file.hpp"

int main(int argc, char* argv[]) {
  varnel::platform::prepare_process();
  varnel::platform::remove_temporaries_on_interrupt();
  int status = 0;
  {
    varnel::platform::ProgramArguments program(argc, argv);
    // The window takes C strings, here the UTF-8 ones.
    std::vector<std::string> arguments = program.all();
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    status = varnel::gui::main(std::span<char*>(pointers));
  }
  // A scan still writing its outputs ends with the program: its temporary files go with it.
  varnel::platform::remove_temporaries_now();
  varnel::gui::end_program(status);
}
