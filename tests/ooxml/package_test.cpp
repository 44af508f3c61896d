/*
 * Builds small zip packages and checks how they are read: resolving relationship targets to part
 * names, finding the main part, naming failures and parsing one part after another. A recording
 * handler turns parser events into strings, so two readings can be compared as lists. The parsing
 * tests reuse one Package for several parts, because state left from an earlier part would show in
 * the later one.
 */
#include "varnel/ooxml/package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "support/zip_writer.hpp"
#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

using varnel::testing::TempDir;
using varnel::testing::write_zip;

TEST(Package, ResolvesRelationshipTargets) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  };
  // A target is taken from the source part's folder, or from the package root if it starts with a
  // slash or the source is empty. Escapes are decoded before the path is split, so x%2F..%2Fy.xml
  // becomes x/../y.xml and ends as a/b/y.xml. Steps above the root are dropped: from ppt/slides
  // two steps reach the root and the other two change nothing. A fragment is cut off.
  const Case cases[] = {
      {"", "word/document.xml", "word/document.xml"},
      {"", "/word/document.xml", "word/document.xml"},
      {"", "./word/document.xml", "word/document.xml"},
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"ppt/slides/slide1.xml", "../media/image%201.png", "ppt/media/image 1.png"},
      {"ppt/presentation.xml", "slides/slide1.xml#frag", "ppt/slides/slide1.xml"},
      {"ppt/slides/slide1.xml", "../../../../media/a.png", "media/a.png"},
      {"a/b/c.xml", "./d//e/./../f.xml", "a/b/d/f.xml"},
      {"a/b/c.xml", "x%2F..%2Fy.xml", "a/b/y.xml"},
      {"", "..", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_target(c.source, c.target), c.part) << c.target;
}

// The core-properties relationship comes first and the main part has an unusual name, so it can be
// found only by its relationship type, not by position or by a fixed path.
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
  EXPECT_EQ(package.main_part(), "content/main.xml");
  // A part's relationships lie in a _rels folder beside it, here content/_rels/main.xml.rels. The
  // target ../media/a.png is resolved from content, which gives media/a.png.
  auto rels = package.relationships("content/main.xml");
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(relationship_by_id(rels, "rId7").target, "media/a.png");
  EXPECT_TRUE(relationship_by_id(rels, "rId8").external);
  // A part without a relationships file has an empty list and is no failure, but asking for an id
  // that is not there is one.
  EXPECT_TRUE(package.relationships("media/a.png").empty());
  EXPECT_THROW(relationship_by_id(rels, "rId9"), ReadFailure);
}

TEST(Package, MissingRequiredPartsAreKeyErrors) {
  TempDir dir;
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(</Relationships>)";
  // Three ways to miss the main part: no relationships file, a relationship to a part the archive
  // lacks, and a relationships file with no entries. The caller sees the same failure name for all
  // three.
  const std::vector<std::pair<const char*, varnel::testing::ZipMembers>> cases = {
      {"no relationships", {{"word/document.xml", "<a/>"}}},
      {"no main part", {{"_rels/.rels", rels}}},
      {"no main relationship",
       {{"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"},
        {"word/document.xml", "<a/>"}}},
  };
  for (const auto& [label, members] : cases) {
    auto path = dir.path() / "p.docx";
    write_zip(path, members);
    // Built outside the try, so opening the package must succeed and the failure has to come from
    // main_part.
    Package package(path);
    try {
      package.main_part();
      ADD_FAILURE() << label;
    } catch (const ReadFailure& e) {
      // Caught by hand rather than with EXPECT_THROW, because the name inside the failure is what
      // tells the kinds apart.
      EXPECT_EQ(e.name(), "KeyError") << label;
    }
  }
}

// Records a part's events as text ("+ns:local", "-ns:local", "'text'").
class Recorder : public XmlHandler {
 public:
  // Attributes are not recorded. Text gets one entry for each call, so two readings are equal only
  // if the text arrives in the same pieces.
  std::vector<std::string> events;
  void start(Ns ns, std::string_view local, const Attributes&) override {
    events.push_back("+" + std::to_string(static_cast<int>(ns)) + ":" + std::string(local));
  }
  void end(Ns ns, std::string_view local) override {
    events.push_back("-" + std::to_string(static_cast<int>(ns)) + ":" + std::string(local));
  }
  void text(std::string_view t) override { events.push_back("'" + std::string(t) + "'"); }
};

// An empty result means that nothing was thrown. Exceptions other than ReadFailure are not caught
// here and fail the test.
std::string failure_name(const std::function<void()>& f) {
  try {
    f();
  } catch (const ReadFailure& e) {
    return e.name();
  }
  return "";
}

// The parts of one package are read in turn; whatever ended the part before
// (malformed XML, a refused document type, nesting past the limit, a failing
// handler, a parse from inside a handler), the next part is read as a fresh
// parser reads it.
TEST(Package, EachPartIsReadAfreshWhateverEndedThePartBefore) {
  // A second namespace is declared halfway down, with a w element inside it, so bindings or depth
  // left from another part would change the events. It nests four deep, within the limit of five
  // set below.
  const std::string good =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:body><w:p><w:t>一</w:t></w:p><x:q xmlns:x="urn:other"><w:t>二</w:t></x:q></w:body></w:document>)";
  // The reference comes from a direct parse, not through a package, so it can't carry anything
  // over from another part.
  Recorder fresh;
  parse_xml(good, fresh);

  class Thrower : public XmlHandler {
   public:
    // Throws at b while a is still open, which leaves the parser in the middle of a document.
    void start(Ns, std::string_view local, const Attributes&) override {
      if (local == "b") fail_damaged(KEY_ERROR, "thrown by the handler");
    }
    void end(Ns, std::string_view) override {}
  };
  struct Case {
    const char* label;
    std::string first;
    const char* name;
  };
  // The too-deep case nests six elements against a limit of five. The last case fails nothing: it
  // checks that an ordinary end leaves nothing behind either.
  const std::vector<Case> cases = {
      {"malformed", "<a><b></a>", "ValueError"},
      {"unfinished", "<a xmlns=\"urn:x\"><b>", "ValueError"},
      {"document type", R"(<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)", "ValueError"},
      {"too deep", "<a><a><a><a><a><a></a></a></a></a></a></a>", "MemoryError"},
      {"handler failure", "<a><b/></a>", "KeyError"},
      {"well formed", "<a><b/></a>", ""},
  };
  TempDir dir;
  Limits limits;
  limits.max_xml_depth = 5;
  for (const auto& c : cases) {
    auto path = dir.path() / "p.zip";
    write_zip(path, {{"first.xml", c.first}, {"good.xml", good}});
    // One Package reads both parts; a new one for the second part would prove nothing about what
    // the first left behind.
    Package package(path, limits);
    Thrower thrower;
    Recorder ignored;
    // The cast gives both branches the common base type, since the two handler classes do not
    // convert to each other.
    XmlHandler& handler = std::string_view(c.label) == "handler failure" ? static_cast<XmlHandler&>(thrower) : ignored;
    EXPECT_EQ(failure_name([&] { package.parse("first.xml", handler); }), c.name) << c.label;
    Recorder again;
    package.parse("good.xml", again);
    EXPECT_EQ(again.events, fresh.events) << c.label;
  }

  // A handler that reads another part of the same package while its own
  // is being read.
  class Nesting : public Recorder {
   public:
    Package* package = nullptr;
    // The inner handler is a plain Recorder, so the parse started at p does not start another one
    // and the nesting ends at two.
    Recorder inner;
    void start(Ns ns, std::string_view local, const Attributes& a) override {
      // Recorded before the inner parse starts, so the outer list keeps its order.
      Recorder::start(ns, local, a);
      if (local == "p") package->parse("good.xml", inner);
    }
  };
  auto path = dir.path() / "nested.zip";
  write_zip(path, {{"good.xml", good}});
  Package package(path);
  Nesting outer;
  outer.package = &package;
  package.parse("good.xml", outer);
  EXPECT_EQ(outer.events, fresh.events);
  EXPECT_EQ(outer.inner.events, fresh.events);
}

// A member that fails its checksum is damage, even when the XML it holds is
// cut short as well: the archive's verdict comes before the XML's end is judged.
TEST(Package, ADamagedMemberIsABadZipFileBeforeItsXmlIsJudged) {
  TempDir dir;
  auto path = dir.path() / "p.zip";
  // Stored without compression so that the letters can be found and changed in the archive's
  // bytes. One byte is replaced by another, so sizes and offsets still fit and only the checksum
  // is wrong.
  write_zip(path, {{"part.xml", "<a><b>QQQQ"}}, /*store=*/true);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto at = bytes.find("QQQQ");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'R';  // the stored data no longer matches its checksum
  path = dir.write("damaged.zip", bytes);
  Package package(path);
  Recorder r;
  // The XML is unfinished too, which by itself would give ValueError as in the test above. Reading
  // the raw member must give the same name, which shows that the verdict comes from the archive.
  EXPECT_EQ(failure_name([&] { package.parse("part.xml", r); }), "BadZipFile");
  EXPECT_EQ(failure_name([&] { package.archive().read("part.xml"); }), "BadZipFile");
}

}  // namespace
}  // namespace varnel::ooxml
