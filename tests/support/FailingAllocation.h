#pragma once

// Allocation that fails on demand, for tests of running out of memory. The
// program that links FailingAllocation.cpp has every operator new (plain,
// array and nothrow) pass there. Apart, so that no replaced operator is ever
// inlined into code that allocates with another.

// From now on the Nth allocation fails (n >= 1), and with `persistent` every
// one after it too, as when memory has run out for good.
void FailAllocation(long n, bool persistent);

// From now on the Nth allocation of the calling thread fails (n >= 1), once;
// other threads allocate as usual, whatever they do meanwhile.
void FailAllocationOnThisThread(long n);

// Back to allocating normally; true when an allocation failed since
// FailAllocation (or, on the calling thread, since FailAllocationOnThisThread).
bool StopFailingAllocations();
