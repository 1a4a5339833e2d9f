/*
 * Replaces the global operator new and delete with versions over malloc and free, so that a test
 * can make a chosen allocation throw std::bad_alloc. The four forms of new share one path, which
 * runs down the calling thread's countdown, then the common one, and only then asks malloc. A test
 * arms a countdown, runs the code under test, then disarms and learns whether a failure was really
 * raised.
 */
#include "FailingAllocation.h"

#include <link.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
long g_allocationsUntilFailure = 0;  // 0: never fail
bool g_persistent = false;
bool g_failed = false;
// Plain values, so reading them needs nothing set up: operator new runs on
// every thread from its very start.
thread_local long t_allocationsUntilFailure = 0;  // 0: never fail
thread_local bool t_failed = false;
// The code of the program and of the C++ library: [begin, end) each.
struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};
std::array<CodeRange, 16> g_ownCode;
std::size_t g_ownCodeRanges = 0;
bool g_ownOnly = false;

int NoteOwnCode(dl_phdr_info* info, std::size_t /*size*/, void* /*data*/) {
  // The loader reports the main program with an empty name, so that entry stands for the test
  // program itself.
  const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  if (!program && std::strstr(info->dlpi_name, "libstdc++") == nullptr) return 0;
  for (int i = 0; i < info->dlpi_phnum && g_ownCodeRanges < g_ownCode.size(); ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    // Segment addresses are relative to where the object was loaded: a base of 0x5000 and a
    // p_vaddr of 0x1000 give a range beginning at 0x6000.
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    g_ownCode[g_ownCodeRanges++] = {begin, begin + segment.p_memsz};
  }
  return 0;
}

bool Counts(const void* caller) {
  if (!g_ownOnly) return true;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  for (std::size_t i = 0; i < g_ownCodeRanges; ++i) {
    if (at >= g_ownCode[i].begin && at < g_ownCode[i].end) return true;
  }
  return false;
}

void* Allocate(std::size_t size, const void* caller) {
  // Counts comes before the decrement, so a caller that does not count leaves the countdown alone.
  // With n = 3 it goes 2, 1, 0 and the third allocation throws; at 0 the first test switches it
  // off, hence once only.
  if (t_allocationsUntilFailure > 0 && Counts(caller) && --t_allocationsUntilFailure == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (g_allocationsUntilFailure > 0 && Counts(caller) && --g_allocationsUntilFailure == 0) {
    g_failed = true;
    // Back to 1, so the next counted allocation reaches 0 again and fails too.
    if (g_persistent) g_allocationsUntilFailure = 1;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhaustion here, while new must give a
  // non-null pointer even for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void CountOwnAllocationsOnly(bool own) {
  if (own && g_ownCodeRanges == 0) dl_iterate_phdr(NoteOwnCode, nullptr);
  g_ownOnly = own;
}

void FailAllocation(long n, bool persistent) {
  g_failed = false;
  t_failed = false;
  g_persistent = persistent;
  g_allocationsUntilFailure = n;
}

void FailAllocationOnThisThread(long n) {
  g_failed = false;
  t_failed = false;
  t_allocationsUntilFailure = n;
}

bool StopFailingAllocations() {
  g_allocationsUntilFailure = 0;
  t_allocationsUntilFailure = 0;
  return g_failed || t_failed;
}

// Each form takes its own caller, as the one who asks.
void* operator new(std::size_t size) {
  return Allocate(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size) {
  return Allocate(size, __builtin_return_address(0));
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size, __builtin_return_address(0));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size, __builtin_return_address(0));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}
