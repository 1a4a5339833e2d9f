#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Kolvaren.h"
#include "ListTexts.h"

namespace {

// The price is the car's identity: every car of a list has its own.
struct Car {
  Text brand;
  std::int32_t year;
  std::int32_t price;

  bool operator==(const Car&) const = default;
};

// Brands whose byte order differs from dictionary order: Latin and
// Windows-1251 Cyrillic (А 0xC0, а 0xE0, Ё 0xA8, ё 0xB8), upper and lower
// case, proper prefixes of each other, the empty brand and bytes above 0x7F.
const std::vector<Text> kBrands = {
    "",     "A",    "AB",   "ABC",          "Audi",     "audi",         "BMW",   "BMW3",
    "bmw",  "Lada", "\xC0", "\xC2\xC0\xC7", "\xC2\xC0", "\xE2\xE0\xE7", "\xA8",  "\xB8",
    "\x7F", "\x80", "Z",    "Z\x01",        "\xFF",     "\xFF\xFF",     "Volvo", "Volga"};

using MakeCars = std::function<std::vector<Car>()>;

// Runs of equal brands and years long enough to cross the boundaries of any
// split into parts.
std::vector<Car> Runs() {
  std::vector<Car> cars;
  for (int i = 0; i < 997; ++i) {
    cars.push_back(
        {kBrands[static_cast<std::size_t>(i / 37) % kBrands.size()], 2000 + (i / 53) % 5, i});
  }
  return cars;
}

std::vector<Car> RandomCars(int n, std::int32_t firstYear, std::uint32_t years) {
  std::mt19937 random(static_cast<std::uint32_t>(n) + years);
  std::vector<Car> cars;
  for (int i = 0; i < n; ++i) {
    cars.push_back(
        {kBrands[random() % kBrands.size()],
         static_cast<std::int32_t>(static_cast<std::int64_t>(firstYear) + random() % years), i});
  }
  return cars;
}

// Brands and years that occur only at the very start or the very end of the
// list, so in the first or the last part only.
std::vector<Car> RareKeysAtTheEnds() {
  std::vector<Car> cars = RandomCars(1000, 1990, 3);
  cars.front() = {"\xDF\xE7", 2500, 0};  // Яз, the newest year
  cars[1] = {"0", 1000, 1};              // before every other brand, the oldest year
  cars[998] = {"\xFE", 2400, 998};
  cars.back() = {"\xC0\xC0", 1000, 999};
  return cars;
}

// Years from oldest to oldest + span - 1, both ends present.
std::vector<Car> YearSpan(std::int32_t oldest, std::int64_t span) {
  std::vector<Car> cars = RandomCars(3000, 0, 1);
  std::mt19937 random(5);
  for (Car& car : cars) {
    car.year = static_cast<std::int32_t>(oldest + static_cast<std::int64_t>(random() % span));
  }
  cars[1000].year = oldest;
  cars[2000].year = static_cast<std::int32_t>(oldest + span - 1);
  return cars;
}

// A list in parts counts the years within 32767 before and 32768 after the
// first car's year as they are read, and takes any other list's years in a
// pass of their own: years right at those limits, or one beyond.
std::vector<Car> AroundTheFirstYear(std::int64_t before, std::int64_t after) {
  std::vector<Car> cars = RandomCars(1200, 1990, 40);
  cars[0].year = 2000;
  cars[700].year = static_cast<std::int32_t>(2000 - before);
  cars[1100].year = static_cast<std::int32_t>(2000 + after);
  cars[1101].year = static_cast<std::int32_t>(2000 - before);
  return cars;
}

// `distinct` brands of three bytes and a tail, each at least once, some
// several times and far apart.
std::vector<Car> DistinctBrands(int distinct) {
  std::vector<Car> cars;
  std::mt19937 random(static_cast<std::uint32_t>(distinct));
  for (int i = 0; i < distinct + distinct / 8; ++i) {
    // Scrambled, not in order: an odd multiplier is a bijection on 24 bits.
    const auto id = static_cast<std::uint32_t>(i < distinct ? i : random() % distinct);
    const std::uint32_t code = (id * 0x9E3779u) & 0xFFFFFFu;
    cars.push_back({Text{static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                         static_cast<char>(code), 'x'},
                    static_cast<std::int32_t>(random() % 30), i});
  }
  return cars;
}

// Brands too long to be stored inside the car, alike but for a few bytes in
// the middle.
std::vector<Car> LongBrands() {
  std::vector<Car> cars = RandomCars(2000, 2010, 4);
  for (Car& car : cars) {
    car.brand = "Mercedes-Benz " + std::to_string(car.price * 7919 % 300) + " AMG GT Coupe";
  }
  return cars;
}

struct ListCase {
  const char* name;
  MakeCars make;
};

void PrintTo(const ListCase& list, std::ostream* out) {
  *out << list.name;
}

const ListCase kLists[] = {
    {"equal_keys_across_part_boundaries", Runs},
    {"random", [] { return RandomCars(2000, 1995, 12); }},
    {"fewer_cars_than_parts", [] { return RandomCars(5, 2000, 2); }},
    {"two_cars", [] { return RandomCars(2, 2000, 2); }},
    {"keys_only_in_the_first_or_last_part", RareKeysAtTheEnds},
    {"long_brands_differing_in_the_middle", LongBrands},
    {"years_up_to_int32_max", [] { return RandomCars(1500, INT32_MAX - 4, 5); }},
    {"years_from_int32_min", [] { return RandomCars(1500, INT32_MIN, 5); }},
    {"years_spanning_all_of_int32", [] { return YearSpan(INT32_MIN, std::int64_t{1} << 32); }},
    {"years_at_the_limits_around_the_first_year", [] { return AroundTheFirstYear(32767, 32768); }},
    {"a_year_before_the_limits", [] { return AroundTheFirstYear(32768, 0); }},
    {"a_year_after_the_limits", [] { return AroundTheFirstYear(0, 32769); }},
    {"year_span_65536", [] { return YearSpan(-30000, 65536); }},
    {"year_span_65537", [] { return YearSpan(-30000, 65537); }},
    {"brands_65536", [] { return DistinctBrands(65536); }},
    {"brands_65537", [] { return DistinctBrands(65537); }},
    {"long", [] { return RandomCars(150'000, 1990, 30); }},
};

// An empty condition keeps the brand as given.
Kolvaren ListOf(const std::vector<Car>& cars) {
  Kolvaren list(0);
  for (const Car& car : cars) list.AddCar(car.brand, car.year, Text(), car.price);
  return list;
}

std::vector<Text> TextsOf(const std::vector<Car>& cars) {
  std::vector<Text> texts;
  for (const Car& car : cars) {
    texts.push_back(RowText({car.brand, IntToText(car.year), "", IntToText(car.price)}));
  }
  return texts;
}

class SortCarsTest : public testing::TestWithParam<ListCase> {};

// By brand (ranks of the distinct brands) and by year (a counting sort over
// the span of years, or a radix sort over a wide one), the order is that of
// a stable sort.
TEST_P(SortCarsTest, GivesTheOrderOfAStableSort) {
  const std::vector<Car> cars = GetParam().make();
  for (const std::uint8_t key : {1, 0}) {
    std::vector<Car> expected = cars;
    std::stable_sort(expected.begin(), expected.end(), [key](const Car& a, const Car& b) {
      return key == 1 ? TextLess(a.brand, b.brand) : a.year > b.year;
    });
    Kolvaren list = ListOf(cars);
    list.Sort(key);
    ASSERT_EQ(CarTexts(list), TextsOf(expected)) << (key == 1 ? "by brand" : "by year");
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, SortCarsTest, testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SortCarsKeys, OtherKeysChangeNothing) {
  const std::vector<Car> cars = Runs();
  Kolvaren list = ListOf(cars);
  for (std::uint8_t key : {2, 3, 255}) {
    list.Sort(key);
    EXPECT_EQ(CarTexts(list), TextsOf(cars)) << int{key};
  }
}

}  // namespace
