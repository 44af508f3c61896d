// The desktop program: the window until it is closed.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "varnel/gui/varnel_app.hpp"

int main(int argc, char* argv[]) {
  const int status = varnel::gui::main(std::span<char*>(argv, static_cast<std::size_t>(argc)));
  // A scan worker may still be inside a reader when the window closes;
  // ending without static destructors keeps it from crashing on the way out.
  std::fflush(nullptr);
  std::_Exit(status);
}
