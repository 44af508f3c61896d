/*
 * Checks how many processors the process may use, from two sides. The control group test writes a
 * made-up proc and sys tree below a scratch folder and hands that folder to cgroup_cpu_limit() as
 * the root, so the machine's own groups play no part. The affinity test works on the real machine:
 * it narrows the thread to one processor, counts again and restores the old mask.
 */
#include "varnel/platform/processors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnel::platform {
namespace {

// A system's tables below a scratch root: the process's groups, the mounts,
// and the files of each group folder.
struct FakeSystem {
  std::string cgroup;
  std::string mountinfo;
  // Path below the root, without a leading slash, and the text of that file.
  std::vector<std::pair<std::string, std::string>> files;
};

// In a mountinfo line the fourth field is the part of the hierarchy that is mounted, here its
// root, the fifth is where it is mounted, and the type follows the lone dash.
constexpr const char* V2_MOUNT = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr const char* V1_MOUNTS =
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

TEST(CgroupCpuLimit, ReadsTheLowestQuotaOfTheGroupAndItsParents) {
  // A limit is quota divided by period, rounded up: 150000 / 100000 gives 2 and 10000 / 100000
  // gives 1. A parent's 200000 wins over the group's own 400000. Where the mount's root is
  // /docker/abc, the same as the group's path, the files lie at the mount point itself.
  const struct {
    const char* name;
    FakeSystem system;
    std::optional<unsigned> expected;
  } cases[] = {
      {"v2 without a quota", {"0::/user.slice/app\n", V2_MOUNT, {{"sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n"}}},
       std::nullopt},
      {"v2 quota of one and a half cores, rounded up",
       {"0::/app\n", V2_MOUNT, {{"sys/fs/cgroup/app/cpu.max", "150000 100000\n"}}}, 2},
      {"v2 quota of a tenth of a core", {"0::/app\n", V2_MOUNT, {{"sys/fs/cgroup/app/cpu.max", "10000 100000\n"}}}, 1},
      {"v2 parent's quota lower than the group's",
       {"0::/outer/inner\n",
        V2_MOUNT,
        {{"sys/fs/cgroup/outer/cpu.max", "200000 100000\n"}, {"sys/fs/cgroup/outer/inner/cpu.max", "400000 100000\n"}}},
       2},
      {"v2 inside a namespace: the group is the mount's root",
       {"0::/\n", V2_MOUNT, {{"sys/fs/cgroup/cpu.max", "300000 100000\n"}}}, 3},
      {"v1 quota", {"4:memory:/box\n3:cpu,cpuacct:/box\n", V1_MOUNTS,
                    {{"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_quota_us", "50000\n"},
                     {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}}},
       1},
      {"v1 without a quota (-1)", {"3:cpu,cpuacct:/box\n", V1_MOUNTS,
                                   {{"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_quota_us", "-1\n"},
                                    {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}}},
       std::nullopt},
      {"v1 mount showing only the container's part of the hierarchy",
       {"3:cpu,cpuacct:/docker/abc\n",
        "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n",
        {{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
         {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}}},
       4},
      {"hybrid: a v1 cpu quota and a unified hierarchy without controllers",
       {"1:cpu:/\n0::/\n",
        "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
        "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
        {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "200000\n"}, {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}}},
       2},
      {"unreadable values", {"0::/app\n", V2_MOUNT, {{"sys/fs/cgroup/app/cpu.max", "lots\n"}}}, std::nullopt},
      {"no control groups at all", {"", "", {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const varnel::testing::TempDir root;
    root.write("proc/self/cgroup", c.system.cgroup);
    root.write("proc/self/mountinfo", c.system.mountinfo);
    for (const auto& [path, text] : c.system.files) root.write(path, text);
    EXPECT_EQ(cgroup_cpu_limit(root.path()), c.expected);
  }
}

TEST(UsableProcessorCount, FollowsTheAffinity) {
  const unsigned all = usable_processor_count();
  EXPECT_GE(all, 1u);
  // hardware_concurrency() may return 0 when it cannot tell, hence the floor of 1.
  EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // The lowest processor in the present mask is taken, since processor 0 may be outside it and
  // pinning to it could then fail.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = usable_processor_count();
  // The old mask has to be back before the last count, which must equal the first.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(usable_processor_count(), all);
#endif
}

}  // namespace
}  // namespace varnel::platform
