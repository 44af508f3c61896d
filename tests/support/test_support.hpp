#pragma once
// Helpers shared by the tests: a scratch folder removed at the end of each
// test, and small file writers.
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to `relative` (parents created) and returns the full path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;
  std::filesystem::path mkdir(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

// Sets the modification time of a file (seconds since the epoch).
void set_mtime(const std::filesystem::path& path, std::int64_t epoch_seconds);

// `piece` `times` times over.
std::string repeat(std::string_view piece, int times);

}  // namespace varnel::testing
