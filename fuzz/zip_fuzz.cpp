// The zip layer on its own: open, list, look up and inflate every member of
// an arbitrary archive under small limits. Failures must be ReadFailures of
// the documented names, and no limit may be overrun.
#include <set>

#include "fuzz_support.hpp"
#include "varnel/ooxml/zip_archive.hpp"
#include "varnel/types/read_failure.hpp"

namespace {

bool documented(const std::string& name) {
  static const std::set<std::string> names = {"BadZipFile", "KeyError", "MemoryError", "OSError"};
  return names.count(name) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnel;
  static fuzz::ScratchFile scratch(".zip");
  const auto& path = scratch.write(data, size);
  ooxml::Limits limits;
  limits.max_member_bytes = 1 << 20;
  limits.max_package_bytes = 4 << 20;
  limits.ratio_checked_above = 64 << 10;
  try {
    ooxml::ZipArchive zip(path, limits);
    std::uint64_t total = 0;
    for (const auto& name : zip.names()) {
      const auto found = zip.find(name);
      fuzz::require(found.has_value() && found->size() == name.size(), "every listed member is found");
      std::uint64_t member = 0;
      try {
        zip.stream(name, [&](std::string_view chunk) {
          member += chunk.size();
          total += chunk.size();
          fuzz::require(member <= limits.max_member_bytes, "member limit kept");
          fuzz::require(total <= limits.max_package_bytes, "package limit kept");
        });
      } catch (const ReadFailure& failure) {
        fuzz::require(documented(failure.name()), "member failure of a documented kind", failure.name());
      }
    }
  } catch (const ReadFailure& failure) {
    fuzz::require(documented(failure.name()), "archive failure of a documented kind", failure.name());
  }
  return 0;
}
