#pragma once

// Splitting one large job over the machine's cores. The lists spend most of
// their time on passes over every record; on a machine with more than one
// core those passes run in parts side by side.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>

// How many parts a pass over `items` items is worth: one per core the
// process may run on (its affinity, which taskset narrows), at most
// kMaxParts, and never so many that a part gets fewer than `minPerPart`
// items (starting a thread costs far more than a few thousand records).
inline constexpr int kMaxParts = 8;
int PartsFor(std::size_t items, std::size_t minPerPart);

// The items of part `part` of `parts` equal parts: [Begin, End).
inline std::size_t PartBegin(std::size_t items, int parts, int part) {
  return items / static_cast<std::size_t>(parts) * static_cast<std::size_t>(part) +
         std::min(items % static_cast<std::size_t>(parts), static_cast<std::size_t>(part));
}
inline std::size_t PartEnd(std::size_t items, int parts, int part) {
  return PartBegin(items, parts, part + 1);
}

// Runs body(part) for every part in 0..parts-1 (at most kMaxParts) at the
// same time: part 0 on the calling thread, each other part on a thread of its
// own (kept for the next pass), or on the calling thread after part 0 when no
// thread can be started.
// Returns when every part has ended, then rethrows the exception of the
// lowest-numbered part that threw.
void RunParts(int parts, const std::function<void(int part)>& body);

// The items of 0..items-1 that keep(i) accepts, in order, in parts on every
// core and in two passes: one counts them, so that make(count) can have the
// room for all at once, the other hands each to put(i, place), place being
// its position among those kept.
template <typename Keep, typename Make, typename Put>
void KeepInOrder(std::size_t items, std::size_t minPerPart, const Keep& keep, const Make& make,
                 const Put& put) {
  const int parts = PartsFor(items, minPerPart);
  std::array<std::size_t, kMaxParts + 1> starts{};
  RunParts(parts, [&](int part) {
    std::size_t found = 0;
    const std::size_t end = PartEnd(items, parts, part);
    for (std::size_t i = PartBegin(items, parts, part); i < end; ++i) found += keep(i) ? 1 : 0;
    starts[static_cast<std::size_t>(part) + 1] = found;
  });
  for (std::size_t part = 0; part < static_cast<std::size_t>(parts); ++part) {
    starts[part + 1] += starts[part];
  }
  make(starts[static_cast<std::size_t>(parts)]);
  RunParts(parts, [&](int part) {
    std::size_t place = starts[static_cast<std::size_t>(part)];
    const std::size_t end = PartEnd(items, parts, part);
    for (std::size_t i = PartBegin(items, parts, part); i < end; ++i) {
      if (keep(i)) put(i, place++);
    }
  });
}
