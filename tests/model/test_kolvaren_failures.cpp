// Every change of a list is all or nothing: whichever of its allocations
// fails, the change throws std::bad_alloc and the list (its cars, its
// selection, and what the views it handed out show) is as it was; once the
// allocations go through, the change has its full effect.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "Kolvaren.h"

namespace {

struct State {
  std::vector<Text> cars;
  std::vector<Text> selection;
  std::vector<Text> shown;  // what a view handed out before the change shows

  bool operator==(const State&) const = default;
};

std::vector<Text> TextsOf(const CarView& view) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < view.Count(); ++i) {
    Text row;
    view.AppendRowText(i, row);
    rows.push_back(row);
  }
  return rows;
}

State StateOf(const Kolvaren& list, const CarView& shown) {
  State state;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) state.cars.push_back(list.CarText(i));
  for (std::int32_t i = 0; i < list.GetSelectionCount(); ++i) {
    state.selection.push_back(list.SelectionText(i));
  }
  state.shown = TextsOf(shown);
  return state;
}

// Texts too long for a string to hold without the heap, so that every copy
// of one allocates.
const Text kLongBrand = "Mercedes-Benz GLE 350 Coupe";
const Text kLongCondition = "Like new, one careful owner";

void Fill(Kolvaren& list) {
  list.AddCar("B", 2, "", 1);
  list.AddCar("C", 1, "", 2);
  list.AddCar(kLongBrand, 3, kLongCondition, 3);
  list.SelectFor("B", "none", 0);
}

const Kolvaren& Other() {
  static const Kolvaren other = [] {
    Kolvaren list(0);
    for (int i = 0; i < 5; ++i) list.AddCar("Z", 7, kLongCondition, 9);
    list.SelectFor("Z", "", 0);
    return list;
  }();
  return other;
}

struct Change {
  const char* name;
  void (*change)(Kolvaren& list);
};

// clang-format off
const Change kChanges[] = {
    {"SortByBrand", [](Kolvaren& l) { l.Sort(1); }},
    {"SortByYear", [](Kolvaren& l) { l.Sort(0); }},
    {"SelectFor", [](Kolvaren& l) { l.SelectFor(kLongBrand, "none", 2); }},
    {"SetCar", [](Kolvaren& l) { l.SetCar("new brand, quite long", 9, "new condition, long", 9, 0); }},
    {"AddCar", [](Kolvaren& l) { l.AddCar("a brand not seen before", 4, "and a condition", 4); }},
    {"AddCars", [](Kolvaren& l) {
       l.AddCars(3, [](std::size_t i) {
         return CarFields{i == 1 ? "another new brand, long" : "D", 4, "good enough, long", 4};
       });
     }},
    {"Reserve", [](Kolvaren& l) { l.Reserve(100'000); }},
    {"Clear", [](Kolvaren& l) { l.Clear(); }},
    {"CopiedOver", [](Kolvaren& l) { l = Other(); }},
};
// clang-format on

class KolvarenFailures : public ::testing::TestWithParam<Change> {
 protected:
  void SetUp() override { Other(); }
  void TearDown() override { StopFailingAllocations(); }
};

TEST_P(KolvarenFailures, EveryFailedAllocationLeavesTheListAsItWas) {
  Kolvaren done(0);
  Fill(done);
  GetParam().change(done);
  const std::shared_ptr<const CarView> doneView = done.CarsView();
  const std::vector<Text> doneCars = TextsOf(*doneView);

  bool succeeded = false;
  for (long n = 1; !succeeded && n < 1000; ++n) {
    Kolvaren list(0);
    Fill(list);
    const std::shared_ptr<const CarView> shown = list.CarsView();
    const State before = StateOf(list, *shown);
    FailAllocationOnThisThread(n);
    try {
      GetParam().change(list);
      succeeded = true;
    } catch (const std::bad_alloc&) {
    }
    // A failure may also be met and got round (a thread that cannot be
    // started leaves its part to the calling thread).
    StopFailingAllocations();
    if (succeeded) {
      EXPECT_EQ(StateOf(list, *shown).cars, doneCars);
      EXPECT_EQ(StateOf(list, *shown).shown, before.shown) << "the view changed";
    } else {
      EXPECT_EQ(StateOf(list, *shown), before) << "failing allocation " << n;
      // The list still works.
      list.AddCar("after", 1, "", 1);
      EXPECT_EQ(list.CarText(list.GetCount() - 1), "after\r1\r\r1");
    }
  }
  EXPECT_TRUE(succeeded);
}

INSTANTIATE_TEST_SUITE_P(Changes, KolvarenFailures, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kolvaren2Failures, EveryFailedAllocationLeavesTheListAsItWas) {
  bool succeeded = false;
  for (long n = 1; !succeeded && n < 1000; ++n) {
    Kolvaren2 list(0);
    list.AddRequest("+7 495 123-45-67 ext 89", "Kia", "Good", 1);
    const Text before = list.RequestText(0);
    FailAllocationOnThisThread(n);
    try {
      list.SetRequest("+7 812 765-43-21 ext 98", "opel, a long name", "new", 5, 0);
      list.AddRequest("+7 812 765-43-21 ext 11", "lada, a long name", "old", 6);
      succeeded = true;
    } catch (const std::bad_alloc&) {
    }
    StopFailingAllocations();
    if (!succeeded) {
      ASSERT_GE(list.GetCount(), 1);
      const Text first = list.RequestText(0);
      EXPECT_TRUE(first == before || first == "+7 812 765-43-21 ext 98\rOpel, a long name\rNew\r5")
          << first;
      EXPECT_LE(list.GetCount(), 1);
    }
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
