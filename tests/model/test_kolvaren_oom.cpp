// Every change of both lists with each of its allocations failing in turn,
// for good (every allocation after the first failing one fails too): the
// change either went through or changed nothing, the list always has its
// blocks, and the next changes work once memory is back. With and without a
// view holding the blocks, as the window's grids do.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "FailingAllocation.h"
#include "Kolvaren.h"

namespace {

// Texts longer than a string keeps without the heap, so that every copy of
// a record allocates.
const Text kLongBrand = "Mercedes-Benz Sprinter 316";
// Also longer than the usual in-place room of a string, so a record of both texts gives two
// separate points at which copying it can fail.
const Text kLongCondition = "Like new, one careful owner";

struct CarState {
  // Rows are kept as texts, not as handles to the list's blocks, so a snapshot neither holds a
  // block nor changes when the list does.
  std::vector<Text> cars;
  std::vector<Text> selection;
  // Compares both vectors element by element, order included, so a half-done sort counts as a
  // different state.
  bool operator==(const CarState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// CarState. It gives a failed comparison readable rows.
void PrintTo(const CarState& state, std::ostream* os) {
  *os << state.cars.size() << " cars, " << state.selection.size() << " selected:";
  for (const Text& row : state.cars) *os << " [" << row << "]";
  *os << " /";
  for (const Text& row : state.selection) *os << " [" << row << "]";
}

CarState StateOf(const Kolvaren& list) {
  CarState state;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) state.cars.push_back(list.CarText(i));
  for (std::int32_t i = 0; i < list.GetSelectionCount(); ++i) {
    state.selection.push_back(list.SelectionText(i));
  }
  return state;
}

// Reads a held block directly instead of going through the list, which may have moved on to other
// blocks. The rows must have the form CarText gives, as they are compared with a StateOf snapshot.
std::vector<Text> TextsOf(const Kolvaren::Records& records) {
  std::vector<Text> rows;
  for (const Avto& car : records) {
    // A fresh row for each car, because AppendCarText adds to what the text already holds.
    Text row;
    AppendCarText(car, row);
    rows.push_back(row);
  }
  return rows;
}

std::vector<Text> StateOf(const Kolvaren2& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back(list.RequestText(i));
  return rows;
}

// How the list stands when the change runs: whether a view holds its blocks,
// and whether it has spare blocks from a reload and a match before.
enum class Setup { kUnshown, kShown, kShownWithoutSpares };

bool Shown(Setup setup) {
  return setup != Setup::kUnshown;
}

// Becomes the tail of a test name, so each result must be distinct and made of letters, digits or
// underscores only.
const char* NameOf(Setup setup) {
  switch (setup) {
    case Setup::kUnshown:
      return "Unshown";
    case Setup::kShown:
      return "Shown";
    case Setup::kShownWithoutSpares:
      return "ShownWithoutSpares";
  }
  return "";
}

const auto kSetups = ::testing::Values(Setup::kUnshown, Setup::kShown, Setup::kShownWithoutSpares);

// The cars are the same four, at indexes 0 to 3, in each setup, but the selection is not: it is
// matched for "Audi" without the reload and for kLongBrand after it. Expected states therefore
// have to come from a list filled with the same setup.
Kolvaren FilledCars(Setup setup) {
  Kolvaren list(0);
  const auto fill = [&list] {
    list.AddCar("Volvo", 1999, "Good", 300);
    list.AddCar(kLongBrand, 2020, kLongCondition, 700);
    list.AddCar("Audi", 2010, "New", 900);
    list.AddCar("Bmw", 2005, "Good", 500);
  };
  fill();
  list.SelectFor("Audi", "Good", 0);
  if (setup == Setup::kShownWithoutSpares) return list;
  {
    // Held across Clear and the refill, so that the list cannot reuse these blocks while they are
    // shown. Both views end with the scope, before the list is returned.
    const auto shownCars = list.CarRecords();
    const auto shownSelection = list.SelectionRecords();
    list.Clear();
    fill();
    list.SelectFor(kLongBrand, "Good", 0);
  }
  return list;
}

Kolvaren2 FilledRequests(Setup setup) {
  Kolvaren2 list(0);
  const auto fill = [&list] {
    list.AddRequest("111", "Audi", "Good", 1000);
    list.AddRequest("+7 495 123-45-67 ext 89", kLongBrand, kLongCondition, 2000);
  };
  fill();
  if (setup == Setup::kShownWithoutSpares) return list;
  {
    // Keeps the first block in use while the list is cleared and filled again, then lets it go at
    // the end of the scope.
    const auto shown = list.RequestRecords();
    list.Clear();
    fill();
  }
  return list;
}

const Kolvaren& OtherCars() {
  static const Kolvaren other = [] {
    Kolvaren list(0);
    // Five cars, one more than FilledCars makes, so copying this list over a filled one also
    // changes the count.
    for (int i = 0; i < 5; ++i) list.AddCar(kLongBrand, 2000 + i, kLongCondition, 9);
    list.SelectFor(kLongBrand, "", 0);
    return list;
  }();
  return other;
}

const Kolvaren2& OtherRequests() {
  static const Kolvaren2 other = [] {
    Kolvaren2 list(0);
    // As many as the list it is copied over has room for: the copy then goes
    // into that room.
    for (int i = 0; i < 2; ++i) list.AddRequest("+7 912 345-67-89 home", kLongBrand, "Good", i + 1);
    return list;
  }();
  return other;
}

struct CarChange {
  const char* name;
  // A plain function pointer: the lambdas of the table capture nothing, which keeps the parameter
  // trivially copyable. Anything else a change needs, such as OtherCars(), it has to fetch itself.
  void (*change)(Kolvaren& list);
};

// clang-format off
const CarChange kCarChanges[] = {
    {"Clear", [](Kolvaren& l) { l.Clear(); }},
    {"AddCar", [](Kolvaren& l) { l.AddCar(kLongBrand, 2021, kLongCondition, 1); }},
    {"AddCars", [](Kolvaren& l) {
       // Run from within AddCars, so the texts of the records built here can also be what fails to
       // allocate.
       l.AddCars(3, [](std::size_t i) {
         return Avto(kLongBrand, static_cast<std::int32_t>(i), kLongCondition, 2);
       });
     }},
    {"SetCarInside", [](Kolvaren& l) { l.SetCar(kLongBrand, 1, kLongCondition, 1, 2); }},
    {"SetCarOutside", [](Kolvaren& l) { l.SetCar(kLongBrand, 1, kLongCondition, 1, 4); }},
    {"SortByBrand", [](Kolvaren& l) { l.Sort(1); }},
    {"SortByYear", [](Kolvaren& l) { l.Sort(0); }},
    {"SelectForFinds", [](Kolvaren& l) { l.SelectFor("Bmw", kLongCondition, 300); }},
    {"SelectForFindsNone", [](Kolvaren& l) { l.SelectFor("Kia", "Old", 1); }},
    {"Reserve", [](Kolvaren& l) { l.Reserve(100); }},
    {"CopiedOver", [](Kolvaren& l) { l = OtherCars(); }},
};

// Without this GoogleTest would show the parameter as raw bytes.
void PrintTo(const CarChange& c, std::ostream* os) {
  *os << c.name;
}

struct RequestChange {
  const char* name;
  void (*change)(Kolvaren2& list);
};

const RequestChange kRequestChanges[] = {
    {"Clear", [](Kolvaren2& l) { l.Clear(); }},
    {"AddRequest", [](Kolvaren2& l) { l.AddRequest("+7 912 345-67-89 work", kLongBrand, "Good", 3); }},
    {"AddRequests", [](Kolvaren2& l) {
       l.AddRequests(2, [](std::size_t i) {
         return Potrebitel("+7 912 345-67-89 work", kLongBrand, kLongCondition,
                           static_cast<std::int32_t>(i + 1));
       });
     }},
    {"SetRequestInside", [](Kolvaren2& l) { l.SetRequest("+7 912 345-67-89 cell", "Kia", kLongCondition, 4, 0); }},
    {"SetRequestOutside", [](Kolvaren2& l) { l.SetRequest("1", "Kia", "Old", 4, 2); }},
    {"Reserve", [](Kolvaren2& l) { l.Reserve(100); }},
    {"CopiedOver", [](Kolvaren2& l) { l = OtherRequests(); }},
};
// clang-format on

void PrintTo(const RequestChange& c, std::ostream* os) {
  *os << c.name;
}

// Runs `change` with the nth allocation failing for good; whether it met the
// failure. A change that fails may throw std::bad_alloc only.
template <typename List, typename Change>
bool RunFailingAt(long n, List& list, Change change) {
  // Counting starts here, so nothing may allocate between this call and the change, or n would
  // point at the wrong allocation.
  FailAllocation(n, true);
  try {
    change(list);
  } catch (const std::bad_alloc&) {
    // Allocation is restored while the argument is evaluated, before the macro could need memory
    // for a message. The expectation also catches a std::bad_alloc thrown although no failure had
    // come.
    EXPECT_TRUE(StopFailingAllocations());
    return true;
  }
  // Also true when the change met the failure and got round it without throwing, so true does not
  // tell which state the list is in.
  return StopFailingAllocations();
}

// Far more than any of these changes allocates.
constexpr long kMostPoints = 200;

class CarListOutOfMemory : public ::testing::TestWithParam<std::tuple<CarChange, Setup>> {};

TEST_P(CarListOutOfMemory, EachAllocationFailingLeavesTheListAsBeforeOrAsAfter) {
  const auto& [c, setup] = GetParam();
  const bool shown = Shown(setup);
  Kolvaren reference = FilledCars(setup);
  const CarState before = StateOf(reference);
  // For CopiedOver this first run also builds the static list in OtherCars(), while memory still
  // works. Its allocations are thus not counted among those of the change.
  c.change(reference);
  const CarState after = StateOf(reference);

  long n = 1;
  // Each round takes a new list and fails one allocation later. A change of three allocations
  // meets the failure at n = 1, 2 and 3, and runs through at n = 4, which ends the loop.
  for (; n <= kMostPoints; ++n) {
    Kolvaren list = FilledCars(setup);
    // Declared outside the branch so that the views last to the end of the round and share the
    // blocks during the change.
    std::shared_ptr<const Kolvaren::Records> shownCars;
    std::shared_ptr<const Kolvaren::Records> shownSelection;
    if (shown) {
      shownCars = list.CarRecords();
      shownSelection = list.SelectionRecords();
    }
    const bool met = RunFailingAt(n, list, c.change);
    ASSERT_NE(list.CarRecords(), nullptr) << "allocation " << n;
    ASSERT_NE(list.SelectionRecords(), nullptr) << "allocation " << n;
    const CarState now = StateOf(list);
    // The failure never came, so the change ran undisturbed and only the full effect is right.
    if (!met) {
      EXPECT_EQ(now, after);
      break;
    }
    // Both are accepted because a failure may be thrown or got round; a mixture, such as new cars
    // with the old selection, matches neither.
    EXPECT_TRUE(now == before || now == after)
        << "allocation " << n << ": " << testing::PrintToString(now);
    if (shown) {
      EXPECT_EQ(TextsOf(*shownCars), before.cars) << "a view's block never changes";
      EXPECT_EQ(TextsOf(*shownSelection), before.selection) << "a view's block never changes";
    }
    // Memory is back: the list works on.
    list.SelectFor("Audi", "", 0);
    list.AddCar("Kia", 2015, "Old", 50);
    const CarState later = StateOf(list);
    ASSERT_FALSE(later.cars.empty());
    EXPECT_EQ(later.cars.back(), "Kia\r2015\rOld\r50");
    // A match at position 0 means the row starts with the brand, and the "\r" keeps a longer brand
    // from passing. An empty selection, as after Clear, passes too.
    for (const Text& row : later.selection) EXPECT_EQ(row.rfind("Audi\r", 0), 0U) << row;
  }
  // Leaving by the break keeps n within the limit; running out of rounds leaves it at kMostPoints
  // + 1.
  EXPECT_LE(n, kMostPoints) << "the change never ran through";
}

// Eleven changes in three setups make 33 tests, with names such as ClearUnshown.
INSTANTIATE_TEST_SUITE_P(Changes, CarListOutOfMemory,
                         ::testing::Combine(::testing::ValuesIn(kCarChanges), kSetups),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  NameOf(std::get<1>(info.param));
                         });

class RequestListOutOfMemory : public ::testing::TestWithParam<std::tuple<RequestChange, Setup>> {};

TEST_P(RequestListOutOfMemory, EachAllocationFailingLeavesTheListAsBeforeOrAsAfter) {
  const auto& [c, setup] = GetParam();
  const bool shown = Shown(setup);
  Kolvaren2 reference = FilledRequests(setup);
  const std::vector<Text> before = StateOf(reference);
  // As with the cars, this run builds the static list of OtherRequests() before any failure is
  // set.
  c.change(reference);
  const std::vector<Text> after = StateOf(reference);

  long n = 1;
  for (; n <= kMostPoints; ++n) {
    Kolvaren2 list = FilledRequests(setup);
    std::shared_ptr<const Kolvaren2::Records> shownRequests;
    // Held only so that the list's block is shared while the change runs.
    if (shown) shownRequests = list.RequestRecords();
    const bool met = RunFailingAt(n, list, c.change);
    ASSERT_NE(list.RequestRecords(), nullptr) << "allocation " << n;
    const std::vector<Text> now = StateOf(list);
    if (!met) {
      EXPECT_EQ(now, after);
      break;
    }
    EXPECT_TRUE(now == before || now == after) << "allocation " << n;
    // Has to work from either state, and the new request must come last whether the change took
    // effect or not.
    list.AddRequest("9", "Kia", "Old", 50);
    ASSERT_FALSE(StateOf(list).empty());
    EXPECT_EQ(StateOf(list).back(), "9\rKia\rOld\r50");
  }
  EXPECT_LE(n, kMostPoints) << "the change never ran through";
}

INSTANTIATE_TEST_SUITE_P(Changes, RequestListOutOfMemory,
                         ::testing::Combine(::testing::ValuesIn(kRequestChanges), kSetups),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  NameOf(std::get<1>(info.param));
                         });

}  // namespace
