#include "varnel/platform/processors.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The path below `root` of an absolute path read from the system's tables.
fs::path under(const fs::path& root, const std::string& absolute) {
  return root / fs::path(absolute).relative_path();
}

std::optional<std::int64_t> number_in(const fs::path& path) {
  std::ifstream in(path);
  std::int64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

unsigned cores_of(std::int64_t quota, std::int64_t period) {
  return static_cast<unsigned>(std::max<std::int64_t>(1, (quota + period - 1) / period));
}

// One hierarchy the process belongs to: where it is mounted and the
// process's group folder in it.
struct Group {
  bool version2 = false;
  fs::path mount;
  fs::path folder;
};

// The hierarchies that can hold a CPU quota: the unified one and a version 1
// hierarchy with the cpu controller.
std::vector<Group> cpu_groups(const fs::path& root) {
  // Group paths by hierarchy: "0" for the unified one, else the controllers.
  std::vector<std::pair<std::string, std::string>> memberships;  // controllers, path
  for (const std::string& line : lines_of(root / "proc/self/cgroup")) {
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    memberships.emplace_back(line.substr(first + 1, second - first - 1), line.substr(second + 1));
  }
  std::vector<Group> groups;
  // mountinfo: ID PARENT DEV ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
  for (const std::string& line : lines_of(root / "proc/self/mountinfo")) {
    const std::vector<std::string> fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& type = *(dash + 1);
    const std::vector<std::string> options = split(*(dash + 3), ',');
    const bool version2 = type == "cgroup2";
    if (!version2 && !(type == "cgroup" && std::ranges::find(options, "cpu") != options.end())) continue;
    for (const auto& [controllers, path] : memberships) {
      const std::vector<std::string> names = split(controllers, ',');
      if (version2 ? !controllers.empty() : std::ranges::find(names, "cpu") == names.end()) continue;
      // The mount may show only a part of the hierarchy (ROOT): the group's
      // path is then relative to that part.
      const std::string& mount_root = fields[3];
      std::string inside = path;
      if (mount_root != "/" && inside.starts_with(mount_root)) inside = inside.substr(mount_root.size());
      const fs::path mount = under(root, fields[4]);
      groups.push_back({version2, mount, (mount / fs::path(inside).relative_path()).lexically_normal()});
    }
  }
  return groups;
}

std::optional<unsigned> quota_in(const Group& group, const fs::path& folder) {
  if (group.version2) {
    // "max 100000" or "QUOTA PERIOD".
    std::ifstream in(folder / "cpu.max");
    std::string quota;
    std::int64_t period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
    try {
      const std::int64_t value = std::stoll(quota);
      if (value > 0) return cores_of(value, period);
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  const auto quota = number_in(folder / "cpu.cfs_quota_us");  // -1: none
  const auto period = number_in(folder / "cpu.cfs_period_us");
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return cores_of(*quota, *period);
}

}  // namespace

std::optional<unsigned> cgroup_cpu_limit(const fs::path& root) {
  std::optional<unsigned> lowest;
  for (const Group& group : cpu_groups(root)) {
    // A parent's quota holds for every group below it.
    for (fs::path folder = group.folder;; folder = folder.parent_path()) {
      if (const auto cores = quota_in(group, folder)) lowest = std::min(lowest.value_or(*cores), *cores);
      if (folder == group.mount || folder == folder.parent_path()) break;
    }
  }
  return lowest;
}

unsigned usable_processor_count() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(_WIN32)
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    unsigned allowed = 0;
    for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) ++allowed;
    // The mask covers one processor group; a machine of several keeps the count.
    if (allowed < cores && GetActiveProcessorGroupCount() <= 1) cores = allowed;
  }
#elif defined(__linux__)
  // Large enough for any machine the kernel supports.
  const int capacity = 8192;
  if (cpu_set_t* set = CPU_ALLOC(capacity)) {
    const std::size_t size = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) cores = std::max(1, CPU_COUNT_S(size, set));
    CPU_FREE(set);
  }
  if (const auto limit = cgroup_cpu_limit("/")) cores = std::min(cores, *limit);
#endif
  return cores;
}

}  // namespace varnel::platform
