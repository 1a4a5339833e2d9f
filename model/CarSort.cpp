#include "CarSort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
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
  std::size_t cars = 0;
  int parts = 1;
  Keys keys;
  // Instead of keys: each car's key is newestYear - its year, taken from the
  // car as it moves.
  bool keysFromYears = false;
  std::int64_t newestYear = 0;
  std::size_t keyCount = 0;
  // counts[part * keyCount + key]: the part's cars with that key. A list
  // holds at most INT32_MAX cars, so every count and place fits.
  std::vector<std::uint32_t> counts;
  Keys order;
};

std::size_t Begin(const Reordering& plan, int part) {
  return PartBegin(plan.cars, plan.parts, part);
}
std::size_t End(const Reordering& plan, int part) {
  return PartEnd(plan.cars, plan.parts, part);
}

// The counts of a part's keys, taken while the part's keys are written.
std::uint32_t* CountsOf(Reordering& plan, int part) {
  return plan.counts.data() + static_cast<std::size_t>(part) * plan.keyCount;
}

// A list usually holds few distinct brands; ranking them first lets the cars
// be reordered by a counting sort that reads each car once, in list order.
// Beyond this many distinct brands the ranks are not worth their table.
constexpr std::size_t kMaxRankedBrands = 1 << 16;

// One part's distinct brands, numbered in the order they first occur there:
// an open-addressing table of hashes and numbers, at most half full. A list's
// few brands keep it in the cache, and a car costs one hash of its brand and
// mostly one comparison, several times less than in a node-based map.
class PartBrands {
 public:
  static constexpr std::uint32_t kTooMany = ~std::uint32_t{0};

  // The brand's number, a new one for a brand not seen before; kTooMany
  // instead of a number beyond kMaxRankedBrands.
  std::uint32_t NumberOf(std::string_view brand) {
    const std::uint64_t hash = Hash(brand);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      Slot& slot = slots_[i];
      if (slot.number == kFree) {
        if (brands_.size() == kMaxRankedBrands) return kTooMany;
        const auto number = static_cast<std::uint32_t>(brands_.size());
        brands_.push_back(brand);
        slot = {hash, number};
        if (2 * brands_.size() > slots_.size()) Grow();
        return number;
      }
      if (slot.hash == hash && brands_[slot.number] == brand) return slot.number;
    }
  }

  const std::vector<std::string_view>& Brands() const { return brands_; }

 private:
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t number = kFree;
  };

  static std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    return x;
  }

  static std::uint64_t Load(const char* p, std::size_t bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, bytes);
    return value;
  }

  // Every byte counts, so that brands alike but for a few bytes in the
  // middle do not pile up in one run of slots. The last bytes are read as
  // one word that may overlap the word before, instead of byte by byte.
  static std::uint64_t Hash(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ n;
    std::uint64_t last = 0;
    if (n >= 8) {
      for (std::size_t at = 0; at + 8 < n; at += 8) {
        hash = Mix(hash ^ Load(p + at, 8)) * 0x94D049BB133111EBu;
      }
      last = Load(p + n - 8, 8);
    } else if (n >= 4) {
      last = Load(p, 4) << 32 | Load(p + n - 4, 4);
    } else if (n > 0) {
      last = Load(p, 1) << 16 | Load(p + n / 2, 1) << 8 | Load(p + n - 1, 1);
    }
    return Mix(Mix(hash ^ last) * 0x94D049BB133111EBu);
  }

  std::size_t Mask() const { return slots_.size() - 1; }

  void Grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.number == kFree) continue;
      std::size_t i = slot.hash & Mask();
      while (slots_[i].number != kFree) i = (i + 1) & Mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_ = std::vector<Slot>(256);
  std::vector<std::string_view> brands_;
};

// The rank of every car's brand among the distinct brands of the whole list
// in byte order, or false when there are too many distinct brands. Each part
// numbers its own brands; the distinct brands of all parts are then sorted
// once, and each part translates its numbers into ranks.
bool RankBrands(const RecordArray<Avto>& cars, Reordering& plan) {
  std::vector<PartBrands> local(static_cast<std::size_t>(plan.parts));
  std::vector<char> tooMany(static_cast<std::size_t>(plan.parts), 0);
  plan.keys.resize(cars.size());
  RunParts(plan.parts, [&cars, &plan, &local, &tooMany](int part) {
    PartBrands& mine = local[static_cast<std::size_t>(part)];
    for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
      const std::uint32_t number = mine.NumberOf(cars[i].PMarka());
      // The whole list has at least as many distinct brands as one part.
      if (number == PartBrands::kTooMany) {
        tooMany[static_cast<std::size_t>(part)] = 1;
        return;
      }
      plan.keys[i] = number;
    }
  });
  if (std::find(tooMany.begin(), tooMany.end(), 1) != tooMany.end()) return false;
  std::vector<std::string_view> all;
  for (const PartBrands& mine : local) {
    all.insert(all.end(), mine.Brands().begin(), mine.Brands().end());
  }
  std::sort(all.begin(), all.end(), TextLess);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.size() > kMaxRankedBrands) return false;
  plan.keyCount = all.size();
  plan.counts.assign(static_cast<std::size_t>(plan.parts) * plan.keyCount, 0);
  RunParts(plan.parts, [&plan, &local, &all](int part) {
    const PartBrands& mine = local[static_cast<std::size_t>(part)];
    std::vector<std::uint32_t> rank(mine.Brands().size());
    for (std::size_t id = 0; id < rank.size(); ++id) {
      rank[id] = static_cast<std::uint32_t>(
          std::lower_bound(all.begin(), all.end(), mine.Brands()[id], TextLess) - all.begin());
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
  plan.cars = cars.size();
  plan.parts = parts;
  if (RankBrands(cars, plan)) return plan;
  plan = Reordering{};
  plan.order.resize(cars.size());
  std::iota(plan.order.begin(), plan.order.end(), 0u);
  // The merge sort takes a buffer of half the order from the heap, where the
  // kernel would rather kill the program than refuse it.
  EnsureMemoryAvailable(plan.order.size() / 2 * sizeof(plan.order[0]));
  std::stable_sort(plan.order.begin(), plan.order.end(), [&cars](std::uint32_t a, std::uint32_t b) {
    return TextLess(cars[a].PMarka(), cars[b].PMarka());
  });
  return plan;
}

// Years of a list usually span a few decades: a key per year of the span when
// it is small, a sort of (year, position) pairs otherwise.
constexpr std::int64_t kMaxCountedYearSpan = 1 << 16;

// The years of most lists lie within a few decades of the first car's. When
// a list is sorted in parts, each part counts its cars per year of a window
// around that year as it reads them: the years are read once before the move,
// which takes each car's key from the car itself, and no key array is made.
// False when a year lies outside the window.
bool CountYearsInWindow(const RecordArray<Avto>& cars, Reordering& plan) {
  constexpr std::int64_t kWindow = kMaxCountedYearSpan;
  plan.newestYear = std::clamp<std::int64_t>(std::int64_t{cars[0].PGod()} + kWindow / 2,
                                             std::numeric_limits<std::int32_t>::min() + kWindow - 1,
                                             std::numeric_limits<std::int32_t>::max());
  plan.keyCount = static_cast<std::size_t>(kWindow);
  plan.counts.assign(static_cast<std::size_t>(plan.parts) * plan.keyCount, 0);
  std::vector<char> outside(static_cast<std::size_t>(plan.parts), 0);
  RunParts(plan.parts, [&cars, &plan, &outside](int part) {
    std::uint32_t* counts = CountsOf(plan, part);
    for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
      const std::int64_t key = plan.newestYear - cars[i].PGod();
      if (key < 0 || key >= kWindow) {
        outside[static_cast<std::size_t>(part)] = 1;
        return;
      }
      ++counts[key];
    }
  });
  if (std::find(outside.begin(), outside.end(), 1) != outside.end()) return false;
  plan.keysFromYears = true;
  return true;
}

// From the newest year to the oldest, equal years in list order. The years
// are read from the cars once; the rest works on the small key array.
Reordering ByYearNewestFirst(const RecordArray<Avto>& cars, int parts) {
  Reordering plan;
  plan.cars = cars.size();
  plan.parts = parts;
  if (parts > 1 && CountYearsInWindow(cars, plan)) return plan;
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
    plan.newestYear = newest;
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

// Moves the cars of one part to their places by their keys.
template <typename KeyOf>
void Scatter(Reordering& plan, int part, Avto* from, Avto* to, KeyOf keyOf) {
  std::uint32_t* next = CountsOf(plan, part);
  // Each stream's next place is fetched a few cars ahead, so that the writes
  // do not wait for memory one by one.
  constexpr std::size_t kAhead = 16;
  const std::size_t end = End(plan, part);
  for (std::size_t i = Begin(plan, part); i < end; ++i) {
    if (i + kAhead < end) {
      // A car may span two cache lines.
      const char* place = reinterpret_cast<const char*>(to + next[keyOf(i + kAhead)]);
      __builtin_prefetch(place, 1);
      __builtin_prefetch(place + sizeof(Avto) - 1, 1);
    }
    ::new (static_cast<void*>(to + next[keyOf(i)]++)) Avto(std::move(from[i]));
    from[i].~Avto();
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
      if (plan.keysFromYears) {
        const std::int64_t newest = plan.newestYear;
        Scatter(plan, part, from, to, [from, newest](std::size_t i) {
          return static_cast<std::uint32_t>(newest - from[i].PGod());
        });
      } else {
        const std::uint32_t* keys = plan.keys.data();
        Scatter(plan, part, from, to, [keys](std::size_t i) { return keys[i]; });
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
