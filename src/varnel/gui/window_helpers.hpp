#pragma once
// Small helpers that the window's source files share; not for other units.
#include <filesystem>
#include <string>
#include <system_error>

#include "varnel/platform/paths.hpp"

namespace varnel::gui::detail {

inline bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

inline std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  return platform::resolved_path(path, error);
}

// A number from Tcl, 0 for anything that is not one.
inline int to_int(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// The same for a fraction.
inline double to_double(const std::string& text) {
  try {
    return std::stod(text);
  } catch (const std::exception&) {
    return 0;
  }
}

inline std::string pixels(int value) { return std::to_string(value); }

}  // namespace varnel::gui::detail
