#include "Kolvaren.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Memory.h"

namespace {

template <typename Record>
LargeVector<Record> BlankRecords(std::int32_t n, const Record& blank) {
  LargeVector<Record> records;
  if (n <= 0) return records;
  records.assign(static_cast<std::size_t>(n), blank);
  return records;
}

// The count is a signed 32-bit value; a list never grows beyond it.
template <typename Record>
void EnsureRoomForOneMore(const LargeVector<Record>& items) {
  if (items.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::bad_alloc();
  }
}

template <typename Record>
bool InRange(const LargeVector<Record>& items, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

template <typename Record>
void ReserveFor(LargeVector<Record>& items, std::int32_t n) {
  if (n <= 0) return;
  const auto wanted = std::max(items.size(), static_cast<std::size_t>(n));
  // Far more room than asked for (kept from a larger list) goes back.
  if (items.capacity() > 2 * wanted && (items.capacity() - wanted) * sizeof(Record) > (1u << 20)) {
    LargeVector<Record> smaller;
    smaller.reserve(wanted);
    std::move(items.begin(), items.end(), std::back_inserter(smaller));
    items.swap(smaller);
  }
  if (static_cast<std::size_t>(n) <= items.capacity()) return;
  items.reserve(static_cast<std::size_t>(n));
}

void AppendCarRow(const Avto& car, Text& out) {
  AppendRowText(out, {car.PMarka(), IntText(car.PGod()).View(), car.PSostoianie(),
                      IntText(car.PCena()).View()});
}

using Keys = LargeVector<std::uint32_t>;

// How the cars are to be reordered: either a small key per car (equal keys
// keep their order, key 0 first), or the positions in their new order.
struct Reordering {
  Keys keys;
  std::size_t keyCount = 0;
  Keys order;
};

// A list usually holds few distinct brands; ranking them first lets the cars
// be reordered by a counting sort that reads each car once, in list order.
// Beyond this many distinct brands the ranks are not worth their table.
constexpr std::size_t kMaxRankedBrands = 1 << 16;

// The rank of every car's brand among the distinct brands in byte order, or
// false when there are too many distinct brands.
bool RankBrands(const LargeVector<Avto>& cars, Reordering& plan) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> brands;
  plan.keys.resize(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const std::string_view brand = cars[i].PMarka();
    auto [it, added] = ids.try_emplace(brand, static_cast<std::uint32_t>(brands.size()));
    if (added) {
      if (brands.size() == kMaxRankedBrands) return false;
      brands.push_back(brand);
    }
    plan.keys[i] = it->second;
  }
  std::vector<std::uint32_t> byBrand(brands.size());
  std::iota(byBrand.begin(), byBrand.end(), 0u);
  std::sort(byBrand.begin(), byBrand.end(),
            [&brands](std::uint32_t a, std::uint32_t b) { return TextLess(brands[a], brands[b]); });
  std::vector<std::uint32_t> rank(brands.size());
  for (std::size_t r = 0; r < byBrand.size(); ++r) rank[byBrand[r]] = static_cast<std::uint32_t>(r);
  for (std::uint32_t& k : plan.keys) k = rank[k];
  plan.keyCount = brands.size();
  return true;
}

// Ascending brand order, equal brands in list order.
Reordering ByBrand(const LargeVector<Avto>& cars) {
  Reordering plan;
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
Reordering ByYearNewestFirst(const LargeVector<Avto>& cars) {
  Reordering plan;
  plan.keys.resize(cars.size());
  std::int32_t oldest = std::numeric_limits<std::int32_t>::max();
  std::int32_t newest = std::numeric_limits<std::int32_t>::min();
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const std::int32_t year = cars[i].PGod();
    plan.keys[i] = static_cast<std::uint32_t>(year);
    oldest = std::min(oldest, year);
    newest = std::max(newest, year);
  }
  const std::int64_t span = std::int64_t{newest} - oldest + 1;
  if (span <= kMaxCountedYearSpan) {
    for (std::uint32_t& key : plan.keys) {
      key = static_cast<std::uint32_t>(std::int64_t{newest} - static_cast<std::int32_t>(key));
    }
    plan.keyCount = static_cast<std::size_t>(span);
    return plan;
  }
  LargeVector<std::pair<std::int32_t, std::uint32_t>> pairs(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    pairs[i] = {static_cast<std::int32_t>(plan.keys[i]), static_cast<std::uint32_t>(i)};
  }
  plan.keys = Keys();
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  plan.order.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) plan.order[i] = pairs[i].second;
  return plan;
}

// Moves every record once into a new array. With keys, the records are read
// in list order and each goes to the next free place of its key: the writes
// run along one stream per key, which memory handles far better than records
// fetched from all over the list.
template <typename Record>
void Reorder(LargeVector<Record>& items, const Reordering& plan, const Record& blank) {
  LargeVector<Record> sorted;
  if (plan.order.empty()) {
    std::vector<std::size_t> next(plan.keyCount + 1, 0);
    for (std::uint32_t k : plan.keys) ++next[k + 1];
    for (std::size_t k = 0; k < plan.keyCount; ++k) next[k + 1] += next[k];
    sorted.assign(items.size(), blank);
    // Each stream's next place is fetched a few records ahead, so that the
    // writes do not wait for memory one by one.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        // A record may span two cache lines.
        const char* place = reinterpret_cast<const char*>(&sorted[next[plan.keys[i + kAhead]]]);
        __builtin_prefetch(place, 1);
        __builtin_prefetch(place + sizeof(Record) - 1, 1);
      }
      sorted[next[plan.keys[i]]++] = std::move(items[i]);
    }
  } else {
    sorted.reserve(items.size());
    for (std::uint32_t from : plan.order) sorted.push_back(std::move(items[from]));
  }
  items.swap(sorted);
}

}  // namespace

Kolvaren::Kolvaren(std::int32_t n) : Items(BlankRecords(n, Avto(Text(), 0, Text(), 0))) {}

// The room stays for the records that usually follow (a load); Reserve gives
// back what a much smaller list does not need.
void Kolvaren::Clear() {
  Items.clear();
}

void Kolvaren::AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price) {
  EnsureRoomForOneMore(Items);
  Items.emplace_back(std::move(brand), year, std::move(condition), price);
}

void Kolvaren::SetCar(Text brand, std::int32_t year, Text condition, std::int32_t price,
                      std::int32_t index) {
  if (!InRange(Items, index)) return;
  Avto& car = Items[static_cast<std::size_t>(index)];
  car.PMarka(CapitalizeFirst(std::move(brand)));
  car.PGod(year);
  car.PSostoianie(CapitalizeFirst(std::move(condition)));
  car.PCena(price);
}

Text Kolvaren::CarText(std::int32_t index) const {
  Text row;
  AppendCarText(index, row);
  return row;
}

Text Kolvaren::SelectionText(std::int32_t index) const {
  Text row;
  AppendSelectionText(index, row);
  return row;
}

void Kolvaren::AppendCarText(std::int32_t index, Text& out) const {
  if (InRange(Items, index)) AppendCarRow(Items[static_cast<std::size_t>(index)], out);
}

void Kolvaren::AppendSelectionText(std::int32_t index, Text& out) const {
  if (InRange(Selection, index)) AppendCarRow(Selection[static_cast<std::size_t>(index)], out);
}

void Kolvaren::Reserve(std::int32_t n) {
  ReserveFor(Items, n);
}

void Kolvaren::Sort(std::uint8_t sortKey) {
  // The order is that of an exchange sort of adjacent cars with a strict
  // comparison: equal keys never change places. Any stable sort with the same
  // comparison gives exactly that order; these run in O(n log n) or better
  // on small keys and then move every car once.
  if (sortKey != 0 && sortKey != 1) return;
  if (Items.size() < 2) return;
  Reorder(Items, sortKey == 1 ? ByBrand(Items) : ByYearNewestFirst(Items),
          Avto(Text(), 0, Text(), 0));
}

void Kolvaren::SelectFor(const Text& brand, const Text& condition, std::int32_t budget) {
  Selection.clear();
  for (const Avto& car : Items) {
    if (car.PMarka() == brand || car.PSostoianie() == condition || car.PCena() == budget) {
      Selection.emplace_back(car.PMarka(), car.PGod(), car.PSostoianie(), car.PCena());
    }
  }
}

Kolvaren2::Kolvaren2(std::int32_t n)
    : Items(BlankRecords(n, Potrebitel(Text(), Text(), Text(), 0))) {}

void Kolvaren2::Clear() {
  Items.clear();
}

void Kolvaren2::AddRequest(Text phone, Text brand, Text condition, std::int32_t budget) {
  EnsureRoomForOneMore(Items);
  Items.emplace_back(std::move(phone), std::move(brand), std::move(condition), budget);
}

void Kolvaren2::SetRequest(Text phone, Text brand, Text condition, std::int32_t budget,
                           std::int32_t index) {
  if (!InRange(Items, index)) return;
  Potrebitel& request = Items[static_cast<std::size_t>(index)];
  request.PTelefon(std::move(phone));
  request.PMarka(CapitalizeFirst(std::move(brand)));
  request.PSostoianie(CapitalizeFirst(std::move(condition)));
  request.PCena(budget);
}

const Potrebitel* Kolvaren2::At(std::int32_t index) const {
  return InRange(Items, index) ? &Items[static_cast<std::size_t>(index)] : nullptr;
}

Text Kolvaren2::RequestText(std::int32_t index) const {
  Text row;
  AppendRequestText(index, row);
  return row;
}

void Kolvaren2::AppendRequestText(std::int32_t index, Text& out) const {
  const Potrebitel* r = At(index);
  if (r == nullptr) return;
  AppendRowText(out, {r->PTelefon(), r->PMarka(), r->PSostoianie(), IntText(r->PCena()).View()});
}

void Kolvaren2::Reserve(std::int32_t n) {
  ReserveFor(Items, n);
}

Text Kolvaren2::RequestBrand(std::int32_t index) const {
  const Potrebitel* r = At(index);
  return r != nullptr ? r->PMarka() : Text();
}

Text Kolvaren2::RequestCondition(std::int32_t index) const {
  const Potrebitel* r = At(index);
  return r != nullptr ? r->PSostoianie() : Text();
}

std::int32_t Kolvaren2::RequestBudget(std::int32_t index) const {
  const Potrebitel* r = At(index);
  return r != nullptr ? r->PCena() : 0;
}
