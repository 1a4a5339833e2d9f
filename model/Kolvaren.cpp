#include "Kolvaren.h"

#include <algorithm>
#include <array>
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

// Equal texts. Most texts a match compares differ in length or in their first
// byte, which is checked here before a call compares the rest.
bool SameText(const Text& text, const Text& wanted) {
  return text.size() == wanted.size() &&
         (text.empty() || (text[0] == wanted[0] && text.compare(wanted) == 0));
}

// Records made from a file's bytes cost little each: below this many per
// part a thread is not worth starting.
constexpr std::size_t kMinMadeRecordsPerPart = 4096;
// Testing a car against a request is cheaper still.
constexpr std::size_t kMinMatchedCarsPerPart = std::size_t{1} << 15;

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

// The records a list may change in place: its own block, copied first when
// a view still holds it. `more` records of room come with a copy, for an
// append that follows.
template <typename Records>
Records& Own(std::shared_ptr<Records>& items, std::size_t more = 0) {
  if (items.use_count() == 1) return *items;
  auto copy = std::make_shared<Records>();
  copy->reserve(items->size() + more);
  for (const auto& record : *items) copy->push_back(record);
  items = std::move(copy);
  return *items;
}

// The records a list is about to replace all of: its own block emptied when
// no view holds it (keeping the room). A block a view holds stays as it is
// and becomes the spare, and the spare before it, once no view holds that
// any more, takes its place: replacing a shown list again and again (reloads,
// matches) then costs no fresh array, whose pages the system would have to
// clear each time.
template <typename Records>
Records& Emptied(std::shared_ptr<Records>& items, std::shared_ptr<Records>& spare) {
  if (items.use_count() != 1) {
    // The block to take its place is had before anything moves, so that a
    // list that cannot have one keeps the block it has.
    std::shared_ptr<Records> next =
        spare != nullptr && spare.use_count() == 1 ? std::move(spare) : std::make_shared<Records>();
    spare = std::exchange(items, std::move(next));
  }
  items->clear();
  return *items;
}

// The block a list's new contents are made in, apart from the block that
// holds them now, which stays as it is until the new contents are whole:
// the spare once no view holds it (emptied), or else a fresh one.
template <typename Records>
std::shared_ptr<Records> Apart(const std::shared_ptr<Records>& spare) {
  if (spare == nullptr || spare.use_count() != 1) return std::make_shared<Records>();
  spare->clear();
  return spare;
}

// Puts a block made apart in place of the list's; the block it replaces is
// the next spare (the room for the next replacement, or, while a view still
// shows it, once the view lets go), unless it has no room to give.
template <typename Records>
void PutInPlace(std::shared_ptr<Records>& items, std::shared_ptr<Records>& spare,
                std::shared_ptr<Records> made) noexcept {
  std::shared_ptr<Records> replaced = std::exchange(items, std::move(made));
  spare = replaced->capacity() > 0 ? std::move(replaced) : nullptr;
}

// Runs change, which leaves the list as it was when it throws. When memory
// cannot be had, the spare blocks (a view may still hold some) are let go,
// giving their memory back, and change runs once more: spares only ever
// save the clearing of fresh pages, never cost a command its memory.
template <typename Change, typename... Records>
void LettingSparesGoWhenShort(const Change& change, std::shared_ptr<Records>&... spares) {
  try {
    change();
    return;
  } catch (const std::bad_alloc&) {
    if (((spares == nullptr) && ...)) throw;
  }
  (spares.reset(), ...);
  change();
}

template <typename Records>
std::shared_ptr<Records> CopyOf(const std::shared_ptr<Records>& items) {
  return std::make_shared<Records>(*items);
}

// A copy of `other` made apart (in the spare's room when no view holds it),
// to be put in place once every block of the list has its copy: a copy that
// fails half-way then leaves the list as it was.
template <typename Records>
std::shared_ptr<Records> CopyApart(const std::shared_ptr<Records>& other,
                                   const std::shared_ptr<Records>& spare) {
  std::shared_ptr<Records> copy = Apart(spare);
  *copy = *other;
  return copy;
}

}  // namespace

void AppendCarText(const Avto& car, Text& out) {
  AppendRowText(out, {car.PMarka(), IntText(car.PGod()).View(), car.PSostoianie(),
                      IntText(car.PCena()).View()});
}

void AppendRequestText(const Potrebitel& request, Text& out) {
  AppendRowText(out, {request.PTelefon(), request.PMarka(), request.PSostoianie(),
                      IntText(request.PCena()).View()});
}

Kolvaren::Kolvaren(std::int32_t n)
    : Items(std::make_shared<Records>(BlankRecords<Records>(n, Avto(Text(), 0, Text(), 0)))),
      Selection(std::make_shared<Records>()) {}

Kolvaren::Kolvaren(const Kolvaren& other)
    : Items(CopyOf(other.Items)), Selection(CopyOf(other.Selection)) {}

Kolvaren& Kolvaren::operator=(const Kolvaren& other) {
  if (this == &other) return *this;
  LettingSparesGoWhenShort(
      [this, &other] {
        std::shared_ptr<Records> items = CopyApart(other.Items, SpareItems);
        std::shared_ptr<Records> selection = CopyApart(other.Selection, SpareSelection);
        PutInPlace(Items, SpareItems, std::move(items));
        PutInPlace(Selection, SpareSelection, std::move(selection));
      },
      SpareItems, SpareSelection);
  return *this;
}

// The room stays for the records that usually follow (a load); Reserve gives
// back what a much smaller list does not need.
void Kolvaren::Clear() {
  LettingSparesGoWhenShort([this] { Emptied(Items, SpareItems); }, SpareItems, SpareSelection);
}

void Kolvaren::AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price) {
  EnsureRoomFor(*Items, 1);
  // The texts move only once the room for the car is had.
  LettingSparesGoWhenShort(
      [&] { Own(Items, 1).emplace_back(std::move(brand), year, std::move(condition), price); },
      SpareItems, SpareSelection);
}

void Kolvaren::AddCars(std::size_t count, const std::function<Avto(std::size_t i)>& make) {
  EnsureRoomFor(*Items, count);
  LettingSparesGoWhenShort(
      [&] { Own(Items, count).AppendMade(count, make, kMinMadeRecordsPerPart); }, SpareItems,
      SpareSelection);
}

void Kolvaren::SetCar(Text brand, std::int32_t year, Text condition, std::int32_t price,
                      std::int32_t index) {
  if (!InRange(*Items, index)) return;
  brand = CapitalizeFirst(std::move(brand));
  condition = CapitalizeFirst(std::move(condition));
  LettingSparesGoWhenShort([this] { Own(Items); }, SpareItems, SpareSelection);
  Avto& car = (*Items)[static_cast<std::size_t>(index)];
  car.PMarka(std::move(brand));
  car.PGod(year);
  car.PSostoianie(std::move(condition));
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
  if (InRange(*Items, index)) ::AppendCarText((*Items)[static_cast<std::size_t>(index)], out);
}

void Kolvaren::AppendSelectionText(std::int32_t index, Text& out) const {
  if (InRange(*Selection, index)) {
    ::AppendCarText((*Selection)[static_cast<std::size_t>(index)], out);
  }
}

void Kolvaren::Reserve(std::int32_t n) {
  LettingSparesGoWhenShort([this, n] { ReserveFor(Own(Items), n); }, SpareItems, SpareSelection);
}

// The sort builds its result in a new block anyway; only a block a view
// still holds has to be copied first, as the sort ends the records it moves.
void Kolvaren::Sort(std::uint8_t sortKey) {
  if (sortKey != 0 && sortKey != 1) return;
  if (Items->size() < 2) return;
  LettingSparesGoWhenShort(
      [this, sortKey] {
        SortCars(Own(Items), sortKey, PartsFor(Items->size(), kMinSortedCarsPerPart));
      },
      SpareItems, SpareSelection);
}

void Kolvaren::SelectFor(const Text& brand, const Text& condition, std::int32_t budget) {
  LettingSparesGoWhenShort([&] { Select(brand, condition, budget); }, SpareItems, SpareSelection);
}

void Kolvaren::Select(const Text& brand, const Text& condition, std::int32_t budget) {
  const Records& items = *Items;
  // The matches are found first, in parts on every core, so that the
  // selection is made at once in an array of its size instead of growing one
  // match at a time.
  const int parts = PartsFor(items.size(), kMinMatchedCarsPerPart);
  std::array<LargeVector<std::uint32_t>, kMaxParts> found;
  RunParts(parts, [&](int part) {
    LargeVector<std::uint32_t>& mine = found[static_cast<std::size_t>(part)];
    const std::size_t end = PartEnd(items.size(), parts, part);
    for (std::size_t i = PartBegin(items.size(), parts, part); i < end; ++i) {
      const Avto& car = items[i];
      if (SameText(car.PMarka(), brand) || SameText(car.PSostoianie(), condition) ||
          car.PCena() == budget) {
        mine.push_back(static_cast<std::uint32_t>(i));
      }
    }
  });
  LargeVector<std::uint32_t> matches = std::move(found[0]);
  for (int part = 1; part < parts; ++part) {
    const LargeVector<std::uint32_t>& more = found[static_cast<std::size_t>(part)];
    matches.insert(matches.end(), more.begin(), more.end());
  }
  std::shared_ptr<Records> made = Apart(SpareSelection);
  Records& selection = *made;
  ReserveFor(selection, static_cast<std::int32_t>(matches.size()));
  selection.AppendMade(
      matches.size(),
      [&items, &matches](std::size_t i) {
        // The matches lie apart in the list: each is fetched a few ahead so
        // that the copies do not wait for memory one by one.
        constexpr std::size_t kAhead = 8;
        if (i + kAhead < matches.size()) {
          const char* ahead = reinterpret_cast<const char*>(&items[matches[i + kAhead]]);
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + sizeof(Avto) - 1);
        }
        return Avto::Remade(items[matches[i]]);
      },
      kMinMadeRecordsPerPart);
  PutInPlace(Selection, SpareSelection, std::move(made));
}

Kolvaren2::Kolvaren2(std::int32_t n)
    : Items(std::make_shared<Records>(
          BlankRecords<Records>(n, Potrebitel(Text(), Text(), Text(), 0)))) {}

Kolvaren2::Kolvaren2(const Kolvaren2& other) : Items(CopyOf(other.Items)) {}

Kolvaren2& Kolvaren2::operator=(const Kolvaren2& other) {
  if (this == &other) return *this;
  LettingSparesGoWhenShort(
      [this, &other] { PutInPlace(Items, SpareItems, CopyApart(other.Items, SpareItems)); },
      SpareItems);
  return *this;
}

void Kolvaren2::Clear() {
  LettingSparesGoWhenShort([this] { Emptied(Items, SpareItems); }, SpareItems);
}

void Kolvaren2::AddRequest(Text phone, Text brand, Text condition, std::int32_t budget) {
  EnsureRoomFor(*Items, 1);
  LettingSparesGoWhenShort(
      [&] {
        Own(Items, 1).emplace_back(std::move(phone), std::move(brand), std::move(condition),
                                   budget);
      },
      SpareItems);
}

void Kolvaren2::AddRequests(std::size_t count,
                            const std::function<Potrebitel(std::size_t i)>& make) {
  EnsureRoomFor(*Items, count);
  LettingSparesGoWhenShort(
      [&] { Own(Items, count).AppendMade(count, make, kMinMadeRecordsPerPart); }, SpareItems);
}

void Kolvaren2::SetRequest(Text phone, Text brand, Text condition, std::int32_t budget,
                           std::int32_t index) {
  if (!InRange(*Items, index)) return;
  brand = CapitalizeFirst(std::move(brand));
  condition = CapitalizeFirst(std::move(condition));
  LettingSparesGoWhenShort([this] { Own(Items); }, SpareItems);
  Potrebitel& request = (*Items)[static_cast<std::size_t>(index)];
  request.PTelefon(std::move(phone));
  request.PMarka(std::move(brand));
  request.PSostoianie(std::move(condition));
  request.PCena(budget);
}

const Potrebitel* Kolvaren2::At(std::int32_t index) const {
  return InRange(*Items, index) ? &(*Items)[static_cast<std::size_t>(index)] : nullptr;
}

Text Kolvaren2::RequestText(std::int32_t index) const {
  Text row;
  AppendRequestText(index, row);
  return row;
}

void Kolvaren2::AppendRequestText(std::int32_t index, Text& out) const {
  if (const Potrebitel* r = At(index)) ::AppendRequestText(*r, out);
}

void Kolvaren2::Reserve(std::int32_t n) {
  LettingSparesGoWhenShort([this, n] { ReserveFor(Own(Items), n); }, SpareItems);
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
