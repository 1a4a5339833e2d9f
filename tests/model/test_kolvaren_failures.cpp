// Every change of both lists is all or nothing. Each allocation of the change
// fails in turn, once or for good (every allocation after it failing too):
// when the change throws std::bad_alloc the list (its records, its
// selection) is exactly as before; when it gets round the failure it has its
// full effect; what a view handed out before the change shows never changes;
// and the list works on once memory is back. With and without views holding
// the list's blocks, as the window's grids hold them, and after a reload that
// left old views behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "FailingAllocation.h"
#include "Kolvaren.h"
#include "ListTexts.h"

namespace {

// Texts longer than a string keeps without the heap, so that every copy of
// one allocates.
const Text kLongBrand = "Mercedes-Benz Sprinter 316";
const Text kLongCondition = "Like new, one careful owner";

struct CarState {
  std::vector<Text> cars;
  std::vector<Text> selection;
  bool operator==(const CarState&) const = default;
};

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

std::vector<Text> StateOf(const Kolvaren2& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back(list.RequestText(i));
  return rows;
}

// How the list stands when the change runs.
enum class Setup {
  kUnshown,
  // Views of its records (and selection) are held, as the grids hold them.
  kShown,
  // Besides, it was cleared and filled again (and matched again) while
  // earlier views were held: its texts live in a fresh store, old views in
  // the old one.
  kShownAfterAReload,
};

const char* NameOf(Setup setup) {
  switch (setup) {
    case Setup::kUnshown:
      return "Unshown";
    case Setup::kShown:
      return "Shown";
    case Setup::kShownAfterAReload:
      return "ShownAfterAReload";
  }
  return "";
}

// How the failing allocation fails.
enum class Failure {
  // Once, on the thread that runs the change; other threads allocate.
  kOnce,
  // With every allocation after it, on every thread.
  kForGood,
};

const char* NameOf(Failure failure) {
  return failure == Failure::kOnce ? "Once" : "ForGood";
}

const auto kSetups = ::testing::Values(Setup::kUnshown, Setup::kShown, Setup::kShownAfterAReload);
const auto kFailures = ::testing::Values(Failure::kOnce, Failure::kForGood);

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
  if (setup == Setup::kShownAfterAReload) {
    const auto oldCars = list.CarsView();
    const auto oldSelection = list.SelectionView();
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
  if (setup == Setup::kShownAfterAReload) {
    const auto old = list.RequestsView();
    list.Clear();
    fill();
  }
  return list;
}

const Kolvaren& OtherCars() {
  static const Kolvaren other = [] {
    Kolvaren list(0);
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
  void (*change)(Kolvaren& list);
};

void PrintTo(const CarChange& c, std::ostream* os) {
  *os << c.name;
}

// Texts the list has not seen are interned; texts it has are not.
// clang-format off
const CarChange kCarChanges[] = {
    {"Clear", [](Kolvaren& l) { l.Clear(); }},
    {"AddCar", [](Kolvaren& l) { l.AddCar(kLongBrand, 2021, kLongCondition, 1); }},
    {"AddCarOfNewTexts", [](Kolvaren& l) { l.AddCar("a brand not seen before", 4, "and a condition", 4); }},
    {"AddCars", [](Kolvaren& l) {
       l.AddCars(3, [](std::size_t i) {
         return CarFields{i == 1 ? std::string_view("another new brand, long") : kLongBrand,
                          static_cast<std::int32_t>(i), kLongCondition, 2};
       });
     }},
    {"SetCarInside", [](Kolvaren& l) { l.SetCar(kLongBrand, 1, kLongCondition, 1, 2); }},
    {"SetCarInsideToNewTexts", [](Kolvaren& l) { l.SetCar("new brand, quite long", 9, "new condition, long", 9, 0); }},
    {"SetCarOutside", [](Kolvaren& l) { l.SetCar(kLongBrand, 1, kLongCondition, 1, 4); }},
    {"SortByBrand", [](Kolvaren& l) { l.Sort(1); }},
    {"SortByYear", [](Kolvaren& l) { l.Sort(0); }},
    {"SelectForFinds", [](Kolvaren& l) { l.SelectFor("Bmw", kLongCondition, 300); }},
    {"SelectForFindsNone", [](Kolvaren& l) { l.SelectFor("Kia", "Old", 1); }},
    {"Reserve", [](Kolvaren& l) { l.Reserve(100); }},
    {"ReserveLarge", [](Kolvaren& l) { l.Reserve(100'000); }},
    {"CopiedOver", [](Kolvaren& l) { l = OtherCars(); }},
};
// clang-format on

struct RequestChange {
  const char* name;
  void (*change)(Kolvaren2& list);
};

void PrintTo(const RequestChange& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const RequestChange kRequestChanges[] = {
    {"Clear", [](Kolvaren2& l) { l.Clear(); }},
    {"AddRequest", [](Kolvaren2& l) { l.AddRequest("+7 912 345-67-89 work", kLongBrand, "Good", 3); }},
    {"AddRequests", [](Kolvaren2& l) {
       l.AddRequests(2, [](std::size_t i) {
         return RequestFields{"+7 912 345-67-89 work", kLongBrand, kLongCondition,
                              static_cast<std::int32_t>(i + 1)};
       });
     }},
    {"SetRequestInside", [](Kolvaren2& l) { l.SetRequest("+7 912 345-67-89 cell", "Kia", kLongCondition, 4, 0); }},
    {"SetRequestInsideToNewTexts", [](Kolvaren2& l) { l.SetRequest("+7 812 765-43-21 ext 98", "opel, a long name", "new", 5, 1); }},
    {"SetRequestOutside", [](Kolvaren2& l) { l.SetRequest("1", "Kia", "Old", 4, 2); }},
    {"Reserve", [](Kolvaren2& l) { l.Reserve(100); }},
    {"ReserveLarge", [](Kolvaren2& l) { l.Reserve(100'000); }},
    {"CopiedOver", [](Kolvaren2& l) { l = OtherRequests(); }},
};
// clang-format on

// Runs `change` with its nth allocation failing; whether it threw. A change
// that fails may throw std::bad_alloc only. `met` tells whether the failure
// came at all (a change of fewer allocations runs through untouched).
template <typename List, typename Change>
bool ThrewFailingAt(long n, Failure failure, List& list, Change change, bool& met) {
  if (failure == Failure::kOnce) {
    FailAllocationOnThisThread(n);
  } else {
    FailAllocation(n, true);
  }
  bool threw = false;
  try {
    change(list);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  met = StopFailingAllocations();
  return threw;
}

// Far more than any of these changes allocates.
constexpr long kMostPoints = 1000;

template <typename Param>
std::string RowName(const Param& param) {
  return std::string(std::get<0>(param).name) + NameOf(std::get<1>(param)) +
         NameOf(std::get<2>(param));
}

class CarListFailures : public ::testing::TestWithParam<std::tuple<CarChange, Setup, Failure>> {
 protected:
  void SetUp() override { OtherCars(); }
  void TearDown() override { StopFailingAllocations(); }
};

TEST_P(CarListFailures, EachAllocationFailingLeavesTheListAsBeforeOrAsAfter) {
  const auto& [c, setup, failure] = GetParam();
  const bool shown = setup != Setup::kUnshown;
  Kolvaren reference = FilledCars(setup);
  const CarState before = StateOf(reference);
  c.change(reference);
  const CarState after = StateOf(reference);

  long n = 1;
  for (bool met = true; met && n <= kMostPoints; ++n) {
    Kolvaren list = FilledCars(setup);
    std::shared_ptr<const CarView> shownCars;
    std::shared_ptr<const CarView> shownSelection;
    if (shown) {
      shownCars = list.CarsView();
      shownSelection = list.SelectionView();
    }
    const bool threw = ThrewFailingAt(n, failure, list, c.change, met);
    ASSERT_NE(list.CarsView(), nullptr) << "allocation " << n;
    ASSERT_NE(list.SelectionView(), nullptr) << "allocation " << n;
    EXPECT_EQ(StateOf(list), threw ? before : after) << "allocation " << n;
    if (shown) {
      EXPECT_EQ(TextsOf(*shownCars), before.cars) << "a view never changes";
      EXPECT_EQ(TextsOf(*shownSelection), before.selection) << "a view never changes";
    }
    // Memory is back: the list works on.
    list.SelectFor("Audi", "", 0);
    list.AddCar("Kia", 2015, "Old", 50);
    const CarState later = StateOf(list);
    ASSERT_FALSE(later.cars.empty());
    EXPECT_EQ(later.cars.back(), "Kia\r2015\rOld\r50");
    for (const Text& row : later.selection) EXPECT_EQ(row.rfind("Audi\r", 0), 0U) << row;
  }
  EXPECT_LE(n, kMostPoints) << "the change never ran through";
}

INSTANTIATE_TEST_SUITE_P(Changes, CarListFailures,
                         ::testing::Combine(::testing::ValuesIn(kCarChanges), kSetups, kFailures),
                         [](const auto& info) { return RowName(info.param); });

class RequestListFailures
    : public ::testing::TestWithParam<std::tuple<RequestChange, Setup, Failure>> {
 protected:
  void SetUp() override { OtherRequests(); }
  void TearDown() override { StopFailingAllocations(); }
};

TEST_P(RequestListFailures, EachAllocationFailingLeavesTheListAsBeforeOrAsAfter) {
  const auto& [c, setup, failure] = GetParam();
  Kolvaren2 reference = FilledRequests(setup);
  const std::vector<Text> before = StateOf(reference);
  c.change(reference);
  const std::vector<Text> after = StateOf(reference);

  long n = 1;
  for (bool met = true; met && n <= kMostPoints; ++n) {
    Kolvaren2 list = FilledRequests(setup);
    std::shared_ptr<const RequestView> shownRequests;
    if (setup != Setup::kUnshown) shownRequests = list.RequestsView();
    const bool threw = ThrewFailingAt(n, failure, list, c.change, met);
    ASSERT_NE(list.RequestsView(), nullptr) << "allocation " << n;
    EXPECT_EQ(StateOf(list), threw ? before : after) << "allocation " << n;
    if (shownRequests) {
      EXPECT_EQ(TextsOf(*shownRequests), before) << "a view never changes";
    }
    list.AddRequest("9", "Kia", "Old", 50);
    ASSERT_FALSE(StateOf(list).empty());
    EXPECT_EQ(StateOf(list).back(), "9\rKia\rOld\r50");
  }
  EXPECT_LE(n, kMostPoints) << "the change never ran through";
}

INSTANTIATE_TEST_SUITE_P(Changes, RequestListFailures,
                         ::testing::Combine(::testing::ValuesIn(kRequestChanges), kSetups,
                                            kFailures),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
