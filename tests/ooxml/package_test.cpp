/*
 * Checks how an Office package is navigated through its relationships. Targets are first resolved
 * as plain strings; then small zip files are written and opened to find the main part and the
 * relationships of a part. Packages whose main part cannot be found must fail with a KeyError.
 */
#include "varnel/ooxml/package.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

using varnel::testing::TempDir;
using varnel::testing::write_zip;

// An empty source stands for the package itself. A relative target starts in the folder of its
// source, and a leading slash starts at the package root. From "ppt/slides/slide1.xml",
// "../media/image%201.png" leaves "slides", enters "media" and has its %20 decoded to a space. A
// fragment after "#" is dropped.
TEST(Package, ResolvesRelationshipTargets) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  };
  const Case cases[] = {
      {"", "word/document.xml", "word/document.xml"},
      {"", "/word/document.xml", "word/document.xml"},
      {"", "./word/document.xml", "word/document.xml"},
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"ppt/slides/slide1.xml", "../media/image%201.png", "ppt/media/image 1.png"},
      {"ppt/presentation.xml", "slides/slide1.xml#frag", "ppt/slides/slide1.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_target(c.source, c.target), c.part) << c.target;
}

TEST(Package, FindsTheMainPartThroughRelationshipsWithAnyName) {
  TempDir dir;
  auto path = dir.path() / "p.docx";
  write_zip(path,
            {{"_rels/.rels",
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="x" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
              R"(<Relationship Id="y" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/content/main.xml"/>)"
              R"(</Relationships>)"},
             {"content/main.xml", "<doc/>"},
             {"content/_rels/main.xml.rels",
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId7" Type="t" Target="../media/a.png"/>)"
              R"(<Relationship Id="rId8" Type="t" Target="http://example.com/" TargetMode="External"/>)"
              R"(</Relationships>)"}});
  Package package(path);
  // The main part is the second relationship and has an unusual folder and name, so only the
  // relationship's type can lead to it.
  EXPECT_EQ(package.main_part(), "content/main.xml");
  auto rels = package.relationships("content/main.xml");
  ASSERT_EQ(rels.size(), 2u);
  // The target is stored already resolved: "../media/a.png" seen from "content/" is "media/a.png".
  EXPECT_EQ(relationship_by_id(rels, "rId7").target, "media/a.png");
  EXPECT_TRUE(relationship_by_id(rels, "rId8").external);
  // A part without a relationships file has an empty list, which is no error. Asking a list for an
  // unknown id is one.
  EXPECT_TRUE(package.relationships("media/a.png").empty());
  EXPECT_THROW(relationship_by_id(rels, "rId9"), ReadFailure);
}

TEST(Package, MissingRequiredPartsAreKeyErrors) {
  TempDir dir;
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(</Relationships>)";
  // The search can break at three places: the package has no relationships file, the relationship
  // names a part that is not in the zip, or no relationship has the main type.
  const std::vector<std::pair<const char*, varnel::testing::ZipMembers>> cases = {
      {"no relationships", {{"word/document.xml", "<a/>"}}},
      {"no main part", {{"_rels/.rels", rels}}},
      {"no main relationship",
       {{"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"},
        {"word/document.xml", "<a/>"}}},
  };
  for (const auto& [label, members] : cases) {
    auto path = dir.path() / "p.docx";
    // Each case overwrites the same file. The package of the previous case is gone by then, since
    // it lives only within one pass of the loop.
    write_zip(path, members);
    Package package(path);
    try {
      package.main_part();
      // Reached only if main_part returned. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << label;
    } catch (const ReadFailure& e) {
      EXPECT_EQ(e.name(), "KeyError") << label;
    }
  }
}

}  // namespace
}  // namespace varnel::ooxml
