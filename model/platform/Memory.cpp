#include "Memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Parallel.h"

namespace {

// Memory is only estimated; keep this much back for everything else the
// program needs besides the one allocation being checked.
constexpr std::size_t kReserve = std::size_t{64} << 20;

// cgroup v1 writes "no limit" as the largest page-aligned 63-bit number.
constexpr std::uint64_t kNoLimitV1 = std::uint64_t{1} << 62;

std::optional<std::uint64_t> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;  // a missing file, or "max"
}

// The number after `key` in a file of "key number" lines (meminfo's "kB" unit
// is left to the caller).
std::optional<std::uint64_t> ReadKeyed(const std::string& path, std::string_view key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t value = 0;
    if (fields >> name >> value && name == key) return value;
  }
  return std::nullopt;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool HasItem(std::string_view list, std::string_view item) {
  for (const std::string& part : Split(list, ',')) {
    if (part == item) return true;
  }
  return false;
}

// mountinfo writes a space in a path as \040 (and a tab, newline or
// backslash likewise, in octal).
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

struct MemoryGroup {
  bool v2 = false;
  // The folders of the process's group and of each group above it up to the
  // hierarchy's mount point, own group first.
  std::vector<std::string> folders;
};

// The folders a group of the hierarchy mounted from `mountRoot` at
// `mountPoint` lies in, for the process's path `path` in that hierarchy.
std::vector<std::string> GroupFolders(const std::string& root, const std::string& mountRoot,
                                      const std::string& mountPoint, const std::string& path) {
  std::string relative;
  if (mountRoot == "/") {
    relative = path;
  } else if (path == mountRoot || path.starts_with(mountRoot + "/")) {
    relative = path.substr(mountRoot.size());
  }
  // Otherwise the group lies outside what is mounted (another namespace's
  // view): only the mounted top can be read.
  std::vector<std::string> folders;
  std::string base = root;
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += mountPoint == "/" ? std::string() : mountPoint;
  std::vector<std::string> names;
  for (const std::string& name : Split(relative, '/')) {
    if (name.empty() || name == ".") continue;
    if (name == "..") return {base};  // not a path the kernel writes
    names.push_back(name);
  }
  for (std::size_t depth = names.size() + 1; depth-- > 0;) {
    std::string folder = base;
    for (std::size_t i = 0; i < depth; ++i) folder += "/" + names[i];
    folders.push_back(folder.empty() ? "/" : folder);
  }
  return folders;
}

std::vector<MemoryGroup> MemoryGroups(const std::string& root) {
  std::optional<std::string> v2Path;
  std::optional<std::string> v1Path;
  {
    std::ifstream groups(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
      const std::size_t first = line.find(':');
      const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string_view id = std::string_view(line).substr(0, first);
      const std::string_view controllers =
          std::string_view(line).substr(first + 1, second - first - 1);
      std::string path = line.substr(second + 1);
      if (id == "0" && controllers.empty()) {
        v2Path = std::move(path);
      } else if (HasItem(controllers, "memory")) {
        v1Path = std::move(path);
      }
    }
  }
  std::vector<MemoryGroup> found;
  bool haveV1 = false;
  bool haveV2 = false;
  std::ifstream mounts(root + "/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string> fields = Split(line, ' ');
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size()) continue;
    const std::string& type = fields[dash + 1];
    const std::string& superOptions = fields[dash + 3];
    const std::string mountRoot = Unescape(fields[3]);
    const std::string mountPoint = Unescape(fields[4]);
    if (type == "cgroup2" && v2Path && !haveV2) {
      haveV2 = true;
      found.push_back({true, GroupFolders(root, mountRoot, mountPoint, *v2Path)});
    } else if (type == "cgroup" && v1Path && !haveV1 && HasItem(superOptions, "memory")) {
      haveV1 = true;
      found.push_back({false, GroupFolders(root, mountRoot, mountPoint, *v1Path)});
    }
  }
  // The memory controller lives in one hierarchy: where v1 has it, the
  // unified one's files (if any) say nothing about this process.
  if (haveV1) std::erase_if(found, [](const MemoryGroup& group) { return group.v2; });
  return found;
}

// What a group's limit still allows; SIZE_MAX without a limit.
std::size_t GroupLeft(const MemoryGroup& group, const std::string& folder) {
  const std::optional<std::uint64_t> limit =
      ReadNumber(folder + (group.v2 ? "/memory.max" : "/memory.limit_in_bytes"));
  if (!limit || (!group.v2 && *limit >= kNoLimitV1)) return SIZE_MAX;
  std::uint64_t used =
      ReadNumber(folder + (group.v2 ? "/memory.current" : "/memory.usage_in_bytes")).value_or(0);
  const std::optional<std::uint64_t> inactiveFile =
      ReadKeyed(folder + "/memory.stat", group.v2 ? "inactive_file" : "total_inactive_file");
  used -= std::min(used, inactiveFile.value_or(0));
  if (used >= *limit) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*limit - used, SIZE_MAX - 1));
}

}  // namespace

std::size_t SystemMemoryLeft(const std::string& root) {
  std::size_t left = SIZE_MAX;
  if (const std::optional<std::uint64_t> kib = ReadKeyed(root + "/proc/meminfo", "MemAvailable:")) {
    left = static_cast<std::size_t>(std::min<std::uint64_t>(*kib, (SIZE_MAX - 1) / 1024) * 1024);
  }
  for (const MemoryGroup& group : MemoryGroups(root)) {
    for (const std::string& folder : group.folders) left = std::min(left, GroupLeft(group, folder));
  }
  return left;
}

std::size_t AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const std::optional<std::uint64_t> pages = ReadNumber("/proc/self/statm");
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t mapped =
      pages && pageSize > 0 ? *pages * static_cast<std::uint64_t>(pageSize) : 0;
  if (mapped >= limit.rlim_cur) return 0;
  return static_cast<std::size_t>(limit.rlim_cur - mapped);
}

std::size_t AvailableMemory() {
  return std::min(SystemMemoryLeft("/"), AddressSpaceLeft());
}

namespace {

// Set by tests only (tests/support/RefusingMemory.h declares the setter),
// asked in place of the machine at each check and each mapping.
using MemoryRefusal = bool (*)(bool mapping, std::size_t bytes);
std::atomic<MemoryRefusal> g_refusal{nullptr};

MemoryRefusal Refusal() {
  return g_refusal.load(std::memory_order_acquire);
}

}  // namespace

MemoryRefusal SetMemoryRefusal(MemoryRefusal refusal) noexcept {
  return g_refusal.exchange(refusal, std::memory_order_acq_rel);
}

namespace {

// EnsureMemoryAvailable, with `own` bytes the process holds but counts as free.
void CheckMemory(std::size_t bytes, std::size_t own) {
  if (const MemoryRefusal refusal = Refusal()) {
    if (refusal(false, bytes)) throw std::bad_alloc();
    return;
  }
  const std::size_t machine = AvailableMemory();
  if (machine == SIZE_MAX) return;
  const std::size_t available = machine + std::min(own, SIZE_MAX - 1 - machine);
  if (available < kReserve || bytes > available - kReserve) throw std::bad_alloc();
}

}  // namespace

void EnsureMemoryAvailable(std::size_t bytes) {
  CheckMemory(bytes, 0);
}

// Older headers lack it; kernels before 5.14 refuse it, and the pages then
// come one fault at a time as usual.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// From this size on an array is laid out on 2 MiB pages where the kernel
// offers them (transparent huge pages in "madvise" mode): one page table entry
// per 2 MiB makes populating the array several times cheaper and spares the
// TLB misses of the sorts' scattered writes. The mapping ends with the array
// (to the next small page), so the part beyond its last whole 2 MiB page lies
// on small pages instead of wasting most of a large one.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeArrayBytes = 4 * kHugePage;

std::size_t SmallPage() {
  static const std::size_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return page;
}

std::size_t MappedBytes(std::size_t bytes) {
  return (bytes + SmallPage() - 1) / SmallPage() * SmallPage();
}

// A mapping of `bytes` that starts on a 2 MiB boundary: a larger one with its
// unaligned head and tail cut off.
void* MapAligned(std::size_t bytes) {
  void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + bytes + kHugePage;
  if (end > aligned + bytes)
    ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<void*>(aligned);
}

// Populating is the kernel zeroing every page, which one core does at a
// fraction of what the memory can take: from this size on, parts of the array
// (whole 2 MiB pages each) are populated side by side.
constexpr std::size_t kMinPopulatedPerPart = std::size_t{4} << 20;

// A huge page that takes longer than this to populate is not worth it. On a
// virtual machine whose host takes back free memory, the kernel's huge pages
// at times come only as fast as the host hands back each small page of them:
// some 5 ms a huge page, one after another even when parts fault them side
// by side, against 0.05 ms when they come quickly and 0.5 ms for the same
// memory on small pages, which come at that pace either way (and side by
// side). So huge pages are populated one at a time while they come quickly,
// faster than small pages on every core; once one does not, the rest goes on
// small pages, in parts.
constexpr std::chrono::microseconds kSlowHugePage{1000};

// False when the kernel has no memory for the pages. `huge`: the mapping
// asks for huge pages.
bool Populate(void* p, std::size_t mapped, bool huge) {
  char* const base = static_cast<char*>(p);
  const auto populate = [base](std::size_t from, std::size_t to) {
    return ::madvise(base + from, to - from, MADV_POPULATE_WRITE) == 0 || errno != ENOMEM;
  };
  std::size_t done = 0;
  while (huge && done < mapped) {
    const std::size_t next = std::min(mapped, done + kHugePage);
    const auto start = std::chrono::steady_clock::now();
    if (!populate(done, next)) return false;
    done = next;
    if (std::chrono::steady_clock::now() - start > kSlowHugePage) {
      if (done < mapped) ::madvise(base + done, mapped - done, MADV_NOHUGEPAGE);
      break;
    }
  }
  if (done == mapped) return true;
  const std::size_t pages = (mapped - done + kHugePage - 1) / kHugePage;
  const int parts = PartsFor(mapped - done, kMinPopulatedPerPart);
  std::array<bool, kMaxParts> outOfMemory{};
  RunParts(parts, [&](int part) {
    const std::size_t begin = done + PartBegin(pages, parts, part) * kHugePage;
    const std::size_t end = std::min(mapped, done + PartEnd(pages, parts, part) * kHugePage);
    if (begin < end && !populate(begin, end)) outOfMemory[static_cast<std::size_t>(part)] = true;
  });
  return std::none_of(outOfMemory.begin(), outOfMemory.end(), [](bool failed) { return failed; });
}

// The last large array freed, kept populated for the next large one it can
// hold: a sort writes into a block as large as the one it reads, and the
// block before that one is free by then; a match's selection fits in the
// block the sort let go. Taking it back spares populating memory again and
// unmapping the old block (for 1.6 GB on small pages, some 0.1 to 0.8 s and
// 150 ms). What the array leaves of it stays kept; a kept block too small
// for an array goes first, so the program holds at most one block more than
// its lists, as while a sort runs.
struct KeptBlock {
  void* p = nullptr;
  std::size_t mapped = 0;
};
std::mutex keptMutex;
KeptBlock kept;

KeptBlock TakeKept() {
  const std::lock_guard lock(keptMutex);
  return std::exchange(kept, KeptBlock{});
}

// Keeps the mapping p..p+mapped, in place of the one kept before.
void Keep(void* p, std::size_t mapped) noexcept {
  KeptBlock older;
  {
    const std::lock_guard lock(keptMutex);
    older = std::exchange(kept, KeptBlock{p, mapped});
  }
  if (older.p != nullptr) ::munmap(older.p, older.mapped);
}

}  // namespace

void* AllocateArray(std::size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  const std::size_t mapped = MappedBytes(bytes);
  KeptBlock reused = TakeKept();
  if (reused.p != nullptr && reused.mapped < mapped) {
    ::munmap(reused.p, reused.mapped);
    reused = KeptBlock{};
  }
  void* p = nullptr;
  try {
    // The kept block is the process's already: the check counts it as free.
    CheckMemory(bytes, reused.mapped);
  } catch (...) {
    if (reused.p != nullptr) ::munmap(reused.p, reused.mapped);
    throw;
  }
  if (const MemoryRefusal refusal = Refusal(); refusal != nullptr && refusal(true, bytes)) {
    // As when the system has no mapping to give.
    if (reused.p != nullptr) ::munmap(reused.p, reused.mapped);
  } else if (reused.p != nullptr) {
    if (reused.mapped > mapped) Keep(static_cast<char*>(reused.p) + mapped, reused.mapped - mapped);
    return reused.p;
  } else if (bytes >= kHugeArrayBytes) {
    p = MapAligned(mapped);
    if (p != nullptr) ::madvise(p, mapped, MADV_HUGEPAGE);
  } else {
    p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  }
  if (p == nullptr) throw std::bad_alloc();
  bool populated = false;
  try {
    populated = Populate(p, mapped, bytes >= kHugeArrayBytes);
  } catch (...) {
    ::munmap(p, mapped);
    throw;
  }
  if (!populated) {
    ::munmap(p, mapped);
    throw std::bad_alloc();
  }
  return p;
}

void FreeArray(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kLargeArrayBytes) {
    ::operator delete(p);
    return;
  }
  Keep(p, MappedBytes(bytes));
}
