#include "Kolvaren.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "CarSort.h"
#include "Parallel.h"

namespace {

// Testing a car against a request costs little: below this many cars per
// part a thread is not worth starting.
constexpr std::size_t kMinMatchedCarsPerPart = std::size_t{1} << 16;
// The same for testing a request against a car.
constexpr std::size_t kMinTestedRequestsPerPart = std::size_t{1} << 16;

// An id no text has: a request's text the list lacks matches no car.
constexpr TextId kNoText = std::numeric_limits<TextId>::max();

TextId IdOf(const TextStore& texts, std::string_view text) {
  return texts.Find(text).value_or(kNoText);
}

}  // namespace

void CarTraits::AppendRowText(const Record& car, const TextStore& texts, Text& out) {
  ::AppendRowText(out, {texts[car.text[kBrand]], IntText(car.year).View(),
                        texts[car.text[kCondition]], IntText(car.price).View()});
}

void RequestTraits::AppendRowText(const Record& request, const TextStore& texts, Text& out) {
  ::AppendRowText(out, {texts[request.text[kPhone]], texts[request.text[kBrand]],
                        texts[request.text[kCondition]], IntText(request.budget).View()});
}

Kolvaren::Aside Kolvaren::SetAside() noexcept {
  Aside aside;
  aside.items_.TakeOver(Items);
  return aside;
}

void Kolvaren::PutBack(Aside aside) noexcept {
  Items.TakeOver(aside.items_);
}

void Kolvaren::TidyTexts() noexcept {
  const bool shared = Selection.SharedTexts() == Items.SharedTexts();
  const auto renaming = Items.TidyTexts(shared ? &Selection.Records() : nullptr);
  if (renaming && shared) Selection.Rename(*renaming);
}

void Kolvaren::AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price) {
  Items.Add({brand, year, condition, price});
  TidyTexts();
}

void Kolvaren::SetCar(Text brand, std::int32_t year, Text condition, std::int32_t price,
                      std::int32_t index) {
  Items.Set(index, {brand, year, condition, price});
  TidyTexts();
}

Text Kolvaren::CarText(std::int32_t index) const {
  Text row;
  Items.AppendRowText(index, row);
  return row;
}

Text Kolvaren::SelectionText(std::int32_t index) const {
  Text row;
  Selection.AppendRowText(index, row);
  return row;
}

void Kolvaren::Sort(std::uint8_t sortKey) {
  if (sortKey != 0 && sortKey != 1) return;
  if (Items.Count() < 2) return;
  std::shared_ptr<CarBlock> sorted = List::NewBlock(Items.Records().size());
  if (sortKey == 1) {
    SortByBrand(Items.Records(), Items.Texts(), *sorted);
  } else {
    SortByYear(Items.Records(), *sorted);
  }
  Items.Replace(std::move(sorted));
}

// The cars are tested in parts on every core, twice: once to count the
// matches, so that the selection is made at once in a block of its size,
// and once to copy them. Every car in the list already obeys the
// constructor's capitalisation (a car is made by it, or overwritten with
// both texts capitalised), so a copy is the car itself.
void Kolvaren::SelectFor(const Text& brand, const Text& condition, std::int32_t budget) {
  const CarBlock& cars = Items.Records();
  const TextId brandId = IdOf(Items.Texts(), brand);
  const TextId conditionId = IdOf(Items.Texts(), condition);
  const auto matches = [brandId, conditionId, budget](const CarRecord& car) {
    return car.text[CarTraits::kBrand] == brandId ||
           car.text[CarTraits::kCondition] == conditionId || car.price == budget;
  };
  std::shared_ptr<CarBlock> selection;
  KeepInOrder(
      cars.size(), kMinMatchedCarsPerPart, [&](std::size_t i) { return matches(cars[i]); },
      [&](std::size_t count) { selection = List::NewBlock(count); },
      [&](std::size_t i, std::size_t place) { (*selection)[place] = cars[i]; });
  Selection.Replace(std::move(selection), Items.SharedTexts());
}

Kolvaren2::Aside Kolvaren2::SetAside() noexcept {
  Aside aside;
  aside.items_.TakeOver(Items);
  return aside;
}

void Kolvaren2::PutBack(Aside aside) noexcept {
  Items.TakeOver(aside.items_);
}

void Kolvaren2::AddRequest(Text phone, Text brand, Text condition, std::int32_t budget) {
  Items.Add({phone, brand, condition, budget});
  Items.TidyTexts();
}

void Kolvaren2::SetRequest(Text phone, Text brand, Text condition, std::int32_t budget,
                           std::int32_t index) {
  Items.Set(index, {phone, brand, condition, budget});
  Items.TidyTexts();
}

Text Kolvaren2::RequestText(std::int32_t index) const {
  Text row;
  Items.AppendRowText(index, row);
  return row;
}

Text Kolvaren2::RequestBrand(std::int32_t index) const {
  if (!Items.Has(index)) return Text();
  return Text(Items.Texts()[Items[index].text[RequestTraits::kBrand]]);
}

Text Kolvaren2::RequestCondition(std::int32_t index) const {
  if (!Items.Has(index)) return Text();
  return Text(Items.Texts()[Items[index].text[RequestTraits::kCondition]]);
}

std::int32_t Kolvaren2::RequestBudget(std::int32_t index) const {
  return Items.Has(index) ? Items[index].budget : 0;
}

// As SelectFor: the requests are tested in parts on every core, once to count
// the buyers, so that their positions are had at once in a block of that
// size, and once to write them.
Kolvaren2::Positions Kolvaren2::BuyersFor(std::string_view brand, std::string_view condition,
                                          std::int32_t price) const {
  const auto& requests = Items.Records();
  const TextId brandId = IdOf(Items.Texts(), brand);
  const TextId conditionId = IdOf(Items.Texts(), condition);
  const auto fits = [brandId, conditionId, price](const RequestRecord& request) {
    return request.text[RequestTraits::kBrand] == brandId ||
           request.text[RequestTraits::kCondition] == conditionId || request.budget == price;
  };
  Positions positions;
  KeepInOrder(
      requests.size(), kMinTestedRequestsPerPart, [&](std::size_t i) { return fits(requests[i]); },
      [&](std::size_t count) { positions.resize(count); },
      [&](std::size_t i, std::size_t place) { positions[place] = static_cast<std::int32_t>(i); });
  return positions;
}
