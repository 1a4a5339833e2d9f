#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// Throws std::bad_alloc when `bytes` more cannot be had without pushing the
// machine into swapping or the kernel's out-of-memory killer. Used before the
// large allocations a user can ask for (a list of N records), because the
// kernel overcommits and would otherwise kill the program later instead of
// failing the allocation.
void EnsureMemoryAvailable(std::size_t bytes);

// For tests of running out of memory: while a refusal is set, it is asked at
// each memory check (EnsureMemoryAvailable), in place of the machine's
// estimate, and at each mapping of a large array (AllocateArray,
// AllocateArrayLazily, from kLargeArrayBytes on). A step it refuses fails as
// the machine's own would: the check throws std::bad_alloc, the mapping is
// not had; a check it does not refuse passes. Returns the refusal set before;
// none (nullptr) is set in the program.
enum class MemoryStep { kCheck, kMapping };
using MemoryRefusal = bool (*)(MemoryStep step, std::size_t bytes);
MemoryRefusal SetMemoryRefusal(MemoryRefusal refusal) noexcept;

// The estimate EnsureMemoryAvailable checks against: the smallest of
// SystemMemoryLeft("/") and AddressSpaceLeft(). Bytes; SIZE_MAX when nothing
// is known.
std::size_t AvailableMemory();

// What the machine and this process's memory cgroups still give, read from
// the files under `root` ("/" for the real ones; tests point it at a fake
// tree): the kernel's MemAvailable (proc/meminfo) and, for every memory
// cgroup from the process's own (proc/self/cgroup, found through
// proc/self/mountinfo) up to its hierarchy's root, its limit less its use,
// counting the inactive file cache as free because the kernel drops that
// before it kills anything. cgroup v2 (memory.max, memory.current,
// memory.stat inactive_file) and v1 (memory.limit_in_bytes,
// memory.usage_in_bytes, memory.stat total_inactive_file) both count; the
// smallest figure wins. SIZE_MAX when nothing is known.
std::size_t SystemMemoryLeft(const std::string& root);

// How much more address space the process may map: its RLIMIT_AS less what
// it has mapped already (proc/self/statm). SIZE_MAX without a limit.
std::size_t AddressSpaceLeft();

// Large arrays (lists of records, texts of a grid) come straight from the
// kernel with all their pages populated at once (on 2 MiB pages from 8 MiB
// on, where the kernel offers them; the parts of a large one on every core):
// on a virtual machine one fault per 4 KiB page costs far more than that, and
// a freed array goes back to the system at once instead of lingering in the
// heap. Arrays from kLargeArrayBytes on are checked with EnsureMemoryAvailable
// first; smaller ones come from operator new.
inline constexpr std::size_t kLargeArrayBytes = std::size_t{1} << 20;
void* AllocateArray(std::size_t bytes);
// The same, but the pages of a large array come only as they are first
// written, for an array filled while another one is given back (see
// ReleaseArrayPages).
void* AllocateArrayLazily(std::size_t bytes);
void FreeArray(void* p, std::size_t bytes) noexcept;
// Gives the system back the whole pages of bytes [from, to) of an array of
// `bytes` from AllocateArray (no page at all of a small one): the array stays
// allocated, and its owner must not read that part again before writing it.
// For arrays emptied front to back while another fills up, so that the two
// never take their whole size at once.
void ReleaseArrayPages(void* p, std::size_t bytes, std::size_t from, std::size_t to) noexcept;

template <typename T>
struct LargeArrayAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateArray(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeArray(p, n * sizeof(T)); }

  friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;
