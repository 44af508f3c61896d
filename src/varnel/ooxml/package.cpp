/*
 * Finds the parts of a package by following relationships and streams them through an XML parser.
 * main_part reads the package's own relationships, relationships collects one part's list with a
 * RelsHandler, and internal targets pass through resolve_target so that they can be looked up as
 * archive member names. parser_ and parsing_ are shared between parses, which lets a handler start
 * another parse while its own is still running.
 */
#include "varnel/ooxml/package.hpp"

#include <memory>
#include <optional>

#include "varnel/types/read_failure.hpp"

namespace varnel::ooxml {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits after the sign: "%20" becomes a space, while "%zz" or a
    // cut-off "%4" at the end is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// "word/document.xml" gives "word/_rels/document.xml.rels", and a part at the root gives "_rels/"
// plus its name.
std::string rels_part_of(std::string_view part) {
  auto slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

class RelsHandler : public XmlHandler {
 public:
  explicit RelsHandler(std::string_view source) : source_(source) {}
  std::vector<Relationship> rels;

  void start(Ns ns, std::string_view local, const Attributes& a) override {
    if (ns != Ns::package_rels || local != "Relationship") return;
    const char* id = a.get("Id");
    const char* type = a.get("Type");
    const char* target = a.get("Target");
    const char* mode = a.get("TargetMode");
    // An entry without an id or target cannot be followed, so it is skipped; a missing type is
    // kept as empty text.
    if (id == nullptr || target == nullptr) return;
    Relationship r;
    r.id = id;
    r.type = type != nullptr ? type : "";
    r.external = mode != nullptr && std::string_view(mode) == "External";
    // An external target is not a part name, so it is kept exactly as written.
    r.target = r.external ? std::string(target) : resolve_target(source_, target);
    rels.push_back(std::move(r));
  }
  void end(Ns, std::string_view) override {}

 private:
  std::string_view source_;
};

}  // namespace

std::string resolve_target(std::string_view source_part, std::string_view target) {
  // Drop a fragment or query; part names carry neither.
  auto cut = target.find_first_of("#?");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  std::string path;
  if (target.starts_with('/')) {
    path = std::string(target.substr(1));
  } else {
    auto slash = source_part.rfind('/');
    if (slash != std::string_view::npos) path = std::string(source_part.substr(0, slash + 1));
    path += target;
  }
  if (path.find('%') != std::string::npos) path = percent_decode(path);
  // "." and ".." folded as the segments are copied; ".." above the root stays at the root.
  std::string out;
  out.reserve(path.size());
  std::size_t start = 0;
  // From "ppt/slides/slide1.xml", the target "../media/a.png" is copied as "ppt", "ppt/slides",
  // back to "ppt", then "ppt/media/a.png". Empty segments are dropped, so doubled or trailing
  // slashes leave no trace.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view seg(path.data() + start, end - start);
    if (seg == "..") {
      const auto last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (!seg.empty() && seg != ".") {
      if (!out.empty()) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  return out;
}

Package::Package(const std::filesystem::path& path, Limits limits) : zip_(path, limits) {}

Package::Package(const std::filesystem::path& path, std::string bytes, Limits limits)
    : zip_(path, std::move(bytes), limits) {}

std::vector<Relationship> Package::relationships(std::string_view part) {
  std::string rels_part = part.empty() ? "_rels/.rels" : rels_part_of(part);
  if (!has_part(rels_part)) return {};
  RelsHandler handler(part);
  parse(rels_part, handler);
  // The list is a member of a local object, so without the explicit move it would be copied.
  return std::move(handler.rels);
}

std::string Package::main_part() {
  if (!has_part("_rels/.rels")) fail_damaged(KEY_ERROR, "package has no relationships");
  for (const auto& r : relationships("")) {
    if (!r.external && is_relationship_type(r.type, "officeDocument")) {
      // The first internal match decides: if its part is missing, later relationships are not
      // tried.
      if (!has_part(r.target)) fail_damaged(KEY_ERROR, "missing main part " + r.target);
      return r.target;
    }
  }
  fail_damaged(KEY_ERROR, "package names no main part");
}

void Package::parse(std::string_view part, XmlHandler& handler,
                    const std::function<void(std::string_view)>& raw) {
  // One parser serves every part in turn; a parse started from inside a
  // handler gets one of its own.
  std::optional<XmlParser> nested;
  XmlParser* parser = nullptr;
  // Resetting the shared parser here would destroy the outer parse that is still inside its
  // callback.
  if (parsing_) {
    parser = &nested.emplace(handler, limits());
  } else if (parser_ != nullptr) {
    parser_->reset(handler);
    parser = parser_.get();
  } else {
    parser_ = std::make_unique<XmlParser>(handler, limits());
    parser = parser_.get();
  }
  // Puts back the earlier value even when the parse throws. After a nested parse that value is
  // true, so the outer one still counts as running.
  struct Busy {
    bool& flag;
    bool was;
    ~Busy() { flag = was; }
  } busy{parsing_, parsing_};
  parsing_ = true;
  zip_.stream_to_end(part, [&](std::string_view chunk, bool last) {
    if (raw && !chunk.empty()) raw(chunk);
    if (last) parser->finish(chunk);
    else parser->feed(chunk);
  });
}

const Relationship& relationship_by_id(const std::vector<Relationship>& rels, std::string_view id) {
  for (const auto& r : rels)
    if (r.id == id) return r;
  fail_damaged(KEY_ERROR, "no relationship " + std::string(id));
}

}  // namespace varnel::ooxml

namespace varnel::ooxml {

RelationshipIndex::RelationshipIndex(std::vector<Relationship> rels) : rels_(std::move(rels)) {
  // Positions are stored rather than pointers, and try_emplace leaves the first entry of a
  // repeated id in place.
  for (std::size_t i = 0; i < rels_.size(); ++i) by_id_.try_emplace(rels_[i].id, i);
}

const Relationship& RelationshipIndex::by_id(std::string_view id) const {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) fail_damaged(KEY_ERROR, "no relationship " + std::string(id));
  // The reference points into rels_, so it must not outlive this index.
  return rels_[it->second];
}

}  // namespace varnel::ooxml
