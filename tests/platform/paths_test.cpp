/*
 * Checks how folder paths are brought to one comparable form and how file paths become text,
 * including names whose bytes are not valid UTF-8.
 */
#include "varnel/platform/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

TEST(FolderForm, OneTrailingSeparatorGoesExceptARootsOwn) {
  struct Case {
    fs::path given, expected;
  };
  // Path equality tells "docs/" from "docs", so a separator left behind fails the check.
  for (const Case& c : {Case{"/data/docs/", "/data/docs"}, Case{"/data/docs", "/data/docs"}, Case{"/", "/"},
                        Case{"docs/", "docs"}, Case{"", ""}})
    EXPECT_EQ(varnel::platform::without_trailing_separator(c.given), c.expected) << c.given;
}

TEST(FolderForm, CanonicalFolderResolvesLinksButTakesATildeLiterally) {
  varnel::testing::TempDir temp;
  const fs::path real = temp.mkdir("real");
  fs::create_directory_symlink(real, temp.path() / "link");
  std::error_code error;
  // Appending "" gives "link/", so link and trailing separator are handled together; the expected
  // side is canonical too, as the temporary folder may itself lie behind a link.
  EXPECT_EQ(varnel::platform::canonical_folder(temp.path() / "link" / "", error), fs::canonical(real));
  EXPECT_FALSE(error);
  // A stored folder is compared as it was written, never as the reader's home.
  EXPECT_EQ(varnel::platform::canonical_folder("~/x", error), fs::current_path() / "~" / "x");
}

TEST(NativePaths, NameRelativeTextAndTheBytesBeyondIt) {
  using namespace varnel::platform;
  EXPECT_EQ(native_name("/资料/制度/手册.docx"), "手册.docx");
  EXPECT_EQ(native_name("手册.docx"), "手册.docx");
  // Each invalid byte becomes its own U+FFFD, so two bytes give two marks.
  EXPECT_EQ(native_name_text("/资料/\xff\xfe.txt"), "\uFFFD\uFFFD.txt");
  struct Case {
    std::string full, root;
    // Empty when the path does not lie below the root in plain form; the root itself counts as not
    // below.
    std::optional<std::string> relative;
  };
  for (const Case& c : {Case{"/资料/制度/手册.docx", "/资料", "制度/手册.docx"},
                        Case{"/资料/制度/手册.docx", "/资料/", "制度/手册.docx"},
                        Case{"/资料/\xff.txt", "/资料", "\uFFFD.txt"},
                        Case{"/资料//手册.docx", "/资料", std::nullopt},  // not of the walk's form
                        Case{"/其他/手册.docx", "/资料", std::nullopt}, Case{"/资料", "/资料", std::nullopt}})
    EXPECT_EQ(plain_relative_text(c.full, c.root), c.relative) << c.full;
  // Valid UTF-8 yields nothing; one bad byte yields the whole path, raw.
  EXPECT_EQ(bytes_beyond_text("/资料/手册.docx"), "");
  EXPECT_EQ(bytes_beyond_text("/资料/\xff.txt"), "/资料/\xff.txt");
}

}  // namespace
