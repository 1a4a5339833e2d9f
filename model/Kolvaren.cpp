#include "Kolvaren.h"

#include <algorithm>
#include <limits>
#include <new>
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
  if (n <= 0 || static_cast<std::size_t>(n) <= items.capacity()) return;
  EnsureMemoryAvailable((static_cast<std::size_t>(n) - items.size()) * sizeof(Record));
  items.reserve(static_cast<std::size_t>(n));
}

void AppendCarRow(const Avto& car, Text& out) {
  AppendRowText(out, {car.PMarka(), IntText(car.PGod()).View(), car.PSostoianie(),
                      IntText(car.PCena()).View()});
}

// The first eight bytes of a text, big-endian, zero-padded: comparing these
// numbers orders texts as bytes do, except where they tie.
std::uint64_t Prefix8(const Text& text) {
  std::uint64_t prefix = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (i < n) prefix |= static_cast<unsigned char>(text[i]);
  }
  return prefix;
}

// Positions of the cars in ascending brand order, equal brands in list order.
std::vector<std::uint32_t> OrderByBrand(const std::vector<Avto>& cars) {
  struct Key {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Key> keys(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    keys[i] = Key{Prefix8(cars[i].PMarka()), static_cast<std::uint32_t>(i)};
  }
  // A total order (brand, then position) makes the unstable sort stable.
  std::sort(keys.begin(), keys.end(), [&cars](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const Text& brandA = cars[a.index].PMarka();
    const Text& brandB = cars[b.index].PMarka();
    if (brandA != brandB) return TextLess(brandA, brandB);
    return a.index < b.index;
  });
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  return order;
}

// Positions of the cars from the newest year to the oldest, equal years in
// list order: a stable least-significant-digit radix sort on the year.
std::vector<std::uint32_t> OrderByYearNewestFirst(const std::vector<Avto>& cars) {
  struct Key {
    std::uint32_t key;  // ascending key means descending year
    std::uint32_t index;
  };
  std::vector<Key> keys(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const auto biased = static_cast<std::uint32_t>(cars[i].PGod()) ^ 0x80000000u;
    keys[i] = Key{~biased, static_cast<std::uint32_t>(i)};
  }
  std::vector<Key> buffer(keys.size());
  for (int shift = 0; shift < 32; shift += 8) {
    std::size_t counts[257] = {};
    for (const Key& k : keys) ++counts[((k.key >> shift) & 0xFF) + 1];
    if (counts[1 + ((keys[0].key >> shift) & 0xFF)] == keys.size()) continue;  // one bucket
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (const Key& k : keys) buffer[counts[(k.key >> shift) & 0xFF]++] = k;
    keys.swap(buffer);
  }
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  return order;
}

}  // namespace

Kolvaren::Kolvaren(std::int32_t n) : Items(BlankRecords(n, Avto(Text(), 0, Text(), 0))) {}

void Kolvaren::Clear() {
  Items.clear();
  Items.shrink_to_fit();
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
  const std::vector<std::uint32_t> order =
      sortKey == 1 ? OrderByBrand(Items) : OrderByYearNewestFirst(Items);
  std::vector<Avto> sorted;
  sorted.reserve(Items.size());
  for (std::uint32_t index : order) sorted.push_back(std::move(Items[index]));
  Items.swap(sorted);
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
  Items.shrink_to_fit();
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
