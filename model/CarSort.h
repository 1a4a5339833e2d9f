#pragma once

// The sorts of the car list (Kolvaren::Sort), apart from the list so that
// the way a sort is split over the cores can be chosen and tested.

#include <cstddef>
#include <cstdint>

#include "Avtomobil.h"
#include "RecordArray.h"

// A sort is split into parts only when each part gets at least this many
// cars: below that, starting a thread costs more than the part's work.
inline constexpr std::size_t kMinSortedCarsPerPart = std::size_t{1} << 15;

// Sorts as Kolvaren::Sort describes: 1 by brand ascending (byte order), 0 by
// year newest first, stable; any other key changes nothing. Every pass over
// the cars runs in `parts` parts side by side (clamped to 1..kMaxParts); the
// order is the same for any number of parts. At most INT32_MAX cars, as a
// list holds. Throws std::bad_alloc when the memory for the sort cannot be
// had, and the cars are then unchanged.
void SortCars(RecordArray<Avto>& cars, std::uint8_t sortKey, int parts);

// Up to this many cars are ordered where they lie, in one go: the position
// of each car that takes its place is all the memory that needs, and those
// positions still fit the processor's caches well enough. A longer list moves
// into a new array in groups of consecutive keys of at most this many cars
// each (or of one key), the old array giving back its memory as it empties,
// and each group is then ordered where it lies.
inline constexpr std::size_t kMaxCarsOrderedInPlace = std::size_t{1} << 20;

// SortCars with another limit, for tests of the way long lists are sorted.
void SortCars(RecordArray<Avto>& cars, std::uint8_t sortKey, int parts, std::size_t maxCarsInPlace);

// A list usually holds few distinct brands; ranking them first lets the cars
// be reordered by a counting sort that reads each car once, in list order.
// Beyond this many distinct brands the ranks are not worth their table.
inline constexpr std::size_t kMaxRankedBrands = std::size_t{1} << 16;

// The limits SortCars without a limit of its own (every list's Sort) takes
// its way by. Tests lower them, so that short lists take the ways of long
// ones through the lists and the window; returns the limits before.
struct SortLimits {
  std::size_t maxCarsOrderedInPlace = kMaxCarsOrderedInPlace;
  std::size_t maxRankedBrands = kMaxRankedBrands;
};
SortLimits SetSortLimits(SortLimits limits);
