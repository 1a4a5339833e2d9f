#pragma once

// The car list's sorts as a test sets them (model/CarSort.cpp; the program
// never does): a span of years wider than maxYearSpanCounted is sorted by the
// LSD radix sort even when a counting sort over it would do, so that short
// lists take the way of wide spans through the lists and the window.

#include <cstdint>

std::uint64_t SetMaxYearSpanCounted(std::uint64_t span);

struct SortLimits {
  std::uint64_t maxYearSpanCounted = UINT64_MAX;
};
// The limits set; returns those before.
inline SortLimits SetSortLimits(SortLimits limits) {
  return {SetMaxYearSpanCounted(limits.maxYearSpanCounted)};
}
