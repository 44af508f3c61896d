/*
 * Gives a test its own folder on disk and removes it together with the object that owns it. The
 * constructor claims a fresh folder under the system's temporary directory, the writers fill it
 * through paths joined to that folder, and the destructor restores permissions before deleting the
 * tree. Failures while setting up throw, so a test stops at the cause, while the destructor
 * collects errors in an error_code.
 */
#include "support/test_support.hpp"

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace varnel::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("varnel-test-" + std::to_string(rd()));
    // False means the name is already taken, so the loop draws another number; other failures
    // throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore permissions a test may have removed so the tree can be deleted.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows symbolic links, so links are skipped to keep folders outside
    // the tree untouched.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The walk yields only what lies below path_, so the root gets its own step.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     std::string_view bytes) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::filesystem::path TempDir::mkdir(const std::filesystem::path& relative) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full);
  return full;
}

void set_mtime(const std::filesystem::path& path, std::int64_t epoch_seconds) {
  struct timeval times[2];
  times[0].tv_sec = static_cast<time_t>(epoch_seconds);
  times[0].tv_usec = 0;
  // utimes takes the access time first and the modification time second; both get the same whole
  // second.
  times[1] = times[0];
  if (::utimes(path.c_str(), times) != 0) throw std::runtime_error("utimes failed");
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace varnel::testing
