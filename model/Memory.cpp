#include "Memory.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>

#include "Parallel.h"

namespace {

// Memory is only estimated; keep this much back for everything else the
// program needs besides the one allocation being checked.
constexpr std::size_t kReserve = std::size_t{64} << 20;

std::size_t MemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") return static_cast<std::size_t>(kib) * 1024;
  }
  return SIZE_MAX;
}

std::size_t ReadNumber(const char* path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (in >> value) return static_cast<std::size_t>(value);
  return SIZE_MAX;  // missing file or "max"
}

std::size_t CgroupRemaining() {
  const std::size_t limit = ReadNumber("/sys/fs/cgroup/memory.max");
  if (limit == SIZE_MAX) return SIZE_MAX;
  const std::size_t used = ReadNumber("/sys/fs/cgroup/memory.current");
  if (used == SIZE_MAX || used >= limit) return used == SIZE_MAX ? limit : 0;
  return limit - used;
}

std::size_t AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::size_t AvailableMemory() {
  return std::min({MemAvailable(), CgroupRemaining(), AddressSpaceLimit()});
}

void EnsureMemoryAvailable(std::size_t bytes) {
  const std::size_t available = AvailableMemory();
  if (available == SIZE_MAX) return;
  if (available < kReserve || bytes > available - kReserve) throw std::bad_alloc();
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
// TLB misses of the sorts' scattered writes. At most one partly used 2 MiB
// page per array is wasted.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeArrayBytes = 4 * kHugePage;

std::size_t MappedBytes(std::size_t bytes) {
  return bytes < kHugeArrayBytes ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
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

// False when the kernel has no memory for the pages.
bool Populate(void* p, std::size_t mapped) {
  const std::size_t pages = (mapped + kHugePage - 1) / kHugePage;
  const int parts = PartsFor(mapped, kMinPopulatedPerPart);
  std::array<bool, kMaxParts> outOfMemory{};
  RunParts(parts, [p, mapped, pages, parts, &outOfMemory](int part) {
    const std::size_t begin = PartBegin(pages, parts, part) * kHugePage;
    const std::size_t end = std::min(mapped, PartEnd(pages, parts, part) * kHugePage);
    if (begin >= end) return;
    if (::madvise(static_cast<char*>(p) + begin, end - begin, MADV_POPULATE_WRITE) != 0 &&
        errno == ENOMEM) {
      outOfMemory[static_cast<std::size_t>(part)] = true;
    }
  });
  return std::none_of(outOfMemory.begin(), outOfMemory.end(), [](bool failed) { return failed; });
}

}  // namespace

void* AllocateArray(std::size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  EnsureMemoryAvailable(bytes);
  const std::size_t mapped = MappedBytes(bytes);
  void* p = nullptr;
  if (mapped != bytes) {
    p = MapAligned(mapped);
    if (p != nullptr) ::madvise(p, mapped, MADV_HUGEPAGE);
  } else {
    p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  }
  if (p == nullptr) throw std::bad_alloc();
  bool populated = false;
  try {
    populated = Populate(p, mapped);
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
  ::munmap(p, MappedBytes(bytes));
}
