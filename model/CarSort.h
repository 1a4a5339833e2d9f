#pragma once

// The car list's two orders, each a stable counting sort of the 16-byte
// records into a new block (Kolvaren::Sort):
// - by brand, in byte order: the distinct brands are ordered once, and the
//   cars then move by their brand's rank;
// - by year, newest first: the cars move by year, in one counting sort over
//   the span of years when it is no wider than the list is long (or 65,536
//   years), else in an LSD radix sort on two 16-bit halves.
// Both take memory only for their counts (and the radix sort's second
// block); both throw std::bad_alloc when that cannot be had.

#include <cstdint>

#include "Kolvaren.h"
#include "Memory.h"

using CarBlock = FilledLaterVector<CarRecord>;

// `to` holds cars.size() places, which get the cars in order.
void SortByBrand(const CarBlock& cars, const TextStore& texts, CarBlock& to);
void SortByYear(const CarBlock& cars, CarBlock& to);
