// The XML layer on its own: arbitrary bytes as one package part. Either the
// parse fails with ValueError or MemoryError, or every element that opened
// closed again, within the depth limit, with UTF-8 names and text.
#include <vector>

#include "fuzz_support.hpp"
#include "varnel/ooxml/xml_reader.hpp"
#include "varnel/types/read_failure.hpp"

namespace {

class Checker : public varnel::ooxml::XmlHandler {
 public:
  explicit Checker(int max_depth) : max_depth_(max_depth) {}
  void start(varnel::ooxml::Ns ns, std::string_view local, const varnel::ooxml::Attributes& a) override {
    varnel::fuzz::require_utf8(local, "element name is UTF-8");
    open_.emplace_back(ns, std::string(local));
    varnel::fuzz::require(static_cast<int>(open_.size()) <= max_depth_, "depth limit kept");
    // Attribute look-ups must be safe whatever the tag holds.
    if (const char* v = a.get("r")) varnel::fuzz::require_utf8(v, "attribute is UTF-8");
    (void)a.get(varnel::ooxml::Ns::office_rels, "id");
  }
  void end(varnel::ooxml::Ns ns, std::string_view local) override {
    varnel::fuzz::require(!open_.empty() && open_.back().first == ns && open_.back().second == local,
                          "end matches its start");
    open_.pop_back();
  }
  void text(std::string_view t) override { varnel::fuzz::require_utf8(t, "text is UTF-8"); }
  bool balanced() const { return open_.empty(); }

 private:
  int max_depth_;
  std::vector<std::pair<varnel::ooxml::Ns, std::string>> open_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnel;
  ooxml::Limits limits;
  limits.max_xml_depth = 256;
  Checker checker(limits.max_xml_depth);
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  try {
    ooxml::parse_xml(xml, checker, limits);
    fuzz::require(checker.balanced(), "a finished parse closed every element");
  } catch (const ReadFailure& failure) {
    fuzz::require(failure.name() == "ValueError" || failure.name() == "MemoryError",
                  "XML failure of a documented kind", failure.name());
  }
  return 0;
}
