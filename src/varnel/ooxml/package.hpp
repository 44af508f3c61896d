#pragma once
// An Office Open XML package: a zip archive whose parts are found through
// their relationships, as office software finds them, and parsed as
// streamed XML.
//
// Threads: a Package serves one thread at a time, like the archive it owns;
// each document is opened as a Package of its own. resolve_target and
// relationship_by_id are pure.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "varnel/ooxml/limits.hpp"
#include "varnel/ooxml/xml_reader.hpp"
#include "varnel/ooxml/zip_archive.hpp"

namespace varnel::ooxml {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // the part name it points to, without a leading "/"
  bool external = false;
};

// The part name `target` points to from `source_part` ("" for the package
// root): relative targets resolve against the source's folder, "." and ".."
// are folded, percent escapes decoded.
std::string resolve_target(std::string_view source_part, std::string_view target);

class Package {
 public:
  explicit Package(const std::filesystem::path& path, Limits limits = {});
  // The package whose file the caller has read whole.
  Package(const std::filesystem::path& path, std::string bytes, Limits limits = {});

  ZipArchive& archive() { return zip_; }
  const Limits& limits() const { return zip_.limits(); }

  bool has_part(std::string_view part) const { return zip_.contains(part); }

  // The relationships of a part ("" for the package); empty when the part
  // has no relationship part.
  std::vector<Relationship> relationships(std::string_view part);

  // The target of the package's officeDocument relationship. Fails with
  // "KeyError" when the package names none or the part is missing.
  std::string main_part();

  // Streams a part through `handler`. `raw`, when given, also sees the
  // part's bytes as they are inflated. "KeyError" when the part is missing.
  void parse(std::string_view part, XmlHandler& handler,
             const std::function<void(std::string_view)>& raw = {});

 private:
  ZipArchive zip_;
  std::unique_ptr<XmlParser> parser_;  // made on the first parse, reset for each part
  bool parsing_ = false;
};

// Finds the relationship with this id; "KeyError" when absent. A linear
// search: for one lookup only.
const Relationship& relationship_by_id(const std::vector<Relationship>& rels, std::string_view id);

// The relationships of one part indexed by id once, for readers that look up
// one id per slide or sheet. The first relationship of a repeated id wins.
class RelationshipIndex {
 public:
  explicit RelationshipIndex(std::vector<Relationship> rels);
  const std::vector<Relationship>& all() const { return rels_; }
  // "KeyError" when absent.
  const Relationship& by_id(std::string_view id) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Relationship> rels_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_id_;
};

}  // namespace varnel::ooxml
