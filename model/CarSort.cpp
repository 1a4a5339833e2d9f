#include "CarSort.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Stable: from[0..n) into to, by key(car) in 0..buckets-1.
template <typename Key>
void CountingSort(const CarRecord* from, std::size_t n, CarRecord* to, std::size_t buckets,
                  Key key) {
  LargeVector<std::uint32_t> next(buckets + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++next[key(from[i]) + 1];
  for (std::size_t b = 1; b < buckets; ++b) next[b] += next[b - 1];
  for (std::size_t i = 0; i < n; ++i) to[next[key(from[i])]++] = from[i];
}

// Ascending keys are descending years: the newest year is key 0.
std::uint32_t NewestFirst(const CarRecord& car) {
  return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) -
         static_cast<std::uint32_t>(car.year);
}

// A span of years wider than this is sorted by the LSD radix sort even when
// a counting sort over it would do. Only tests lower it (SetMaxYearSpanCounted
// is declared for them in tests/support/SortLimits.h), so that short lists
// take the way of wide spans too.
std::uint64_t maxYearSpanCounted = UINT64_MAX;

}  // namespace

std::uint64_t SetMaxYearSpanCounted(std::uint64_t span) {
  return std::exchange(maxYearSpanCounted, span);
}

void SortByBrand(const CarBlock& cars, const TextStore& texts, CarBlock& to) {
  constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> rank(texts.Count(), kUnused);
  std::vector<TextId> brands;
  for (const CarRecord& car : cars) {
    std::uint32_t& r = rank[car.text[CarTraits::kBrand]];
    if (r == kUnused) {
      r = 0;
      brands.push_back(car.text[CarTraits::kBrand]);
    }
  }
  std::sort(brands.begin(), brands.end(),
            [&texts](TextId a, TextId b) { return TextLess(texts[a], texts[b]); });
  for (std::size_t r = 0; r < brands.size(); ++r) rank[brands[r]] = static_cast<std::uint32_t>(r);
  CountingSort(cars.data(), cars.size(), to.data(), brands.size(),
               [&rank](const CarRecord& car) { return rank[car.text[CarTraits::kBrand]]; });
}

void SortByYear(const CarBlock& cars, CarBlock& to) {
  if (cars.empty()) return;
  std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t most = 0;
  for (const CarRecord& car : cars) {
    least = std::min(least, NewestFirst(car));
    most = std::max(most, NewestFirst(car));
  }
  const std::uint64_t span = std::uint64_t{most} - least + 1;
  constexpr std::size_t kDigit = std::size_t{1} << 16;
  if (span <= std::min(maxYearSpanCounted, std::max<std::uint64_t>(cars.size(), kDigit))) {
    CountingSort(cars.data(), cars.size(), to.data(), static_cast<std::size_t>(span),
                 [least](const CarRecord& car) { return NewestFirst(car) - least; });
    return;
  }
  CarBlock low(cars.size());
  CountingSort(cars.data(), cars.size(), low.data(), kDigit,
               [least](const CarRecord& car) { return (NewestFirst(car) - least) & 0xFFFF; });
  CountingSort(low.data(), low.size(), to.data(), kDigit,
               [least](const CarRecord& car) { return (NewestFirst(car) - least) >> 16; });
}
