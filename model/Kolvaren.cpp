#include "Kolvaren.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "CarSort.h"
#include "Memory.h"
#include "Parallel.h"

namespace {

template <typename Records>
Records BlankRecords(std::int32_t n, const typename Records::value_type& blank) {
  if (n <= 0) return Records();
  return Records(static_cast<std::size_t>(n), blank);
}

// The count is a signed 32-bit value; a list never grows beyond it.
template <typename Records>
void EnsureRoomFor(const Records& items, std::size_t more) {
  constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (more > kMost || items.size() > kMost - more) throw std::bad_alloc();
}

// Records made from a file's bytes cost little each: below this many per
// part a thread is not worth starting.
constexpr std::size_t kMinMadeRecordsPerPart = 4096;

template <typename Records>
bool InRange(const Records& items, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

template <typename Records>
void ReserveFor(Records& items, std::int32_t n) {
  using Record = typename Records::value_type;
  if (n <= 0) return;
  const auto wanted = std::max(items.size(), static_cast<std::size_t>(n));
  // Far more room than asked for (kept from a larger list) goes back.
  if (items.capacity() > 2 * wanted && (items.capacity() - wanted) * sizeof(Record) > (1u << 20)) {
    Records smaller;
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

}  // namespace

Kolvaren::Kolvaren(std::int32_t n)
    : Items(BlankRecords<RecordArray<Avto>>(n, Avto(Text(), 0, Text(), 0))) {}

// The room stays for the records that usually follow (a load); Reserve gives
// back what a much smaller list does not need.
void Kolvaren::Clear() {
  Items.clear();
}

void Kolvaren::AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price) {
  EnsureRoomFor(Items, 1);
  Items.emplace_back(std::move(brand), year, std::move(condition), price);
}

void Kolvaren::AddCars(std::size_t count, const std::function<Avto(std::size_t i)>& make) {
  EnsureRoomFor(Items, count);
  Items.AppendMade(count, make, kMinMadeRecordsPerPart);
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
  SortCars(Items, sortKey, PartsFor(Items.size(), kMinSortedCarsPerPart));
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
    : Items(BlankRecords<RecordArray<Potrebitel>>(n, Potrebitel(Text(), Text(), Text(), 0))) {}

void Kolvaren2::Clear() {
  Items.clear();
}

void Kolvaren2::AddRequest(Text phone, Text brand, Text condition, std::int32_t budget) {
  EnsureRoomFor(Items, 1);
  Items.emplace_back(std::move(phone), std::move(brand), std::move(condition), budget);
}

void Kolvaren2::AddRequests(std::size_t count,
                            const std::function<Potrebitel(std::size_t i)>& make) {
  EnsureRoomFor(Items, count);
  Items.AppendMade(count, make, kMinMadeRecordsPerPart);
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
