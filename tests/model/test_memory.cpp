/*
 * Checks how the memory probe, the allocation check and the large array allocator behave when
 * memory is short. The probe cases write small text files under a scratch root and compare the one
 * figure SystemMemoryLeft derives from them. The address space test lowers its limit in a forked
 * child and reports back through the exit code. The allocator tests look for lost or shared bytes
 * by filling arrays with known values, then make single steps of an allocation fail through a
 * refusal callback. That callback and the record it fills are global, so they must be reset
 * between tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Memory.h"
#include "RefusingMemory.h"

namespace {

// A memory probe's view of a fake machine: the files it reads, laid out under
// a scratch root.
struct ProbeCase {
  const char* name;
  // Paths have no leading slash: joining an absolute path to the scratch root would drop the root
  // and point at the real machine's files.
  std::vector<std::pair<std::string, std::string>> files;
  // In bytes; SIZE_MAX stands for no known bound.
  std::size_t expected;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kGiB = std::size_t{1} << 30;

// The three figures differ, so a probe that read the total or the free line instead of the
// available one would miss the expected 8388608 * 1024 bytes.
const std::string kMeminfo =
    "MemTotal:       24000000 kB\nMemFree:        20000000 kB\n"
    "MemAvailable:   8388608 kB\n";  // 8 GiB
const std::string kV2Only = "0::/user.slice/app.scope\n";
const std::string kV2Mount =
    "30 1 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// The memory controller has its own line here, and the 0:: line is present as well, so the group
// path must come from the line naming memory.
const std::string kV1Groups = "9:name=systemd:/\n5:cpu,cpuacct:/\n4:memory:/jobs/job7\n0::/\n";
const std::string kV1Mounts =
    "24 1 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "27 24 0:24 / /sys/fs/cgroup/cpu,cpuacct rw shared:8 - cgroup cgroup rw,cpu,cpuacct\n"
    "28 24 0:25 / /sys/fs/cgroup/memory rw shared:9 - cgroup cgroup rw,memory\n"
    "29 24 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
// This is 2^63 - 4096, far above the other figures in the cases, so a level that carries it must
// not decide the result.
const std::string kV1NoLimit = "9223372036854771712\n";

std::string Num(std::size_t n) {
  return std::to_string(n) + "\n";
}

// The smallest remainder wins, whichever level it comes from. In V2ParentLeavesLess the parent
// leaves 2048 - 1536 = 512 MiB and the group itself 4096 - 1024 = 3072, so 512 is expected.
// Inactive file cache is taken off the usage first: 1024 - (900 - 400) = 524 MiB. Under v1 the
// total_inactive_file line counts, not inactive_file: 1024 - (300 - 100) = 824 MiB. Usage above
// the limit gives 0 rather than wrapping round, and a limit file no mount leads to is ignored.
const ProbeCase kProbeCases[] = {
    {"NothingKnown", {}, SIZE_MAX},
    {"MeminfoAlone", {{"proc/meminfo", kMeminfo}}, 8 * kGiB},
    {"V2OwnGroupLimit",
     {{"proc/meminfo", kMeminfo},
      {"proc/self/cgroup", kV2Only},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(kGiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", Num(100 * kMiB)}},
     kGiB - 100 * kMiB},
    {"V2ParentLeavesLess",
     {{"proc/meminfo", kMeminfo},
      {"proc/self/cgroup", kV2Only},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/user.slice/memory.max", Num(2 * kGiB)},
      {"sys/fs/cgroup/user.slice/memory.current", Num(1536 * kMiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(4 * kGiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", Num(kGiB)}},
     512 * kMiB},
    {"V2InactiveFileCacheCountsAsFree",
     {{"proc/self/cgroup", kV2Only},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(kGiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", Num(900 * kMiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.stat",
       "anon 1000\nfile 5000\nactive_file 7\ninactive_file " + Num(400 * kMiB)}},
     kGiB - 500 * kMiB},
    {"V2OverItsLimit",
     {{"proc/self/cgroup", kV2Only},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(kGiB)},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", Num(kGiB + 1)}},
     0},
    {"V1MemoryGroup",
     {{"proc/meminfo", kMeminfo},
      {"proc/self/cgroup", kV1Groups},
      {"proc/self/mountinfo", kV1Mounts},
      {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1NoLimit},
      {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", kV1NoLimit},
      {"sys/fs/cgroup/memory/jobs/job7/memory.limit_in_bytes", Num(kGiB)},
      {"sys/fs/cgroup/memory/jobs/job7/memory.usage_in_bytes", Num(300 * kMiB)},
      {"sys/fs/cgroup/memory/jobs/job7/memory.stat",
       "cache 1\ninactive_file 999999999\ntotal_inactive_file " + Num(100 * kMiB)},
      // The unified hierarchy holds no memory controller here.
      {"sys/fs/cgroup/unified/memory.max", Num(kMiB)}},
     kGiB - 200 * kMiB},
    {"V1ParentLimitAbove",
     {{"proc/self/cgroup", kV1Groups},
      {"proc/self/mountinfo", kV1Mounts},
      {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", Num(kGiB)},
      {"sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", Num(800 * kMiB)},
      {"sys/fs/cgroup/memory/jobs/job7/memory.limit_in_bytes", kV1NoLimit},
      {"sys/fs/cgroup/memory/jobs/job7/memory.usage_in_bytes", Num(700 * kMiB)}},
     224 * kMiB},
    {"V1GroupMountedAsItsOwnRoot",
     {{"proc/self/cgroup", "3:memory:/docker/abc\n"},
      {"proc/self/mountinfo",
       "40 30 0:25 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
      {"sys/fs/cgroup/memory/memory.limit_in_bytes", Num(2 * kGiB)},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", Num(kGiB)}},
     kGiB},
    {"MountPointWithASpace",
     {{"proc/self/cgroup", "0::/g\n"},
      {"proc/self/mountinfo", "30 1 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
      {"cg root/g/memory.max", Num(kGiB)},
      {"cg root/g/memory.current", Num(0)}},
     kGiB},
    {"MeminfoBelowTheGroupsLimit",
     {{"proc/meminfo", "MemAvailable:     1024 kB\n"},
      {"proc/self/cgroup", kV2Only},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(kGiB)}},
     kMiB},
    {"GroupWithoutAMount",
     {{"proc/self/cgroup", kV2Only}, {"sys/fs/cgroup/user.slice/app.scope/memory.max", Num(kMiB)}},
     SIZE_MAX},
};

class MemoryProbeTest : public testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override {
    // The process id and the case name keep test processes running at the same time out of each
    // other's directories.
    root_ = std::filesystem::path(testing::TempDir()) /
            ("memory-probe-" + std::to_string(::getpid()) + "-" + GetParam().name);
    // A file left by an earlier run under the same name would add a limit the case does not list.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    for (const auto& [path, text] : GetParam().files) {
      const std::filesystem::path file = root_ / path;
      std::filesystem::create_directories(file.parent_path());
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the probe reads it.
      std::ofstream(file) << text;
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
};

TEST_P(MemoryProbeTest, FindsWhatTheMachineAndTheGroupsLeave) {
  EXPECT_EQ(SystemMemoryLeft(root_.string()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(FakeMachines, MemoryProbeTest, testing::ValuesIn(kProbeCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

// In a child under an address space limit of what it has mapped plus 256 MiB:
// the probe sees what is left, not the whole limit.
TEST(MemoryTest, CountsTheAddressSpaceAlreadyMapped) {
  // The limit is set in a child because it would otherwise hold for the tests that run later in
  // this process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied output buffers a second time.
    if (!(statm >> pages)) ::_exit(10);
    // The first number in statm is the total mapped size in pages, hence the multiplication by the
    // page size.
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + (std::uint64_t{256} << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(11);
    const std::size_t left = AddressSpaceLeft();
    // The upper bound is the exact headroom; the lower one allows for up to 128 MiB being mapped
    // between reading statm and asking the probe.
    if (left > (std::size_t{256} << 20) || left < (std::size_t{128} << 20)) ::_exit(12);
    if (AvailableMemory() > left) ::_exit(13);
    try {
      // 512 MiB is twice the headroom, so this must throw; reaching the next line is the failure.
      EnsureMemoryAvailable(std::size_t{512} << 20);
      ::_exit(14);
    } catch (const std::bad_alloc&) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 statm, 11 setrlimit, 12 the figure, 13 the total, "
                                       "14 no refusal";
}

TEST(MemoryTest, NoAddressSpaceLimitMeansNoFigure) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "this run has an address space limit";
  EXPECT_EQ(AddressSpaceLeft(), SIZE_MAX);
}

TEST(MemoryTest, RefusesMoreThanTheMachineCanGive) {
  EXPECT_THROW(EnsureMemoryAvailable(SIZE_MAX / 2), std::bad_alloc);
  const std::size_t available = AvailableMemory();
  ASSERT_NE(available, SIZE_MAX) << "the machine reports its memory";
  // Even the full figure just read is refused, not only requests above it.
  EXPECT_THROW(EnsureMemoryAvailable(available), std::bad_alloc);
}

TEST(MemoryTest, AllowsSmallAllocations) {
  EXPECT_NO_THROW(EnsureMemoryAvailable(0));
  EXPECT_NO_THROW(EnsureMemoryAvailable(std::size_t{1} << 20));
}

// Arrays below, at and above the sizes where the allocator changes its way
// keep every element through growth, copies and shrinking.
TEST(LargeArrayAllocatorTest, KeepsEveryElementAcrossItsSizeClasses) {
  // Elements take 8 bytes, so kLargeArrayBytes / 8 is the first count that reaches the limit and
  // one less stays just below it. The fourth count ends 24 bytes past 8 MiB.
  for (std::size_t count : {std::size_t{1}, kLargeArrayBytes / 8 - 1, kLargeArrayBytes / 8,
                            (std::size_t{8} << 20) / 8 + 3, (std::size_t{21} << 20) / 8}) {
    LargeVector<std::uint64_t> values;
    // Values differ from index to index, so an element moved to the wrong place during growth
    // shows up below.
    for (std::size_t i = 0; i < count; ++i) values.push_back(i * 2654435761u);
    LargeVector<std::uint64_t> copy = values;
    values.clear();
    // clear keeps the capacity; shrinking asks for the original's storage to be released, so the
    // copy is then checked on its own.
    values.shrink_to_fit();
    ASSERT_EQ(copy.size(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(copy[i], i * 2654435761u) << count;
  }
}

TEST(LargeArrayAllocatorTest, RefusesWhatTheMachineCannotGive) {
  LargeArrayAllocator<std::uint64_t> allocator;
  // SIZE_MAX / 4 elements of 8 bytes come to about twice SIZE_MAX, more than a size can hold.
  // std::bad_array_new_length derives from std::bad_alloc, so this line accepts either, while the
  // next insists on the former.
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX), std::bad_array_new_length);
}

// A freed large array is kept for the next large ones it can hold: each
// byte of it goes to one array only, and a refused mapping still fails with
// a kept one at hand.
TEST(LargeArrayAllocatorTest, HandsAFreedArrayOutOnceAndWhole) {
  const std::size_t bytes = std::size_t{16} << 20;
  const auto fill = [](void* p, std::size_t n, unsigned char value) {
    std::memset(p, value, n);
    return static_cast<unsigned char*>(p);
  };
  const auto holds = [](const unsigned char* p, std::size_t n, unsigned char value) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != value) return false;
    }
    return true;
  };
  // Leaves one freed 16 MiB block behind for the allocations that follow.
  FreeArray(fill(AllocateArray(bytes), bytes, 1), bytes);
  // The whole block to one array of its size, a fresh one to the next.
  unsigned char* first = fill(AllocateArray(bytes), bytes, 2);
  // Filled while first is still in use: had both been given the same block, the 2s would be
  // overwritten by 3s.
  unsigned char* second = fill(AllocateArray(bytes), bytes, 3);
  EXPECT_TRUE(holds(first, bytes, 2));
  FreeArray(second, bytes);
  // Its head to a smaller array, the rest to the next that fits there.
  const std::size_t head = bytes / 4;
  unsigned char* small = fill(AllocateArray(head), head, 4);
  // The two sizes, 4 and 12 MiB, add up to the block just freed. Writing the second after the
  // first exposes an overlap at the seam.
  unsigned char* rest = fill(AllocateArray(bytes - head), bytes - head, 5);
  EXPECT_TRUE(holds(small, head, 4));
  EXPECT_TRUE(holds(first, bytes, 2));
  FreeArray(rest, bytes - head);
  FreeArray(small, head);
  RefuseMemoryFrom(2);  // the check passes, the mapping is refused
  EXPECT_THROW(AllocateArray(head), std::bad_alloc);
  EXPECT_TRUE(StopRefusingMemory());
  FreeArray(first, bytes);
  unsigned char* again = fill(AllocateArray(bytes), bytes, 6);
  EXPECT_TRUE(holds(again, bytes, 6));
  FreeArray(again, bytes);
}

// The refusal tests set: each step it is asked about, in order.
std::vector<std::pair<bool, std::size_t>> g_asked;
bool g_refusedMapping = false;

// Returning true refuses the step. With g_refusedMapping false the check is refused, with true the
// check passes and the mapping is refused.
bool RecordAndRefuse(bool mapping, std::size_t bytes) {
  g_asked.emplace_back(mapping, bytes);
  return mapping == g_refusedMapping;
}

struct RefusalCase {
  const char* name;
  bool refusedMapping;
  std::size_t asked;  // steps asked before the allocation fails
};

// The check comes before the mapping, so refusing it ends the allocation after one question, and
// refusing the mapping after two.
const RefusalCase kRefusalCases[] = {
    {"check", false, 1},
    {"mapping", true, 2},
};

class MemoryRefusalTest : public testing::TestWithParam<RefusalCase> {
 protected:
  // Runs even when an ASSERT leaves the test early, so the callback cannot refuse memory to later
  // tests.
  void TearDown() override { SetMemoryRefusal(nullptr); }
};

TEST_P(MemoryRefusalTest, FailsTheRefusedStepOfALargeArrayOnly) {
  const RefusalCase& c = GetParam();
  g_asked.clear();
  g_refusedMapping = c.refusedMapping;
  // The setter returns the callback it replaces; nullptr shows that none was still installed.
  EXPECT_EQ(SetMemoryRefusal(RecordAndRefuse), nullptr);
  const std::size_t bytes = 2 * kLargeArrayBytes;
  EXPECT_THROW(AllocateArray(bytes), std::bad_alloc);
  ASSERT_EQ(g_asked.size(), c.asked);
  // The callback must be told the size exactly as requested, here twice the large array limit.
  EXPECT_EQ(g_asked.back(), std::make_pair(c.refusedMapping, bytes));
  // Arrays from the heap are neither checked nor mapped.
  void* small = AllocateArray(kLargeArrayBytes - 1);
  FreeArray(small, kLargeArrayBytes - 1);
  EXPECT_EQ(g_asked.size(), c.asked);
  EXPECT_EQ(SetMemoryRefusal(nullptr), RecordAndRefuse);
  // With the callback removed the same size succeeds, and the unchanged count below shows it is no
  // longer asked.
  void* large = AllocateArray(bytes);
  FreeArray(large, bytes);
  EXPECT_EQ(g_asked.size(), c.asked);
}

INSTANTIATE_TEST_SUITE_P(Steps, MemoryRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
