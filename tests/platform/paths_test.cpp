#include "varnel/platform/paths.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

TEST(FolderForm, OneTrailingSeparatorGoesExceptARootsOwn) {
  struct Case {
    fs::path given, expected;
  };
  for (const Case& c : {Case{"/data/docs/", "/data/docs"}, Case{"/data/docs", "/data/docs"}, Case{"/", "/"},
                        Case{"docs/", "docs"}, Case{"", ""}})
    EXPECT_EQ(varnel::platform::without_trailing_separator(c.given), c.expected) << c.given;
}

TEST(FolderForm, CanonicalFolderResolvesLinksButTakesATildeLiterally) {
  varnel::testing::TempDir temp;
  const fs::path real = temp.mkdir("real");
  fs::create_directory_symlink(real, temp.path() / "link");
  std::error_code error;
  EXPECT_EQ(varnel::platform::canonical_folder(temp.path() / "link" / "", error), fs::canonical(real));
  EXPECT_FALSE(error);
  // A stored folder is compared as it was written, never as the reader's home.
  EXPECT_EQ(varnel::platform::canonical_folder("~/x", error), fs::current_path() / "~" / "x");
}

}  // namespace
