// The desktop program: the window until it is closed.
#include <span>

#include "varnel/gui/varnel_app.hpp"

int main(int argc, char* argv[]) {
  varnel::gui::end_program(varnel::gui::main(std::span<char*>(argv, static_cast<std::size_t>(argc))));
}
