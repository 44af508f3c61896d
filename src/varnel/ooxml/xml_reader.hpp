#pragma once
// Streaming XML with namespaces (expat). Elements are reported by namespace
// URI and local name, so any prefix a producer chose works. A document type
// declaration is refused (no entity is ever expanded), and nesting deeper
// than the limit stops the parse with "MemoryError". Malformed XML fails with
// "ValueError".
//
// Threads: an XmlParser serves one thread at a time; separate parsers run
// concurrently (expat keeps no state shared between parsers).
#include <functional>
#include <string_view>

#include "varnel/ooxml/limits.hpp"
#include "varnel/ooxml/namespaces.hpp"

namespace varnel::ooxml {

// Attributes of one start tag, as expat gives them: name/value pairs, names
// being "uri local" when namespaced.
class Attributes {
 public:
  explicit Attributes(const char** pairs) : pairs_(pairs) {}
  // Value of an attribute without namespace (the usual case in Office parts).
  const char* get(std::string_view local) const;
  // Value of a namespaced attribute, matched by namespace family.
  const char* get(Ns ns, std::string_view local) const;

 private:
  const char** pairs_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(Ns ns, std::string_view local, const Attributes& attributes) = 0;
  virtual void end(Ns ns, std::string_view local) = 0;
  // Character data, possibly in several pieces per text node.
  virtual void text(std::string_view) {}
};

// Incremental parser: feed chunks, then finish().
class XmlParser {
 public:
  XmlParser(XmlHandler& handler, const Limits& limits);
  ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  void feed(std::string_view chunk) { feed(chunk, false); }
  // Feeds the document's last chunk, if any, and ends it: one call for a
  // part that arrives whole.
  void finish(std::string_view last_chunk = {});
  // Starts a new document for `handler`, keeping the memory the parser has
  // grown (many small parts of one package are read in turn).
  void reset(XmlHandler& handler);

  // Called from expat callbacks.
  struct State;

 private:
  void begin(XmlHandler& handler);
  void feed(std::string_view chunk, bool last);
  void check(int status);
  State* state_;
};

// Parses a whole text (tests and small parts).
void parse_xml(std::string_view xml, XmlHandler& handler, const Limits& limits = {});

}  // namespace varnel::ooxml
