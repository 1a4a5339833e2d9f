#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GetFail.h"
#include "Kolvaren.h"

namespace {

// The sample files are what a newcomer tries first: every request in them
// must match the cars it is meant to match once both files are loaded.
class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadCars(cars_, std::string(KOLVAREN_EXAMPLES_DIR) + "/Cars.txt"),
              LoadResult::Loaded);
    ASSERT_EQ(LoadRequests(requests_, std::string(KOLVAREN_EXAMPLES_DIR) + "/Zapros.txt"),
              LoadResult::Loaded);
  }

  Kolvaren cars_{0};
  Kolvaren2 requests_{0};
};

TEST_F(ExamplesTest, HoldsADealership) {
  EXPECT_EQ(cars_.GetCount(), 31);
  EXPECT_EQ(requests_.GetCount(), 10);
}

struct MatchCase {
  const char* name;
  int row;  // the request grid's row, 1 for the first request
  int matches;
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
  return os << c.name;
}

class ExampleMatchTest : public ExamplesTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(ExampleMatchTest, MatchesTheIntendedCars) {
  const MatchCase& c = GetParam();
  const int index = c.row - 1;
  cars_.SelectFor(requests_.RequestBrand(index), requests_.RequestCondition(index),
                  requests_.RequestBudget(index));
  EXPECT_EQ(cars_.GetSelectionCount(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ExampleMatchTest,
    ::testing::Values(MatchCase{"BrandOnly", 1, 3}, MatchCase{"ConditionOnly", 2, 4},
                      MatchCase{"ExactPriceOnly", 3, 1}, MatchCase{"BrandOrCondition", 4, 10},
                      MatchCase{"AllThree", 5, 10}, MatchCase{"SmallBrand", 6, 2},
                      MatchCase{"BrandConditionAndPrice", 7, 7}, MatchCase{"NoMatch", 8, 0},
                      MatchCase{"PriceOfAnotherBrand", 9, 7}, MatchCase{"BrandAndPrice", 10, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The cars examples/README.md tells whom to call about: the request rows
// "Покупатели для этой машины…" lists for them.
struct BuyersCase {
  const char* name;
  int carRow;  // the car grid's row with the whole list shown
  std::vector<std::int32_t> requestRows;
};

std::ostream& operator<<(std::ostream& os, const BuyersCase& c) {
  return os << c.name;
}

class ExampleBuyersTest : public ExamplesTest, public ::testing::WithParamInterface<BuyersCase> {};

TEST_P(ExampleBuyersTest, ListsTheRequestsToCall) {
  const BuyersCase& c = GetParam();
  const std::shared_ptr<const CarView> cars = cars_.CarsView();
  const CarRecord& car = cars->At(c.carRow - 1);
  const Kolvaren2::Positions buyers =
      requests_.BuyersFor(cars->Texts()[car.text[CarTraits::kBrand]],
                          cars->Texts()[car.text[CarTraits::kCondition]], car.price);
  std::vector<std::int32_t> rows;
  for (const std::int32_t position : buyers) rows.push_back(position + 1);
  EXPECT_EQ(rows, c.requestRows);
}

INSTANTIATE_TEST_SUITE_P(Cars, ExampleBuyersTest,
                         ::testing::Values(BuyersCase{"BrandOnly", 2, {4}},
                                           BuyersCase{"ConditionAndPrice", 8, {5, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
