// The parts of the native drop target that run everywhere; the drop itself
// is tested on a real window by tests/windows/drop_target_test.cpp.
#include "varnel/platform/file_drop_target.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace varnel::platform {
namespace {

TEST(FileDropTarget, WindowHandleFromToolkitText) {
  struct Case {
    std::string text;
    std::optional<std::uintptr_t> expected;
  };
  const Case cases[] = {
      {"0x1a2B0", 0x1a2B0},
      {"0X10", 0x10},
      {"ffff", 0xffff},  // some Tk versions print no prefix
      {"0x" + std::string(sizeof(std::uintptr_t) * 2, 'f'), UINTPTR_MAX},
      {"0x1" + std::string(sizeof(std::uintptr_t) * 2, '0'), std::nullopt},  // one digit too many
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"0x0", std::nullopt},  // no window
      {"0x12 ", std::nullopt},
      {"-0x12", std::nullopt},
      {"0x-12", std::nullopt},
      {"bad window path name \".\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(window_handle_from_text(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FileDropTarget, ConstructionFailsWhereUnsupported) {
  if (FileDropTarget::supported) GTEST_SKIP() << "this platform has the native drop target";
  try {
    FileDropTarget target(0x1234, [](const auto&) {});
    FAIL() << "constructed";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_supported);
  }
}

}  // namespace
}  // namespace varnel::platform
