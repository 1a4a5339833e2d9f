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

Text CarRow(const Avto& car) {
  return RowText({car.PMarka(), IntToText(car.PGod()), car.PSostoianie(), IntToText(car.PCena())});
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
  return InRange(Items, index) ? CarRow(Items[static_cast<std::size_t>(index)]) : Text();
}

Text Kolvaren::SelectionText(std::int32_t index) const {
  return InRange(Selection, index) ? CarRow(Selection[static_cast<std::size_t>(index)]) : Text();
}

void Kolvaren::Sort(std::uint8_t sortKey) {
  // An exchange sort of adjacent cars with a strict comparison never swaps
  // equal keys, so a stable sort with the same comparison gives the same order.
  if (sortKey == 1) {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const Avto& a, const Avto& b) { return TextLess(a.PMarka(), b.PMarka()); });
  } else if (sortKey == 0) {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const Avto& a, const Avto& b) { return a.PGod() > b.PGod(); });
  }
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
  const Potrebitel* r = At(index);
  if (r == nullptr) return Text();
  return RowText({r->PTelefon(), r->PMarka(), r->PSostoianie(), IntToText(r->PCena())});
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
