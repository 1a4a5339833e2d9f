#pragma once

// Memory refused on demand, as FailingAllocation fails allocations: the
// memory checks and the mappings of large arrays (Memory.h's steps) answered
// by the test instead of the machine.

#include <cstddef>

#include "Memory.h"

// While a refusal is set, it is asked at each memory check
// (EnsureMemoryAvailable, `mapping` false), in place of the machine's
// estimate, and at each mapping of a large array (AllocateArray, from
// kLargeArrayBytes on, `mapping` true). A step it refuses fails as the
// machine's own would: the check throws std::bad_alloc, the mapping is not
// had; a check it does not refuse passes. Returns the refusal set before;
// the program never sets one (model/platform/Memory.cpp keeps it).
using MemoryRefusal = bool (*)(bool mapping, std::size_t bytes);
MemoryRefusal SetMemoryRefusal(MemoryRefusal refusal) noexcept;

namespace refusing_memory {
inline long stepsUntilRefusal = 0;  // 0: refuse none
inline bool refused = false;

inline bool Refuse(bool /*mapping*/, std::size_t /*bytes*/) {
  if (stepsUntilRefusal == 0) return false;
  if (stepsUntilRefusal > 1) {
    --stepsUntilRefusal;
    return false;
  }
  refused = true;
  return true;
}
}  // namespace refusing_memory

// From now on every step passes without the machine being asked, except the
// Nth (n >= 1) and every one after it, which are refused; n = 0 refuses none.
inline void RefuseMemoryFrom(long n) {
  refusing_memory::refused = false;
  refusing_memory::stepsUntilRefusal = n;
  SetMemoryRefusal(refusing_memory::Refuse);
}

// Back to the machine's own answers; true when a step was refused since
// RefuseMemoryFrom.
inline bool StopRefusingMemory() {
  SetMemoryRefusal(nullptr);
  refusing_memory::stepsUntilRefusal = 0;
  return refusing_memory::refused;
}
