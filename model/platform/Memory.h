#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Throws std::bad_alloc when `bytes` more cannot be had without pushing the
// machine into swapping or the kernel's out-of-memory killer. Used before the
// large allocations a user can ask for (a list of N records), because the
// kernel overcommits and would otherwise kill the program later instead of
// failing the allocation.
void EnsureMemoryAvailable(std::size_t bytes);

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
// on while the kernel hands them out quickly, else on small pages, the parts
// of a large one on every core):
// on a virtual machine one fault per 4 KiB page costs far more than that.
// A freed one is kept for the next array it can hold (a sort's block, as
// large as the one before it; a match's selection), which leaves the rest of
// it kept; a kept block too small for an array goes back to the system
// first. Arrays from kLargeArrayBytes on are checked with
// EnsureMemoryAvailable first (a kept block counted as free);
// smaller ones come from operator new.
inline constexpr std::size_t kLargeArrayBytes = std::size_t{1} << 20;
void* AllocateArray(std::size_t bytes);
void FreeArray(void* p, std::size_t bytes) noexcept;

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

// The same for arrays that are filled right after they grow (the blocks of
// records): the elements resize adds are default-initialised, which leaves
// plain values as the memory holds them, instead of being zeroed first and
// so written twice.
template <typename T>
struct FilledLaterAllocator : LargeArrayAllocator<T> {
  template <typename U>
  struct rebind {
    using other = FilledLaterAllocator<U>;
  };

  FilledLaterAllocator() = default;
  template <typename U>
  FilledLaterAllocator(const FilledLaterAllocator<U>& /*other*/) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using FilledLaterVector = std::vector<T, FilledLaterAllocator<T>>;
