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

// With `own`, only allocations the program's own code asks for count towards
// the Nth and fail: those called from the test program (with the libraries
// linked into it) or from the C++ library (a string's or a vector's room),
// never those a shared library such as Qt makes for itself, which is not
// written to survive them. Without (the default), every allocation counts.
void CountOwnAllocationsOnly(bool own);
