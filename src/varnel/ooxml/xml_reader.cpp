#include "varnel/ooxml/xml_reader.hpp"

#include <expat.h>

#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

// Random, never 0 (0 asks expat to make its own); immutable once made.
unsigned long process_hash_salt() {
  static const unsigned long salt = [] {
    std::random_device device;
    const unsigned long value = (static_cast<unsigned long>(device()) << 16) ^ device();
    return value != 0 ? value : 1UL;
  }();
  return salt;
}

constexpr char SEPARATOR = ' ';

// Splits expat's "uri local" name.
void split_name(const char* name, Ns& ns, std::string_view& local) {
  // With "urn:x p" the URI is "urn:x" and local becomes "p". local points into the caller's name,
  // so a handler must copy it to keep it beyond the callback.
  const char* sep = std::strchr(name, SEPARATOR);
  if (sep == nullptr) {
    ns = Ns::none;
    local = name;
  } else {
    ns = namespace_of(std::string_view(name, static_cast<std::size_t>(sep - name)));
    local = sep + 1;
  }
}

}  // namespace

struct XmlParser::State {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  int depth = 0;
  int max_depth = 0;
  // The open elements: namespace and where the local name starts in expat's
  // "uri local" name. An end tag comes with the same layout as its start
  // tag, so it is told from this without splitting the name again.
  struct Open {
    Ns ns;
    std::size_t local_at;
    std::size_t local_size;
  };
  std::vector<Open> open;
  // A failure raised inside a callback is kept and rethrown after expat
  // returns, never thrown through C frames.
  std::exception_ptr failure;
  bool too_deep = false;
  bool doctype = false;
  bool stopped = false;
};

namespace {

// Expat may still report the end of the current element after a stop; the
// handler must not see it.
void stop(XmlParser::State* s) {
  s->stopped = true;
  XML_StopParser(s->parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* s = static_cast<XmlParser::State*>(data);
  if (s->stopped) return;
  if (++s->depth > s->max_depth) {
    s->too_deep = true;
    stop(s);
    return;
  }
  try {
    Ns ns;
    std::string_view local;
    split_name(name, ns, local);
    s->open.push_back({ns, static_cast<std::size_t>(local.data() - name), local.size()});
    s->handler->start(ns, local, Attributes(atts));
  } catch (...) {
    s->failure = std::current_exception();
    stop(s);
  }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
  auto* s = static_cast<XmlParser::State*>(data);
  if (s->stopped) return;
  --s->depth;
  try {
    const XmlParser::State::Open element = s->open.back();
    s->open.pop_back();
    s->handler->end(element.ns, std::string_view(name + element.local_at, element.local_size));
  } catch (...) {
    s->failure = std::current_exception();
    stop(s);
  }
}

void XMLCALL on_text(void* data, const XML_Char* text, int len) {
  auto* s = static_cast<XmlParser::State*>(data);
  if (s->stopped) return;
  try {
    s->handler->text(std::string_view(text, static_cast<std::size_t>(len)));
  } catch (...) {
    s->failure = std::current_exception();
    stop(s);
  }
}

// Office parts never carry a document type declaration; refusing it means no
// internal or external entity is ever expanded.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* s = static_cast<XmlParser::State*>(data);
  if (s->stopped) return;
  s->doctype = true;
  stop(s);
}

}  // namespace

// A namespaced name ("uri local") never equals a local name, which holds
// no separator: comparing up to the name's end is enough.
const char* Attributes::get(std::string_view local) const {
  for (const char** p = pairs_; *p != nullptr; p += 2)
    if (std::strncmp(*p, local.data(), local.size()) == 0 && (*p)[local.size()] == '\0') return p[1];
  return nullptr;
}

const char* Attributes::get(Ns ns, std::string_view local) const {
  for (const char** p = pairs_; *p != nullptr; p += 2) {
    Ns n;
    std::string_view l;
    split_name(*p, n, l);
    if (n == ns && l == local) return p[1];
  }
  return nullptr;
}

XmlParser::XmlParser(XmlHandler& handler, const Limits& limits) : state_(new State) {
  state_->parser = XML_ParserCreateNS(nullptr, SEPARATOR);
  if (state_->parser == nullptr) {
    delete state_;
    throw std::bad_alloc();
  }
  state_->max_depth = limits.max_xml_depth;
  begin(handler);
}

void XmlParser::begin(XmlHandler& handler) {
  // Without a salt expat asks the kernel for one per parser (several per
  // document); one random salt per process keeps names unpredictable to a
  // crafted file just the same.
  XML_SetHashSalt(state_->parser, process_hash_salt());
  state_->handler = &handler;
  state_->depth = 0;
  state_->open.clear();
  state_->failure = nullptr;
  state_->too_deep = false;
  state_->doctype = false;
  state_->stopped = false;
  XML_SetUserData(state_->parser, state_);
  XML_SetElementHandler(state_->parser, on_start, on_end);
  XML_SetCharacterDataHandler(state_->parser, on_text);
  XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
  XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

void XmlParser::reset(XmlHandler& handler) {
  // Clears every handler and setting but the namespace mode; begin sets them again.
  if (XML_ParserReset(state_->parser, nullptr) != XML_TRUE) throw std::logic_error("XML parser cannot be reset");
  begin(handler);
}

XmlParser::~XmlParser() {
  XML_ParserFree(state_->parser);
  delete state_;
}

void XmlParser::check(int status) {
  // The recorded causes are tested before status because a stopped parse also returns
  // XML_STATUS_ERROR and would pass for malformed XML. They are never cleared, so a later finish()
  // raises the same failure again.
  if (state_->failure) std::rethrow_exception(state_->failure);
  if (state_->too_deep) fail_other(MEMORY_ERROR, "XML nested too deeply");
  if (state_->doctype) fail_damaged(VALUE_ERROR, "document type declaration in a package part");
  if (status == XML_STATUS_ERROR) {
    XML_Error code = XML_GetErrorCode(state_->parser);
    if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    fail_damaged(VALUE_ERROR, std::string("malformed XML: ") + XML_ErrorString(code) + " at line " +
                                  std::to_string(XML_GetCurrentLineNumber(state_->parser)));
  }
}

void XmlParser::feed(std::string_view chunk, bool last) {
  constexpr std::size_t PIECE = std::numeric_limits<int>::max() / 2;
  while (chunk.size() > PIECE) {
    check(XML_Parse(state_->parser, chunk.data(), static_cast<int>(PIECE), XML_FALSE));
    chunk.remove_prefix(PIECE);
  }
  if (!chunk.empty() || last)
    check(XML_Parse(state_->parser, chunk.data(), static_cast<int>(chunk.size()), last ? XML_TRUE : XML_FALSE));
}

void XmlParser::finish(std::string_view last_chunk) { feed(last_chunk, true); }

void parse_xml(std::string_view xml, XmlHandler& handler, const Limits& limits) {
  XmlParser parser(handler, limits);
  parser.finish(xml);
}

}  // namespace varnel::ooxml
