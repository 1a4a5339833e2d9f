#include "CarSort.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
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

std::atomic<std::size_t> g_maxCarsOrderedInPlace{kMaxCarsOrderedInPlace};
std::atomic<std::size_t> g_maxRankedBrands{kMaxRankedBrands};

std::size_t MaxRankedBrands() {
  return g_maxRankedBrands.load(std::memory_order_relaxed);
}

// One part's distinct brands, numbered in the order they first occur there:
// an open-addressing table of hashes and numbers, at most half full. A list's
// few brands keep it in the cache, and a car costs one hash of its brand and
// mostly one comparison, several times less than in a node-based map.
class PartBrands {
 public:
  static constexpr std::uint32_t kTooMany = ~std::uint32_t{0};

  // The brand's number, a new one for a brand not seen before; kTooMany
  // instead of a number beyond the most brands ranked.
  std::uint32_t NumberOf(std::string_view brand) {
    const std::uint64_t hash = Hash(brand);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      Slot& slot = slots_[i];
      if (slot.number == kFree) {
        if (brands_.size() >= maxBrands_) return kTooMany;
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
  std::size_t maxBrands_ = MaxRankedBrands();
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
  if (all.size() > MaxRankedBrands()) return false;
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

// Moves every car once, straight into its place in a new array, and ends the
// old one while it is still in the cache, by the positions in their new
// order. Used only where there are no small keys (more distinct brands or a
// wider span of years than counting can take).
void ReorderByPositions(RecordArray<Avto>& items, const Reordering& plan) {
  items.Rearrange([&plan](Avto* from, Avto* to) {
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
      Avto& car = from[plan.order[i]];
      ::new (static_cast<void*>(to + i)) Avto(std::move(car));
      car.~Avto();
    }
  });
}

// Calls body(keyOf), keyOf(cars, i) giving the key of car i of `cars`: taken
// from the car's year, or from the plan's keys.
template <typename Key, typename Body>
void WithKeys(const Reordering& plan, const Key* keys, Body body) {
  if (plan.keysFromYears) {
    const std::int64_t newest = plan.newestYear;
    body([newest](const Avto* cars, std::size_t i) {
      return static_cast<std::uint32_t>(newest - cars[i].PGod());
    });
  } else {
    body([keys](const Avto* /*cars*/, std::size_t i) { return std::uint32_t{keys[i]}; });
  }
}

// Puts items[0..n) in the order `from` gives (from[place] = where the item
// for that place is now) where they lie, moving each item once: every cycle
// of the order is followed from its first place, each place taking its item
// from the next. The order is used up (every entry ends as its own place).
// A scout runs a few places ahead along the cycle, fetching the items to come.
void PermuteInPlace(Avto* items, std::uint32_t* from, std::size_t n) noexcept {
  constexpr int kAhead = 8;
  for (std::size_t start = 0; start < n; ++start) {
    if (from[start] == start) continue;
    Avto held = std::move(items[start]);
    std::size_t ahead = start;
    for (int step = 0; step < kAhead && (ahead = from[ahead]) != start; ++step) {
      __builtin_prefetch(items + ahead);
    }
    std::size_t place = start;
    for (;;) {
      const std::size_t next = from[place];
      from[place] = static_cast<std::uint32_t>(place);
      if (next == start) {
        items[place] = std::move(held);
        break;
      }
      if (ahead != start && (ahead = from[ahead]) != start) {
        // A car may span two cache lines.
        const char* car = reinterpret_cast<const char*>(items + ahead);
        __builtin_prefetch(car);
        __builtin_prefetch(car + sizeof(Avto) - 1);
      }
      items[place] = std::move(items[next]);
      place = next;
    }
  }
}

// Orders the whole list where it lies: the new place of every car is found
// on every core, then the cars move along the cycles of the order. Takes
// memory for one position per car only.
void OrderInPlace(RecordArray<Avto>& cars, Reordering& plan) {
  LargeVector<std::uint32_t> from(cars.size());
  CountsToPlaces(plan);
  const Avto* data = cars.data();
  WithKeys(plan, plan.keys.data(), [&plan, &from, data](auto keyOf) {
    RunParts(plan.parts, [&plan, &from, data, &keyOf](int part) {
      std::uint32_t* next = CountsOf(plan, part);
      for (std::size_t i = Begin(plan, part), end = End(plan, part); i < end; ++i) {
        from[next[keyOf(data, i)]++] = static_cast<std::uint32_t>(i);
      }
    });
  });
  PermuteInPlace(cars.data(), from.data(), cars.size());
}

// Groups of consecutive keys, for lists too long to be ordered in place in
// one go: each group holds at most a given number of cars, or a single key.
struct Groups {
  std::vector<std::uint32_t> ofKey;
  struct Group {
    std::uint32_t firstKey = 0;
    std::uint32_t endKey = 0;
    std::size_t cars = 0;
    std::size_t keys = 0;   // distinct keys with cars
    std::size_t first = 0;  // its first place in the list
  };
  std::vector<Group> groups;
  // Over the groups of more than one key: the most cars and the widest span
  // of keys, for the room that ordering each of them takes.
  std::size_t mostCars = 0;
  std::size_t widestKeys = 0;
  // The parts the move into the groups runs in: the plan's, or one.
  int moveParts = 1;
};

// While a list moves into its groups, every part fills the next 2 MiB page
// of each group in turn: this many pages at once, partly filled, are the
// memory the move takes beyond one array.
constexpr std::size_t kMaxGroupsFilledAtOnce = 64;

Groups GroupKeys(const Reordering& plan, std::size_t maxCars) {
  std::vector<std::size_t> carsOf(plan.keyCount, 0);
  for (int part = 0; part < plan.parts; ++part) {
    const std::uint32_t* counts =
        plan.counts.data() + static_cast<std::size_t>(part) * plan.keyCount;
    for (std::size_t key = 0; key < plan.keyCount; ++key) carsOf[key] += counts[key];
  }
  const auto keys = static_cast<std::size_t>(
      std::count_if(carsOf.begin(), carsOf.end(), [](std::size_t cars) { return cars > 0; }));
  // Few keys (the years of most lists) are each a group of their own: the
  // move then leaves every group in order, in one part if there are too many
  // keys for every part to fill a page of each.
  Groups made;
  made.moveParts = plan.parts;
  if (keys <= kMaxGroupsFilledAtOnce) {
    maxCars = 1;
    if (keys * static_cast<std::size_t>(plan.parts) > kMaxGroupsFilledAtOnce) made.moveParts = 1;
  }
  made.ofKey.resize(plan.keyCount);
  Groups::Group group;
  const auto close = [&made, &group](std::uint32_t endKey) {
    group.endKey = endKey;
    if (group.keys > 1) {
      made.mostCars = std::max(made.mostCars, group.cars);
      made.widestKeys = std::max<std::size_t>(made.widestKeys, group.endKey - group.firstKey);
    }
    made.groups.push_back(group);
  };
  for (std::size_t key = 0; key < plan.keyCount; ++key) {
    const std::size_t cars = carsOf[key];
    if (cars > 0 && group.cars > 0 && group.cars + cars > maxCars) {
      close(static_cast<std::uint32_t>(key));
      group = Groups::Group{static_cast<std::uint32_t>(key), 0, 0, 0,
                            made.groups.back().first + made.groups.back().cars};
    }
    made.ofKey[key] = static_cast<std::uint32_t>(made.groups.size());
    group.cars += cars;
    group.keys += cars > 0 ? 1 : 0;
  }
  close(static_cast<std::uint32_t>(plan.keyCount));
  return made;
}

// The keys of a list that is moved in groups, at their new places: every
// counted key fits in 16 bits.
using MovedKeys = LargeVector<std::uint16_t>;

// Moves the cars of one part to the places of their groups in `to`, ends
// each right after, and every few thousand cars calls release(begin, i) to
// give back the memory of the part's cars so far: the new array fills about
// as fast as the old one empties. The cars' own keys go along to their new
// places, where there are keys.
template <typename KeyOf, typename Release>
void ScatterToGroups(Reordering& groupPlan, const Groups& groups, int part, Avto* from, Avto* to,
                     KeyOf keyOf, const std::uint32_t* keys, std::uint16_t* keysTo,
                     const Release& release) {
  constexpr std::size_t kReleaseEvery = std::size_t{1} << 15;
  constexpr std::size_t kAhead = 16;
  std::uint32_t* next = CountsOf(groupPlan, part);
  const std::size_t begin = Begin(groupPlan, part);
  const std::size_t end = End(groupPlan, part);
  for (std::size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) {
      const char* place =
          reinterpret_cast<const char*>(to + next[groups.ofKey[keyOf(from, i + kAhead)]]);
      __builtin_prefetch(place, 1);
      __builtin_prefetch(place + sizeof(Avto) - 1, 1);
    }
    const std::uint32_t key = keyOf(from, i);
    const std::uint32_t place = next[groups.ofKey[key]]++;
    if (keysTo != nullptr) keysTo[place] = static_cast<std::uint16_t>(keys[i]);
    ::new (static_cast<void*>(to + place)) Avto(std::move(from[i]));
    from[i].~Avto();
    if ((i - begin + 1) % kReleaseEvery == 0) release(begin, i + 1);
  }
}

// Orders the cars of every group of more than one key where they lie, the
// groups shared out over the parts. Runs after the cars have moved, so it
// must not throw: its room, and the function RunParts runs it through, are
// had before the first car moves. It finds the cars in their new array.
struct GroupOrdering {
  const Reordering& plan;
  const Groups& groups;
  RecordArray<Avto>& moved;
  const std::uint16_t* keys;
  std::vector<LargeVector<std::uint32_t>>& from;
  std::vector<std::vector<std::uint32_t>>& counts;

  void Run(int part) const {
    Avto* const cars = moved.data();
    std::uint32_t* places = from[static_cast<std::size_t>(part)].data();
    std::vector<std::uint32_t>& next = counts[static_cast<std::size_t>(part)];
    WithKeys(plan, keys, [&](auto keyOf) {
      for (std::size_t g = static_cast<std::size_t>(part); g < groups.groups.size();
           g += static_cast<std::size_t>(plan.parts)) {
        const Groups::Group& group = groups.groups[g];
        if (group.keys < 2) continue;
        Avto* first = cars + group.first;
        const auto keyIn = [&](std::size_t i) {
          return keyOf(cars, group.first + i) - group.firstKey;
        };
        std::fill_n(next.begin(), group.endKey - group.firstKey, 0u);
        for (std::size_t i = 0; i < group.cars; ++i) ++next[keyIn(i)];
        std::uint32_t place = 0;
        for (std::size_t k = 0; k < group.endKey - group.firstKey; ++k) {
          place += std::exchange(next[k], place);
        }
        for (std::size_t i = 0; i < group.cars; ++i) {
          places[next[keyIn(i)]++] = static_cast<std::uint32_t>(i);
        }
        PermuteInPlace(first, places, group.cars);
      }
    });
  }
};

// A list too long to be ordered in place at once: its cars move once into
// a new array, group by group of keys, while the old array gives its memory
// back; then each group is ordered where it lies. All the memory that takes
// is had before the first car moves.
void OrderByGroups(RecordArray<Avto>& cars, Reordering& plan, std::size_t maxCarsInPlace) {
  // Groups of half the cars that could be ordered in place order faster,
  // their positions fitting the caches better; smaller ones would leave too
  // many pages partly filled during the move.
  const Groups groups = GroupKeys(plan, std::max<std::size_t>(maxCarsInPlace / 2, 1));
  Reordering groupPlan;
  groupPlan.cars = plan.cars;
  groupPlan.parts = groups.moveParts;
  groupPlan.keyCount = groups.groups.size();
  groupPlan.counts.assign(static_cast<std::size_t>(groupPlan.parts) * groupPlan.keyCount, 0);
  for (int part = 0; part < plan.parts; ++part) {
    const std::uint32_t* counts = CountsOf(plan, part);
    std::uint32_t* groupCounts = CountsOf(groupPlan, groupPlan.parts == plan.parts ? part : 0);
    for (std::size_t key = 0; key < plan.keyCount; ++key) {
      groupCounts[groups.ofKey[key]] += counts[key];
    }
  }
  CountsToPlaces(groupPlan);
  MovedKeys movedKeys(plan.keysFromYears ? 0 : cars.size());
  std::vector<LargeVector<std::uint32_t>> from(static_cast<std::size_t>(plan.parts));
  std::vector<std::vector<std::uint32_t>> counts(static_cast<std::size_t>(plan.parts));
  for (int part = 0; part < plan.parts && groups.mostCars > 0; ++part) {
    from[static_cast<std::size_t>(part)].resize(groups.mostCars);
    counts[static_cast<std::size_t>(part)].resize(groups.widestKeys);
  }
  const GroupOrdering ordering{plan, groups, cars, movedKeys.data(), from, counts};
  const std::function<void(int part)> orderGroups = [&ordering](int part) { ordering.Run(part); };
  WithKeys(plan, plan.keys.data(), [&](auto keyOf) {
    cars.RearrangeGivingBack([&](Avto* old, Avto* to, auto releaseCars) {
      // The keys are read front to back along with the cars, and go too.
      const auto release = [&plan, &releaseCars](std::size_t begin, std::size_t end) {
        releaseCars(begin, end);
        constexpr std::size_t kBytes = sizeof(plan.keys[0]);
        ReleaseArrayPages(plan.keys.data(), plan.keys.capacity() * kBytes, begin * kBytes,
                          end * kBytes);
      };
      RunParts(groupPlan.parts, [&](int part) {
        ScatterToGroups(groupPlan, groups, part, old, to, keyOf, plan.keys.data(),
                        plan.keysFromYears ? nullptr : movedKeys.data(), release);
      });
    });
  });
  plan.keys = Keys();
  RunParts(plan.parts, orderGroups);
}

}  // namespace

// The order is that of an exchange sort of adjacent cars with a strict
// comparison: equal keys never change places. Any stable sort with the same
// comparison gives exactly that order; these run in O(n log n) or better on
// small keys, and move the cars where they lie, or into a new array that the
// old one gives its memory to as it empties.
void SortCars(RecordArray<Avto>& cars, std::uint8_t sortKey, int parts,
              std::size_t maxCarsInPlace) {
  if (sortKey != 0 && sortKey != 1) return;
  if (cars.size() < 2) return;
  parts = std::clamp(parts, 1, kMaxParts);
  maxCarsInPlace = std::max<std::size_t>(maxCarsInPlace, 1);
  Reordering plan = sortKey == 1 ? ByBrand(cars, parts) : ByYearNewestFirst(cars, parts);
  if (!plan.order.empty()) {
    ReorderByPositions(cars, plan);
  } else if (cars.size() <= maxCarsInPlace) {
    OrderInPlace(cars, plan);
  } else {
    OrderByGroups(cars, plan, maxCarsInPlace);
  }
}

void SortCars(RecordArray<Avto>& cars, std::uint8_t sortKey, int parts) {
  SortCars(cars, sortKey, parts, g_maxCarsOrderedInPlace.load(std::memory_order_relaxed));
}

SortLimits SetSortLimits(SortLimits limits) {
  return {g_maxCarsOrderedInPlace.exchange(limits.maxCarsOrderedInPlace),
          g_maxRankedBrands.exchange(limits.maxRankedBrands)};
}
