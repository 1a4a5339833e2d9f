#include "CarSort.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Memory.h"
#include "Parallel.h"

namespace {

using Keys = LargeVector<std::uint32_t>;

// How the cars are to be reordered: either a small key per car (equal keys
// keep their order, key 0 first) with each part's count of every key, or the
// positions in their new order.
struct Reordering {
  int parts = 1;
  Keys keys;
  std::size_t keyCount = 0;
  // counts[part * keyCount + key]: the part's cars with that key. A list
  // holds at most INT32_MAX cars, so every count and place fits.
  std::vector<std::uint32_t> counts;
  Keys order;
};

std::size_t Begin(const Reordering& plan, int part) {
  return PartBegin(plan.keys.size(), plan.parts, part);
}
std::size_t End(const Reordering& plan, int part) {
  return PartEnd(plan.keys.size(), plan.parts, part);
}

// The counts of a part's keys, taken while the part's keys are written.
std::uint32_t* CountsOf(Reordering& plan, int part) {
  return plan.counts.data() + static_cast<std::size_t>(part) * plan.keyCount;
}

// A list usually holds few distinct brands; ranking them first lets the cars
// be reordered by a counting sort that reads each car once, in list order.
// Beyond this many distinct brands the ranks are not worth their table.
constexpr std::size_t kMaxRankedBrands = 1 << 16;

// One part's distinct brands, numbered in the order they first occur there.
struct PartBrands {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> brands;
  bool tooMany = false;
};

// The rank of every car's brand among the distinct brands of the whole list
// in byte order, or false when there are too many distinct brands. Each part
// numbers its own brands; the distinct brands of all parts are then sorted
// once, and each part translates its numbers into ranks.
bool RankBrands(const RecordArray<Avto>& cars, Reordering& plan) {
  std::vector<PartBrands> local(static_cast<std::size_t>(plan.parts));
  plan.keys.resize(cars.size());
  RunParts(plan.parts, [&cars, &plan, &local](int part) {
    PartBrands& mine = local[static_cast<std::size_t>(part)];
    for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
      const std::string_view brand = cars[i].PMarka();
      auto [it, added] =
          mine.ids.try_emplace(brand, static_cast<std::uint32_t>(mine.brands.size()));
      if (added) {
        // The whole list has at least as many distinct brands as one part.
        if (mine.brands.size() == kMaxRankedBrands) {
          mine.tooMany = true;
          return;
        }
        mine.brands.push_back(brand);
      }
      plan.keys[i] = it->second;
    }
  });
  std::vector<std::string_view> all;
  for (const PartBrands& mine : local) {
    if (mine.tooMany) return false;
    all.insert(all.end(), mine.brands.begin(), mine.brands.end());
  }
  std::sort(all.begin(), all.end(), TextLess);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.size() > kMaxRankedBrands) return false;
  plan.keyCount = all.size();
  plan.counts.assign(static_cast<std::size_t>(plan.parts) * plan.keyCount, 0);
  RunParts(plan.parts, [&plan, &local, &all](int part) {
    const PartBrands& mine = local[static_cast<std::size_t>(part)];
    std::vector<std::uint32_t> rank(mine.brands.size());
    for (std::size_t id = 0; id < rank.size(); ++id) {
      rank[id] = static_cast<std::uint32_t>(
          std::lower_bound(all.begin(), all.end(), mine.brands[id], TextLess) - all.begin());
    }
    std::uint32_t* counts = CountsOf(plan, part);
    for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
      const std::uint32_t key = rank[plan.keys[i]];
      plan.keys[i] = key;
      ++counts[key];
    }
  });
  return true;
}

// Ascending brand order, equal brands in list order.
Reordering ByBrand(const RecordArray<Avto>& cars, int parts) {
  Reordering plan;
  plan.parts = parts;
  if (RankBrands(cars, plan)) return plan;
  plan = Reordering{};
  plan.order.resize(cars.size());
  std::iota(plan.order.begin(), plan.order.end(), 0u);
  std::stable_sort(plan.order.begin(), plan.order.end(), [&cars](std::uint32_t a, std::uint32_t b) {
    return TextLess(cars[a].PMarka(), cars[b].PMarka());
  });
  return plan;
}

// Years of a list usually span a few decades: a key per year of the span when
// it is small, a sort of (year, position) pairs otherwise.
constexpr std::int64_t kMaxCountedYearSpan = 1 << 16;

// From the newest year to the oldest, equal years in list order. The years
// are read from the cars once; the rest works on the small key array.
Reordering ByYearNewestFirst(const RecordArray<Avto>& cars, int parts) {
  Reordering plan;
  plan.parts = parts;
  plan.keys.resize(cars.size());
  struct Span {
    std::int32_t oldest = std::numeric_limits<std::int32_t>::max();
    std::int32_t newest = std::numeric_limits<std::int32_t>::min();
  };
  std::vector<Span> spans(static_cast<std::size_t>(parts));
  RunParts(parts, [&cars, &plan, &spans](int part) {
    Span span;
    for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
      const std::int32_t year = cars[i].PGod();
      plan.keys[i] = static_cast<std::uint32_t>(year);
      span.oldest = std::min(span.oldest, year);
      span.newest = std::max(span.newest, year);
    }
    spans[static_cast<std::size_t>(part)] = span;
  });
  Span whole;
  for (const Span& span : spans) {
    whole.oldest = std::min(whole.oldest, span.oldest);
    whole.newest = std::max(whole.newest, span.newest);
  }
  const std::int64_t newest = whole.newest;
  const std::int64_t span = newest - whole.oldest + 1;
  if (span <= kMaxCountedYearSpan) {
    plan.keyCount = static_cast<std::size_t>(span);
    plan.counts.assign(static_cast<std::size_t>(parts) * plan.keyCount, 0);
    RunParts(parts, [&plan, newest](int part) {
      std::uint32_t* counts = CountsOf(plan, part);
      for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
        const auto key =
            static_cast<std::uint32_t>(newest - static_cast<std::int32_t>(plan.keys[i]));
        plan.keys[i] = key;
        ++counts[key];
      }
    });
    return plan;
  }
  LargeVector<std::pair<std::int32_t, std::uint32_t>> pairs(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    pairs[i] = {static_cast<std::int32_t>(plan.keys[i]), static_cast<std::uint32_t>(i)};
  }
  plan = Reordering{};
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  plan.order.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) plan.order[i] = pairs[i].second;
  return plan;
}

// Turns each part's counts into the place of its first car of every key:
// the cars of a key start after all cars of smaller keys, and a part's cars
// of a key after those of the parts before it, which keeps the sort stable
// and gives every part places no other part writes.
void CountsToPlaces(Reordering& plan) {
  std::uint32_t place = 0;
  for (std::size_t key = 0; key < plan.keyCount; ++key) {
    for (int part = 0; part < plan.parts; ++part) {
      std::uint32_t& count = CountsOf(plan, part)[key];
      const std::uint32_t cars = count;
      count = place;
      place += cars;
    }
  }
}

// Moves every car once, straight into its place in a new array, and ends the
// old one while it is still in the cache. With keys, each part reads its own
// cars in list order and each goes to the next free place of its key: the
// writes run along one stream per key, which memory handles far better than
// cars fetched from all over the list.
void Reorder(RecordArray<Avto>& items, Reordering& plan) {
  if (!plan.order.empty()) {
    items.Rearrange([&plan](Avto* from, Avto* to) {
      for (std::size_t i = 0; i < plan.order.size(); ++i) {
        Avto& car = from[plan.order[i]];
        ::new (static_cast<void*>(to + i)) Avto(std::move(car));
        car.~Avto();
      }
    });
    return;
  }
  CountsToPlaces(plan);
  items.Rearrange([&plan](Avto* from, Avto* to) {
    RunParts(plan.parts, [&plan, from, to](int part) {
      std::uint32_t* next = CountsOf(plan, part);
      const std::uint32_t* keys = plan.keys.data();
      // Each stream's next place is fetched a few cars ahead, so that the
      // writes do not wait for memory one by one.
      constexpr std::size_t kAhead = 16;
      const std::size_t end = End(plan, part);
      for (std::size_t i = Begin(plan, part); i < end; ++i) {
        if (i + kAhead < end) {
          // A car may span two cache lines.
          const char* place = reinterpret_cast<const char*>(to + next[keys[i + kAhead]]);
          __builtin_prefetch(place, 1);
          __builtin_prefetch(place + sizeof(Avto) - 1, 1);
        }
        ::new (static_cast<void*>(to + next[keys[i]]++)) Avto(std::move(from[i]));
        from[i].~Avto();
      }
    });
  });
}

}  // namespace

// The order is that of an exchange sort of adjacent cars with a strict
// comparison: equal keys never change places. Any stable sort with the same
// comparison gives exactly that order; these run in O(n log n) or better on
// small keys and then move every car once.
void SortCars(RecordArray<Avto>& cars, std::uint8_t sortKey, int parts) {
  if (sortKey != 0 && sortKey != 1) return;
  if (cars.size() < 2) return;
  parts = std::clamp(parts, 1, kMaxParts);
  Reordering plan = sortKey == 1 ? ByBrand(cars, parts) : ByYearNewestFirst(cars, parts);
  Reorder(cars, plan);
}
