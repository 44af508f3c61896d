#include "varnel/platform/library_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

// On POSIX a file name is bytes and libraries open exactly those bytes: no
// repair of invalid UTF-8, no making absolute, no shortening.
TEST(LibraryNames, PosixHandsTheNativeNameOverUnchanged) {
  const std::vector<std::string> names{
      "book.xlsx",
      "../out/./book.xlsx",
      "/tmp/新建文件夹 😀/文档整改清单.xlsx",
      "/tmp/\xff\xfe latin-1 \xe9/book.xlsx",
      "/tmp/" + std::string(300, 'a') + "/book.xlsx",
      "",
  };
  for (const std::string& name : names) {
    EXPECT_EQ(narrow_file_name(fs::path(name), "unused", 15), name);
    EXPECT_EQ(utf8_file_name(fs::path(name)), name);
  }
}

}  // namespace
}  // namespace varnel::platform
