/*
 * Replaces the global operator new and delete so that a chosen allocation throws std::bad_alloc.
 * Arming sets a countdown, shared or for one thread, which plain operator new lowers until the
 * call that brings it to zero fails. The array and nothrow forms forward to the plain one, so a
 * request is counted once whichever form it uses.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
long g_allocationsUntilFailure = 0;  // 0: never fail
bool g_persistent = false;
bool g_failed = false;
// Plain values, so reading them needs nothing set up: operator new runs on
// every thread from its very start.
thread_local long t_allocationsUntilFailure = 0;  // 0: never fail
thread_local bool t_failed = false;
}  // namespace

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

void* operator new(std::size_t size) {
  // With n = 3 the count goes 2, 1, 0 and the third call throws; at 0 the first test keeps the
  // countdown off.
  if (t_allocationsUntilFailure > 0 && --t_allocationsUntilFailure == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (g_allocationsUntilFailure > 0 && --g_allocationsUntilFailure == 0) {
    g_failed = true;
    // Set back to 1, the count reaches zero again on the very next call.
    if (g_persistent) g_allocationsUntilFailure = 1;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like running out of memory.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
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
