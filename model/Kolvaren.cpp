#include "Kolvaren.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Memory.h"

namespace {

template <typename Record>
std::vector<Record> BlankRecords(std::int32_t n, const Record& blank) {
  std::vector<Record> records;
  if (n <= 0) return records;
  EnsureMemoryAvailable(static_cast<std::size_t>(n) * sizeof(Record));
  records.assign(static_cast<std::size_t>(n), blank);
  return records;
}

// The count is a signed 32-bit value; a list never grows beyond it.
template <typename Record>
void EnsureRoomForOneMore(const std::vector<Record>& items) {
  if (items.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::bad_alloc();
  }
}

template <typename Record>
bool InRange(const std::vector<Record>& items, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

template <typename Record>
void ReserveFor(std::vector<Record>& items, std::int32_t n) {
  if (n <= 0) return;
  const auto wanted = std::max(items.size(), static_cast<std::size_t>(n));
  // Far more room than asked for (kept from a larger list) goes back.
  if (items.capacity() > 2 * wanted && (items.capacity() - wanted) * sizeof(Record) > (1u << 20)) {
    std::vector<Record> smaller;
    smaller.reserve(wanted);
    std::move(items.begin(), items.end(), std::back_inserter(smaller));
    items.swap(smaller);
  }
  if (static_cast<std::size_t>(n) <= items.capacity()) return;
  EnsureMemoryAvailable((static_cast<std::size_t>(n) - items.size()) * sizeof(Record));
  items.reserve(static_cast<std::size_t>(n));
}

void AppendCarRow(const Avto& car, Text& out) {
  AppendRowText(out, {car.PMarka(), IntText(car.PGod()).View(), car.PSostoianie(),
                      IntText(car.PCena()).View()});
}

// Stable counting sort of positions by a small key: the positions of key 0
// in list order, then those of key 1, and so on.
std::vector<std::uint32_t> OrderByKey(const std::vector<std::uint32_t>& keys,
                                      std::size_t keyCount) {
  std::vector<std::uint32_t> start(keyCount + 1, 0);
  for (std::uint32_t k : keys) ++start[k + 1];
  for (std::size_t k = 0; k < keyCount; ++k) start[k + 1] += start[k];
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[start[keys[i]]++] = static_cast<std::uint32_t>(i);
  return order;
}

// A list usually holds few distinct brands; ranking them first lets the cars
// be ordered by a counting sort that reads each car once, in list order.
// Beyond this many distinct brands the ranks are not worth their table.
constexpr std::size_t kMaxRankedBrands = 1 << 16;

// The rank of every car's brand among the distinct brands in byte order, or
// nothing when there are too many distinct brands.
std::optional<std::pair<std::vector<std::uint32_t>, std::size_t>> BrandRanks(
    const std::vector<Avto>& cars) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> brands;
  std::vector<std::uint32_t> keys(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const std::string_view brand = cars[i].PMarka();
    auto [it, added] = ids.try_emplace(brand, static_cast<std::uint32_t>(brands.size()));
    if (added) {
      if (brands.size() == kMaxRankedBrands) return std::nullopt;
      brands.push_back(brand);
    }
    keys[i] = it->second;
  }
  std::vector<std::uint32_t> byBrand(brands.size());
  std::iota(byBrand.begin(), byBrand.end(), 0u);
  std::sort(byBrand.begin(), byBrand.end(),
            [&brands](std::uint32_t a, std::uint32_t b) { return TextLess(brands[a], brands[b]); });
  std::vector<std::uint32_t> rank(brands.size());
  for (std::size_t r = 0; r < byBrand.size(); ++r) rank[byBrand[r]] = static_cast<std::uint32_t>(r);
  for (std::uint32_t& k : keys) k = rank[k];
  return std::make_pair(std::move(keys), brands.size());
}

// Positions of the cars in ascending brand order, equal brands in list order.
std::vector<std::uint32_t> OrderByBrand(const std::vector<Avto>& cars) {
  if (auto ranks = BrandRanks(cars)) return OrderByKey(ranks->first, ranks->second);
  std::vector<std::uint32_t> order(cars.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&cars](std::uint32_t a, std::uint32_t b) {
    return TextLess(cars[a].PMarka(), cars[b].PMarka());
  });
  return order;
}

// Years of a list usually span a few decades: a counting sort over the span
// when it is small, a sort of (year, position) pairs otherwise.
constexpr std::int64_t kMaxCountedYearSpan = 1 << 16;

// Positions of the cars from the newest year to the oldest, equal years in
// list order.
std::vector<std::uint32_t> OrderByYearNewestFirst(const std::vector<Avto>& cars) {
  const auto [oldest, newest] = std::minmax_element(
      cars.begin(), cars.end(), [](const Avto& a, const Avto& b) { return a.PGod() < b.PGod(); });
  const std::int32_t top = newest->PGod();
  const std::int64_t span = std::int64_t{top} - oldest->PGod() + 1;
  if (span <= kMaxCountedYearSpan) {
    std::vector<std::uint32_t> keys(cars.size());
    for (std::size_t i = 0; i < cars.size(); ++i) {
      keys[i] = static_cast<std::uint32_t>(std::int64_t{top} - cars[i].PGod());
    }
    return OrderByKey(keys, static_cast<std::size_t>(span));
  }
  std::vector<std::pair<std::int32_t, std::uint32_t>> keys(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    keys[i] = {cars[i].PGod(), static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  return order;
}

// Puts the record at order[k] into place k, moving each record once along the
// permutation's cycles; needs no second array of records.
template <typename Record>
void Permute(std::vector<Record>& items, std::vector<std::uint32_t> order) {
  constexpr std::uint32_t kPlaced = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (order[start] == kPlaced || order[start] == start) continue;
    Record held = std::move(items[start]);
    std::size_t to = start;
    while (order[to] != start) {
      const std::size_t from = order[to];
      items[to] = std::move(items[from]);
      order[to] = kPlaced;
      to = from;
    }
    items[to] = std::move(held);
    order[to] = kPlaced;
  }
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
  Permute(Items, sortKey == 1 ? OrderByBrand(Items) : OrderByYearNewestFirst(Items));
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
