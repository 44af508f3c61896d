/*
 * Checks the XML reader through the events it sends to a handler. A recorder turns each event into
 * a short text, so that whole documents can be compared as lists. The tests cover namespaces,
 * input in pieces, refused documents, the depth limit and failures raised by the handler itself.
 */
#include "varnel/ooxml/xml_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

// Records events as text: "+ns:local[attr]", "-ns:local", "'text'".
class Recorder : public XmlHandler {
 public:
  std::vector<std::string> events;
  void start(Ns ns, std::string_view local, const Attributes& a) override {
    std::string e = "+" + std::to_string(static_cast<int>(ns)) + ":" + std::string(local);
    // The attributes are asked for in a fixed order, so the recorded text does not depend on their
    // order in the document.
    if (const char* id = a.get(Ns::office_rels, "id")) e += "[r:id=" + std::string(id) + "]";
    if (const char* v = a.get("val")) e += "[val=" + std::string(v) + "]";
    events.push_back(e);
  }
  void end(Ns ns, std::string_view local) override {
    events.push_back("-" + std::to_string(static_cast<int>(ns)) + ":" + std::string(local));
  }
  void text(std::string_view t) override {
    // Text may arrive in several pieces. A new piece is inserted before the closing quote of the
    // last text event: 'A' followed by & becomes 'A&'. Without this, the events would depend on
    // where the parser happened to split the text.
    if (!events.empty() && events.back().front() == '\'') events.back().insert(events.back().size() - 1, t);
    else events.push_back("'" + std::string(t) + "'");
  }
};

template <typename F>
ReadFailure failure_of(F&& f) {
  // Gives the caught failure back so that a test can look at its name. If nothing is thrown, the
  // test is marked as failed and a placeholder lets it continue.
  try {
    f();
  } catch (const ReadFailure& e) {
    return e;
  }
  ADD_FAILURE() << "no ReadFailure";
  return ReadFailure(FailureKind::other, "none");
}

std::string n(Ns ns) { return std::to_string(static_cast<int>(ns)); }

TEST(XmlReader, MatchesNamespacesByUriWhateverThePrefix) {
  const std::vector<std::string> documents = {
      R"(<w:p xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId1" w:val="x"><w:t>A&amp;B</w:t></w:p>)",
      R"(<ns0:p xmlns:ns0="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships" rel:id="rId1"><ns0:t>A&amp;B</ns0:t></ns0:p>)",
      R"(<p xmlns="http://purl.oclc.org/ooxml/wordprocessingml/main" xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships" r:id="rId1"><t>A&amp;B</t></p>)",
  };
  for (const auto& xml : documents) {
    Recorder r;
    parse_xml(xml, r);
    // Stops before the indexing below could run past the end of a short list.
    ASSERT_GE(r.events.size(), 4u) << xml;
    // Only the part before "[" is compared, because the first document also carries a val
    // attribute that the others lack.
    EXPECT_EQ(r.events[0].substr(0, r.events[0].find('[')), "+" + n(Ns::wordprocessing) + ":p") << xml;
    EXPECT_NE(r.events[0].find("[r:id=rId1]"), std::string::npos) << xml;
    EXPECT_EQ(r.events[1], "+" + n(Ns::wordprocessing) + ":t");
    EXPECT_EQ(r.events[2], "'A&B'");
  }
  // A prefix bound to an unrelated namespace is not the Word namespace,
  // and a namespaced attribute is not an unprefixed one.
  Recorder r;
  parse_xml(R"(<w:p xmlns:w="urn:other" w:val="x"/>)", r);
  // The exact match also proves that w:val was not reported as a plain val, since that would have
  // added "[val=x]".
  EXPECT_EQ(r.events[0], "+" + n(Ns::other) + ":p");
}

TEST(XmlReader, ChunkedInputGivesTheSameEvents) {
  const std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8"?><a xmlns="http://schemas.openxmlformats.org/drawingml/2006/main"><t>中文 text</t><br/><t>二</t></a>)";
  Recorder whole;
  parse_xml(xml, whole);
  Recorder bytewise;
  XmlParser parser(bytewise, Limits{});
  // One byte at a time also splits the Chinese characters, which take three bytes each in UTF-8.
  // The parser has to keep the incomplete ones until the next call.
  for (char c : xml) parser.feed(std::string_view(&c, 1));
  parser.finish();
  EXPECT_EQ(whole.events, bytewise.events);
  EXPECT_EQ(whole.events[2], "'中文 text'");
}

TEST(XmlReader, RefusesMalformedXmlAndDocumentTypes) {
  struct Case {
    const char* label;
    std::string xml;
    const char* name;
  };
  std::string deep;
  // These elements are never closed, so the document is malformed as well as too deep. The
  // expected MemoryError shows that the depth limit strikes before the end of the input is
  // reached.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const std::vector<Case> cases = {
      {"unclosed", "<a><b></a>", "ValueError"},
      {"not xml", "\x01\x02garbage", "ValueError"},
      {"empty", "", "ValueError"},
      {"entity expansion", R"(<!DOCTYPE a [<!ENTITY x "xxxxxxxx"><!ENTITY y "&x;&x;&x;&x;">]><a>&y;</a>)",
       "ValueError"},
      {"external entity", R"(<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>)", "ValueError"},
      {"too deep", deep, "MemoryError"},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto f = failure_of([&] { parse_xml(c.xml, r); });
    EXPECT_EQ(f.name(), c.name) << c.label;
  }
}

TEST(XmlReader, NestingUpToTheLimitIsRead) {
  Limits limits;
  limits.max_xml_depth = 50;
  std::string xml;
  for (int i = 0; i < 50; ++i) xml += "<a>";
  for (int i = 0; i < 50; ++i) xml += "</a>";
  Recorder r;
  EXPECT_NO_THROW(parse_xml(xml, r, limits));
  // One more element around the same document makes 51 levels, one above the limit of 50, and is
  // refused.
  EXPECT_EQ(failure_of([&] { parse_xml("<a>" + xml + "</a>", r, limits); }).name(), "MemoryError");
}

TEST(XmlReader, HandlerFailuresPropagateAndEndTheEvents) {
  class Thrower : public XmlHandler {
   public:
    int events_after_failure = 0;
    bool failed = false;
    void start(Ns, std::string_view local, const Attributes&) override {
      // After the failure neither the sibling "c" nor the end of "bad" or "a" may be delivered, so
      // the handler never has to cope with events after it has given up.
      if (failed) ++events_after_failure;
      if (local == "bad") {
        failed = true;
        fail_damaged(KEY_ERROR, "test");
      }
    }
    void end(Ns, std::string_view) override {
      if (failed) ++events_after_failure;
    }
  } handler;
  EXPECT_EQ(failure_of([&] { parse_xml("<a><bad/><c/></a>", handler); }).name(), "KeyError");
  EXPECT_EQ(handler.events_after_failure, 0);
}

}  // namespace
}  // namespace varnel::ooxml
