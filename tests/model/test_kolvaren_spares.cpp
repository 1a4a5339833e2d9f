// The blocks a list keeps for its next reload or match (the ones it replaced
// while a view showed them) give their memory back as soon as a change runs
// short: the change then goes through instead of failing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "Kolvaren.h"

namespace {

std::vector<Text> CarTexts(const Kolvaren& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back(list.CarText(i));
  return rows;
}

void Fill(Kolvaren& list) {
  list.AddCar("B", 2, "", 1);
  list.AddCar("C", 1, "", 2);
  list.AddCar("A", 3, "", 3);
}

// A list to copy over another, made before allocations fail, and longer
// than the other has room for.
const Kolvaren& Other() {
  static const Kolvaren other = [] {
    Kolvaren list(0);
    for (int i = 0; i < 5; ++i) list.AddCar("Z", 7, "", 9);
    return list;
  }();
  return other;
}

const std::vector<Text> kFilled = {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3"};

struct Change {
  const char* name;
  void (*change)(Kolvaren& list);
  std::vector<Text> carsAfter;
  std::int32_t selectionAfter;
};

// clang-format off
const Change kChanges[] = {
    {"SortByBrand", [](Kolvaren& l) { l.Sort(1); },
     {"A\r3\r\r3", "B\r2\r\r1", "C\r1\r\r2"}, 1},
    {"SortByYear", [](Kolvaren& l) { l.Sort(0); },
     {"A\r3\r\r3", "B\r2\r\r1", "C\r1\r\r2"}, 1},
    {"SelectFor", [](Kolvaren& l) { l.SelectFor("", "none", 2); }, kFilled, 1},
    {"SetCarOfAShownList", [](Kolvaren& l) {
       const std::shared_ptr<const Kolvaren::Records> shown = l.CarRecords();
       l.SetCar("z", 9, "", 9, 0);
     }, {"Z\r9\r\r9", "C\r1\r\r2", "A\r3\r\r3"}, 1},
    {"Reserve", [](Kolvaren& l) { l.Reserve(100); }, kFilled, 1},
    {"AddCars", [](Kolvaren& l) { l.AddCars(2, [](std::size_t) { return Avto("D", 4, "", 4); }); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3", "D\r4\r\r4", "D\r4\r\r4"}, 1},
    {"CopiedOver", [](Kolvaren& l) { l = Other(); }, std::vector<Text>(5, "Z\r7\r\r9"), 0},
};
// clang-format on

class KolvarenSpares : public ::testing::TestWithParam<Change> {
 protected:
  void SetUp() override { Other(); }
  void TearDown() override { StopFailingAllocations(); }
};

TEST_P(KolvarenSpares, GiveWayWhenAChangeRunsShort) {
  Kolvaren list(0);
  Fill(list);
  list.SelectFor("B", "none", 0);
  std::weak_ptr<const Kolvaren::Records> spareCars;
  std::weak_ptr<const Kolvaren::Records> spareSelection;
  {
    // A view shows both while the list is loaded and matched again.
    const std::shared_ptr<const Kolvaren::Records> shownCars = list.CarRecords();
    const std::shared_ptr<const Kolvaren::Records> shownSelection = list.SelectionRecords();
    list.Clear();
    Fill(list);
    list.SelectFor("B", "none", 0);
    spareCars = shownCars;
    spareSelection = shownSelection;
  }
  ASSERT_FALSE(spareCars.expired());
  ASSERT_FALSE(spareSelection.expired());

  FailAllocationOnThisThread(1);
  ASSERT_NO_THROW(GetParam().change(list));
  EXPECT_TRUE(StopFailingAllocations());
  EXPECT_TRUE(spareCars.expired());
  EXPECT_TRUE(spareSelection.expired());
  EXPECT_EQ(CarTexts(list), GetParam().carsAfter);
  EXPECT_EQ(list.GetSelectionCount(), GetParam().selectionAfter);
}

// Without spares, running short fails the change as ever, and the list is as
// it was.
TEST_P(KolvarenSpares, WithoutSparesTheChangeFails) {
  Kolvaren list(0);
  Fill(list);
  list.SelectFor("B", "none", 0);
  FailAllocationOnThisThread(1);
  EXPECT_THROW(GetParam().change(list), std::bad_alloc);
  EXPECT_TRUE(StopFailingAllocations());
  EXPECT_EQ(CarTexts(list), kFilled);
  EXPECT_EQ(list.GetSelectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, KolvarenSpares, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kolvaren2Spares, GiveWayWhenAChangeRunsShort) {
  Kolvaren2 list(0);
  list.AddRequest("1", "", "", 0);
  std::weak_ptr<const Kolvaren2::Records> spare;
  {
    const std::shared_ptr<const Kolvaren2::Records> shown = list.RequestRecords();
    list.Clear();
    list.AddRequest("2", "", "", 0);
    spare = shown;
  }
  ASSERT_FALSE(spare.expired());
  FailAllocationOnThisThread(1);
  ASSERT_NO_THROW(list.Reserve(100));
  EXPECT_TRUE(StopFailingAllocations());
  EXPECT_TRUE(spare.expired());
  EXPECT_EQ(list.RequestText(0), "2\r\r\r0");
}

}  // namespace
