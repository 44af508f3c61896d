#pragma once
// How many processor cores this process may use, for the default number of
// readers: a scan pinned to one core (taskset) or held to a container's CPU
// quota gains nothing from a thread per core of the machine, only memory.
// Threads: may be called from any thread.
#include <filesystem>
#include <optional>

namespace varnel::platform {

// The cores the process may run on (its affinity), lowered to a CPU quota of
// its control group where one is set, rounded up; at least 1.
unsigned usable_processor_count();

// The CPU quota of the process's control groups (version 2 `cpu.max`,
// version 1 `cpu.cfs_quota_us` / `cpu.cfs_period_us`, the lowest along the
// group and its parents) in whole cores rounded up, read below `root` ("/"
// on a running system: proc/self/cgroup, proc/self/mountinfo and the mounted
// hierarchies); nothing when no quota is set or none can be read.
std::optional<unsigned> cgroup_cpu_limit(const std::filesystem::path& root);

}  // namespace varnel::platform
