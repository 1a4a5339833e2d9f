#pragma once

#include <cstddef>

// Throws std::bad_alloc when `bytes` more cannot be had without pushing the
// machine into swapping or the kernel's out-of-memory killer. Used before the
// large allocations a user can ask for (a list of N records), because the
// kernel overcommits and would otherwise kill the program later instead of
// failing the allocation.
void EnsureMemoryAvailable(std::size_t bytes);

// The estimate EnsureMemoryAvailable checks against: the smallest of the
// kernel's available memory, the cgroup's remaining limit and the address
// space limit. Bytes; SIZE_MAX when nothing is known.
std::size_t AvailableMemory();
