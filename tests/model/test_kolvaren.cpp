/*
 * Drives the car list Kolvaren, the request list Kolvaren2 and the template RecordList through
 * their public calls and checks the results mostly as row texts, the fields of a record joined by
 * CR. Bulk appends are held against appends one by one, sorting against an exchange sort or
 * std::stable_sort, and matching against a plain comparison loop. Views taken from a list are kept
 * across later changes, which must show in the list and in new views but not in the held ones. The
 * random tests use fixed seeds, so a failing round can be run again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Kolvaren.h"
#include "ListTexts.h"
#include "RefusingMemory.h"

namespace {

// ---- Create, Clear, AddCar ------------------------------------------------

TEST(KolvarenCreate, NonPositiveSizesGiveAnEmptyList) {
  // The sorts and the search run too, since a list without cars must not trip them. The blank
  // criteria would match a blank car, so a selection of zero also shows that none was made.
  for (std::int32_t n : {0, -1, -3, INT32_MIN}) {
    Kolvaren list(n);
    EXPECT_EQ(list.GetCount(), 0) << n;
    list.Sort(0);
    list.Sort(1);
    list.SelectFor("", "", 0);
    EXPECT_EQ(list.GetSelectionCount(), 0) << n;
  }
}

TEST(KolvarenCreate, BlankCarsRenderAsEmptyTextsAndZeros) {
  const Kolvaren list(3);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetSelectionCount(), 0);
  // A row is brand, year, condition and price joined by CR, so empty texts and zeros leave three
  // CRs with a 0 behind the first and the last.
  EXPECT_EQ(list.CarText(0), "\r0\r\r0");
  EXPECT_EQ(list.CarText(2), "\r0\r\r0");
}

TEST(KolvarenCreate, SizeWhoseMemoryCannotBeHadThrowsBadAlloc) {
  EXPECT_THROW(Kolvaren(INT32_MAX), std::bad_alloc);
  EXPECT_THROW(Kolvaren2(INT32_MAX), std::bad_alloc);
}

TEST(KolvarenAddCar, AppendsBehindTheBlankCars) {
  Kolvaren list(3);
  list.AddCar("Audi", 2005, "Good", 100);
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.CarText(3), "Audi\r2005\rGood\r100");
  EXPECT_EQ(list.CarText(2), "\r0\r\r0");
}

TEST(KolvarenAddCar, CapitalisesOnlyWhenBothTextsAreGiven) {
  Kolvaren list(0);
  // With the condition missing, the brand is stored as given and stays `audi`; the next call gives
  // both texts and gets both capitalised. ListOf relies on this: its empty condition keeps `bmw`
  // and `BMW` apart.
  list.AddCar("audi", 1, "", 1);
  list.AddCar("audi", 1, "good", 1);
  EXPECT_EQ(list.CarText(0), "audi\r1\r\r1");
  EXPECT_EQ(list.CarText(1), "Audi\r1\rGood\r1");
}

TEST(KolvarenAddCar, RowTextKeepsNegativeNumbersAndRawTexts) {
  Kolvaren list(0);
  // The CR inside the brand is not escaped, so this row has five pieces between CRs for four
  // fields. A row text can be split back into fields only if its texts are known to hold no CR.
  // Capitalising touches the first letter of a text, not the one behind the CR.
  list.AddCar("a\rb", -5, "c\nd", INT32_MIN);
  EXPECT_EQ(list.CarText(0), "A\rb\r-5\rC\nd\r-2147483648");
}

// Many cars at once, made on several threads for large counts, arrive
// exactly as the same AddCar calls would leave them, behind the cars there.
TEST(KolvarenAddCars, AppendLikeAddCarInOrder) {
  // Empty brands at multiples of 3 and empty conditions at multiples of 5 mix the four cases of
  // the capitalising rule: at 15 both are missing, at 3 the brand, at 5 the condition, at 1
  // neither.
  const auto brand = [](std::size_t i) {
    return i % 3 == 0 ? Text() : Text("m").append(std::to_string(i % 50));
  };
  const auto condition = [](std::size_t i) { return i % 5 == 0 ? Text() : Text("\xE4\xEE\xE1"); };
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{20'000}}) {
    Kolvaren one(2);
    Kolvaren many(2);
    // Filled before the bulk call starts, so the callback below only reads them and may run on
    // several threads at once.
    std::vector<Text> brands;
    std::vector<Text> conditions;
    for (std::size_t i = 0; i < count; ++i) {
      one.AddCar(brand(i), static_cast<std::int32_t>(i), condition(i),
                 -static_cast<std::int32_t>(i));
      brands.push_back(brand(i));
      conditions.push_back(condition(i));
    }
    many.AddCars(count, [&](std::size_t i) {
      return CarFields{brands[i], static_cast<std::int32_t>(i), conditions[i],
                       -static_cast<std::int32_t>(i)};
    });
    EXPECT_EQ(CarTexts(many), CarTexts(one)) << count;
  }
}

// Made on several threads, large appends (of `batch` records each, as a load
// makes them) give every text the id one Add after another gives it, and the
// store holds the same texts in the same order: the list's contents do not
// depend on how the work was split, nor on whether the store already held
// most of the texts.
template <typename Traits>
void ExpectSameAsOneByOne(std::size_t count, std::size_t batch,
                          const std::function<typename Traits::Fields(std::size_t)>& fields) {
  // Two blank records lie in front, so the appended ones do not start at position 0.
  RecordList<Traits> one(2);
  RecordList<Traits> many(2);
  for (std::size_t i = 0; i < count; ++i) one.Add(fields(i));
  // The last batch takes what is left: 100'003 records in batches of 25'000 make four full appends
  // and one of 3. The callback's index starts at 0 in each append, hence `start + i`.
  for (std::size_t start = 0; start < count; start += batch) {
    many.AddMany(std::min(batch, count - start),
                 [&fields, start](std::size_t i) { return fields(start + i); });
  }
  ASSERT_EQ(many.Count(), one.Count());
  for (std::int32_t i = 0; i < one.Count(); ++i) {
    // Compares the ids, not just the texts: a text stored twice under two ids would give equal
    // rows and still fail here.
    ASSERT_EQ(many[i].text, one[i].text) << i;
    // Fresh in each round, because AppendRowText adds to what the text already holds.
    Text a;
    Text b;
    many.AppendRowText(i, a);
    one.AppendRowText(i, b);
    ASSERT_EQ(a, b) << i;
  }
  // Ids are positions in the store, so walking both stores in step checks their order as well. The
  // counts must agree first, or extra texts in `many` would go unseen.
  ASSERT_EQ(many.Texts().Count(), one.Texts().Count());
  for (TextId id = 0; id < one.Texts().Count(); ++id) {
    ASSERT_EQ(many.Texts()[id], one.Texts()[id]) << id;
  }
}

TEST(RecordListAddMany, GivesTheIdsOfAddsOneByOne) {
  // Texts that recur everywhere, texts first met late, lower and upper case.
  const auto brand = [](std::size_t i) {
    // The added i / 20'000 shifts the numbers as the list grows, so some brands turn up late: m997
    // is first met at 21'933, where the remainder is 996 and the quotient 1. One brand in four is
    // the same lower-case `lada`.
    return i % 4 == 0 ? Text("lada") : "m" + std::to_string(i % 997 + i / 20'000);
  };
  const auto condition = [](std::size_t i) {
    return i % 6 == 0 ? Text() : "c" + std::to_string(i % 13);
  };
  std::vector<Text> brands;
  std::vector<Text> conditions;
  std::vector<Text> phones;
  constexpr std::size_t kCount = 100'003;
  for (std::size_t i = 0; i < kCount; ++i) {
    brands.push_back(brand(i));
    conditions.push_back(condition(i));
    phones.push_back(std::to_string(i % 5'000));
  }
  // {count, batch}: one append, or several where the later ones find most
  // of their texts in the store.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {1, 1}, {20'000, 20'000}, {kCount, kCount}, {kCount, 25'000}};
  for (const auto& [count, batch] : cases) {
    // An ASSERT in the helper leaves only the helper, and the next case still runs; the trace
    // tells which count and batch a failure belongs to.
    SCOPED_TRACE(std::to_string(count) + " in batches of " + std::to_string(batch));
    ExpectSameAsOneByOne<CarTraits>(count, batch, [&](std::size_t i) {
      return CarFields{brands[i], static_cast<std::int32_t>(i), conditions[i], 1};
    });
    ExpectSameAsOneByOne<RequestTraits>(count, batch, [&](std::size_t i) {
      return RequestFields{phones[i], brands[i], conditions[i], 2};
    });
  }
}

TEST(KolvarenAddCars, AFailureOrTooManyCarsLeaveTheListAsItWas) {
  Kolvaren cars(3);
  cars.SetCar("a", 1, "b", 2, 1);
  const std::vector<Text> before = CarTexts(cars);
  // The callback fails at 15'000 of 20'000, when many cars may have been made already, and still
  // none may show in the list: an append happens whole or not at all.
  EXPECT_THROW(cars.AddCars(20'000,
                            [](std::size_t i) {
                              if (i == 15'000) throw std::bad_alloc();
                              return CarFields{"x", 0, "y", 0};
                            }),
               std::bad_alloc);
  EXPECT_EQ(CarTexts(cars), before);
  // Three cars are there, and INT32_MAX - 2 more would make INT32_MAX + 1, one past what the
  // 32-bit count can hold. The append has to be refused with bad_alloc, not wrap to a negative
  // count.
  EXPECT_THROW(cars.AddCars(std::size_t{INT32_MAX} - 2,
                            [](std::size_t) {
                              return CarFields{"x", 0, "y", 0};
                            }),
               std::bad_alloc);
  EXPECT_EQ(CarTexts(cars), before);
}

TEST(KolvarenClear, EmptiesTheCarsButKeepsTheSelection) {
  Kolvaren list(2);
  // The blank criteria and the price 0 pick both blank cars. The selection stands on its own, so
  // Clear takes nothing from it and its rows can still be read afterwards.
  list.SelectFor("", "", 0);
  ASSERT_EQ(list.GetSelectionCount(), 2);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetSelectionCount(), 2);
  EXPECT_EQ(list.SelectionText(1), "\r0\r\r0");
  list.AddCar("Lada", 1990, "Bad", 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.CarText(0), "Lada\r1990\rBad\r1");
}

// ---- SetCar -----------------------------------------------------------------

class KolvarenSetCarOutside : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(KolvarenSetCarOutside, ChangesNothing) {
  // Three blank cars and one added make four, so 3 is the last position SetCar takes and 4 the
  // first it ignores. The whole list is compared, to catch a write to a wrong row as well.
  Kolvaren list(3);
  list.AddCar("Audi", 1, "Good", 2);
  const auto before = CarTexts(list);
  list.SetCar("Bmw", 2, "Bad", 3, GetParam());
  EXPECT_EQ(CarTexts(list), before);
}

INSTANTIATE_TEST_SUITE_P(Indexes, KolvarenSetCarOutside,
                         ::testing::Values(-1, 4 /* Count */, 5, INT32_MAX, INT32_MIN));

TEST(KolvarenSetCar, OverwritesInPlaceAndCapitalisesBoth) {
  Kolvaren list(3);
  list.SetCar("audi", 2001, "good", 500, 1);
  EXPECT_EQ(CarTexts(list), (std::vector<Text>{"\r0\r\r0", "Audi\r2001\rGood\r500", "\r0\r\r0"}));
  // Capitalising works on Cyrillic bytes too: \xE2 becomes \xC2 and \xE1 becomes \xC1, while the
  // bytes behind the first stay as they are.
  list.SetCar("\xE2\xE0\xE7", -1, "\xE1\xF3", 0, 0);  // ваз, бу
  EXPECT_EQ(list.CarText(0), "\xC2\xE0\xE7\r-1\r\xC1\xF3\r0");
  list.SetCar("Bmw", 0, "Ok", 1, 2);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(KolvarenSetCar, AnEmptyTextIsStoredEmpty) {
  // The window never passes one; the list must still do something sane.
  Kolvaren list(1);
  // SetCar capitalises each text on its own, where AddCar does so only when both are given: the
  // empty brand here does not keep `good` from becoming `Good`.
  list.SetCar("", 1, "good", 2, 0);
  EXPECT_EQ(list.CarText(0), "\r1\rGood\r2");
  list.SetCar("audi", 1, "", 2, 0);
  EXPECT_EQ(list.CarText(0), "Audi\r1\r\r2");
}

// ---- reads outside the array --------------------------------------------------

TEST(KolvarenReads, OutsideTheArrayGiveAnEmptyText) {
  Kolvaren list(2);
  // The price 0 picks both blank cars although no text matches, so cars and selection have two
  // rows each and 2 is the first position outside both.
  list.SelectFor("x", "x", 0);
  for (std::int32_t i : {-1, 2, 3, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(list.CarText(i), "") << i;
  }
  for (std::int32_t i : {-1, 2, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(list.SelectionText(i), "") << i;
  }
}

TEST(KolvarenReserve, ChangesNothingVisibleAndRefusesWhatMemoryCannotHold) {
  Kolvaren list(2);
  list.SetCar("x", 1, "y", 2, 1);
  // Sizes below the count, negative ones among them, must neither shrink the list nor throw.
  for (std::int32_t n : {INT32_MIN, -1, 0, 1, 2, 1000}) list.Reserve(n);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.CarText(1), "X\r1\rY\r2");
  EXPECT_THROW(list.Reserve(INT32_MAX), std::bad_alloc);
  EXPECT_EQ(list.GetCount(), 2);

  Kolvaren2 requests(1);
  requests.Reserve(100);
  EXPECT_THROW(requests.Reserve(INT32_MAX), std::bad_alloc);
  EXPECT_EQ(requests.GetCount(), 1);
}

// ---- Sort ---------------------------------------------------------------------

Kolvaren ListOf(const std::vector<std::pair<Text, std::int32_t>>& cars) {
  // The empty condition keeps AddCar from capitalising the brands, and the prices count up from 1,
  // so a car's price tells where it stood before any sorting.
  Kolvaren list(0);
  std::int32_t price = 1;
  for (const auto& [brand, year] : cars) list.AddCar(brand, year, "", price++);
  return list;
}

std::vector<Text> Brands(const Kolvaren& list) {
  std::vector<Text> brands;
  // The brand ends at the row's first CR, so this helper suits only brands without one.
  for (const Text& row : CarTexts(list)) brands.push_back(row.substr(0, row.find('\r')));
  return brands;
}

TEST(KolvarenSort, ByBrandUsesByteOrderNotDictionaryOrder) {
  // Conditions are empty so the brands are stored as given.
  Kolvaren list = ListOf({{"\xC0", 0},  // А (192)
                          {"\xA8", 0},  // Ё (168)
                          {"bmw", 0},
                          {"BMW", 0},
                          {"Audi100", 0},
                          {"Audi", 0},
                          {"", 0},
                          {"\xE0", 0}});  // а (224)
  // Bytes compare as unsigned: taken as signed chars, \xA8, \xC0 and \xE0 would come out negative
  // and sort in front of `Audi`. A text that is the beginning of another goes first, as `Audi`
  // before `Audi100`.
  list.Sort(1);
  EXPECT_EQ(Brands(list),
            (std::vector<Text>{"", "Audi", "Audi100", "BMW", "bmw", "\xA8", "\xC0", "\xE0"}));
}

TEST(KolvarenSort, ByYearNewestFirstAndTiesKeepTheirOrder) {
  Kolvaren list = ListOf({{"A", 1999}, {"B", 2005}, {"C", 2001}, {"D", 2005}, {"E", -1}});
  // B and D share 2005 and stay in the order they were added; the year -1 counts as a plain number
  // and comes last.
  list.Sort(0);
  EXPECT_EQ(Brands(list), (std::vector<Text>{"B", "D", "C", "A", "E"}));
}

TEST(KolvarenSort, ByBrandKeepsTheOrderOfEqualBrands) {
  Kolvaren list = ListOf({{"B", 1}, {"A", 2}, {"B", 3}, {"A", 4}});
  list.Sort(1);
  EXPECT_EQ(CarTexts(list),
            (std::vector<Text>{"A\r2\r\r2", "A\r4\r\r4", "B\r1\r\r1", "B\r3\r\r3"}));
}

TEST(KolvarenSort, OtherKeysAndShortListsChangeNothing) {
  Kolvaren list = ListOf({{"B", 1}, {"A", 2}});
  const auto before = CarTexts(list);
  // Keys other than 0 and 1 are no error; the list just keeps its order.
  for (std::uint8_t key : {2, 3, 255}) {
    list.Sort(key);
    EXPECT_EQ(CarTexts(list), before) << int{key};
  }
  Kolvaren one = ListOf({{"Z", 1}});
  one.Sort(0);
  one.Sort(1);
  EXPECT_EQ(one.CarText(0), "Z\r1\r\r1");
}

// The exchange sort the list's order is defined by, kept here to prove that
// the list's O(n log n) sort gives exactly the same order.
struct Car {
  Text brand;
  std::int32_t year;
  Text condition;
  std::int32_t price;
};

// Pass j carries the foremost car of the rest from the end up to position j - 1 by swapping
// neighbours. Equal cars are never swapped, which makes the order stable: by brand, B1 A2 B3 A4
// becomes A2 B1 A4 B3 in the first pass and A2 A4 B1 B3 in the second. With a key other than 0 or
// 1 nothing is exchanged.
void ExchangeSort(std::vector<Car>& cars, std::uint8_t key) {
  // Signed, so that an empty vector gives -1 and not a huge unsigned number.
  const int hi = static_cast<int>(cars.size()) - 1;
  if (hi <= 0) return;
  for (int j = 1; j <= hi; ++j) {
    for (int i = hi; i >= j; --i) {
      bool exchange = false;
      if (key == 1) exchange = TextLess(cars[i].brand, cars[i - 1].brand);
      if (key == 0) exchange = cars[i - 1].year < cars[i].year;
      if (exchange) std::swap(cars[i - 1], cars[i]);
    }
  }
}

TEST(KolvarenSort, GivesExactlyTheExchangeSortsOrderOnRandomLists) {
  const std::vector<Text> pool = {
      "",     "A",    "AB",   "ABC",          "Audi",     "audi",
      "BMW",  "BMW3", "bmw",  "\xC2\xC0\xC7", "\xC2\xC0", "\xE2\xE0\xE7",
      "\xA8", "\xB8", "\x7F", "\x80",         "Z\x01",    "Z"};
  // The raw numbers are cut with % instead of passed through a std distribution, whose results may
  // differ between standard libraries for the same seed.
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    const int size = static_cast<int>(random() % 60);
    std::vector<Car> cars;
    Kolvaren list(0);
    for (int i = 0; i < size; ++i) {
      // Price is the car's identity; few distinct years and brands give many ties.
      Car car{pool[random() % pool.size()], static_cast<std::int32_t>(random() % 7) - 3, "", i};
      // About one car in five gets an extreme year; comparing by subtraction would overflow on a
      // pair like INT32_MAX and INT32_MIN.
      if (random() % 5 == 0) car.year = (random() % 2) ? INT32_MIN : INT32_MAX;
      list.AddCar(car.brand, car.year, car.condition, car.price);
      cars.push_back(car);
    }
    // The keys go round 0, 1, 2, so a third of the lists checks that an unknown key changes
    // nothing.
    const std::uint8_t key = static_cast<std::uint8_t>(round % 3);
    ExchangeSort(cars, key);
    list.Sort(key);
    std::vector<Text> expected;
    for (const Car& c : cars) {
      expected.push_back(RowText({c.brand, IntToText(c.year), c.condition, IntToText(c.price)}));
    }
    ASSERT_EQ(CarTexts(list), expected) << "round " << round << " key " << int{key};
  }
}

// Sorts `list` by brand, then by year, each time against std::stable_sort of
// the same cars (`cars`, in list order), the order the list must give.
void ExpectSortedLikeStableSort(Kolvaren& list, std::vector<Car> cars) {
  // The second sort starts from the result of the first, so cars of one year must come out in
  // brand order. `cars` is a copy and is sorted along with the list to stay its mirror.
  for (std::uint8_t key : {1, 0}) {
    std::stable_sort(cars.begin(), cars.end(), [key](const Car& a, const Car& b) {
      return key == 1 ? TextLess(a.brand, b.brand) : a.year > b.year;
    });
    list.Sort(key);
    std::vector<Text> expected;
    for (const Car& c : cars) {
      expected.push_back(RowText({c.brand, IntToText(c.year), c.condition, IntToText(c.price)}));
    }
    ASSERT_EQ(CarTexts(list), expected) << "key " << int{key};
  }
}

// Lists with more distinct brands and a wider span of years than the list
// sorts by counting: stable_sort is the reference here, as the exchange sort
// would take too long on this many cars.
TEST(KolvarenSort, ManyDistinctBrandsAndAWideSpanOfYearsKeepTheSameOrder) {
  std::mt19937 random(7);
  std::vector<Car> cars;
  Kolvaren list(0);
  for (int i = 0; i < 80'000; ++i) {
    // Every tenth car repeats the brand and the year of the car before it.
    // Scrambled (an odd multiplier is a bijection on 24 bits), not in order.
    const std::uint32_t id = ((i % 10 == 9 ? i - 1 : i) * 0x9E3779u) & 0xFFFFFFu;
    // The three bytes of the id go into the brand, so distinct ids give distinct brands. The empty
    // condition below keeps the first byte from being capitalised, which would make the list
    // differ from `cars`.
    const Text brand = {static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                        static_cast<char>(id), 'x'};
    // 40'000 is 64 times the odd number 625, so even after the wrap at 2^32 distinct ids give
    // distinct years, spread over negative and positive numbers.
    const auto year = static_cast<std::int32_t>(id * 40'000u);
    cars.push_back(Car{brand, year, "", i});
    list.AddCar(brand, year, "", i);
  }
  ExpectSortedLikeStableSort(list, cars);
}

// A long list with a hundred brands and a few decades of years, as a
// dealer's list has.
TEST(KolvarenSort, ALongListSortedInPartsKeepsTheSameOrder) {
  std::mt19937 random(11);
  std::vector<Car> cars;
  Kolvaren list(0);
  const int n = 3 * 32768 + 11;
  for (int i = 0; i < n; ++i) {
    // A hundred brands of two bytes: brand / 5 picks one of twenty first bytes from 0xC0 to 0xD3,
    // brand % 5 a second one from A to E. Number 57 gives 0xCB and C. With 100 brands and 45 years
    // for 98'315 cars, both sorts meet many ties.
    const auto brand = static_cast<unsigned>(random() % 100);
    Car car{
        Text(1, static_cast<char>(0xC0 + brand / 5)) + Text(1, static_cast<char>('A' + brand % 5)),
        static_cast<std::int32_t>(1980 + random() % 45), "", i};
    list.AddCar(car.brand, car.year, car.condition, car.price);
    cars.push_back(car);
  }
  ExpectSortedLikeStableSort(list, cars);
}

// ---- copies ---------------------------------------------------------------------

TEST(KolvarenCopy, ACopyIsIndependentOfTheOriginal) {
  const Kolvaren original = ListOf({{"B", 2}, {"A", 1}, {"C", 3}});
  const auto rows = CarTexts(original);
  Kolvaren copy = original;
  EXPECT_EQ(CarTexts(copy), rows);
  copy.Sort(1);
  copy.SetCar("x", 9, "y", 9, 0);
  copy.AddCar("d", 4, "", 4);
  EXPECT_EQ(CarTexts(original), rows);

  // Assigning must fit a target of another size: the longer list has to lose its extra cars, the
  // shorter one to grow, and an empty source leaves no cars at all. The last check shows that
  // emptying `shorter` did not reach `longer`, which it was copied from.
  Kolvaren longer = ListOf({{"E", 5}, {"F", 6}, {"G", 7}, {"H", 8}, {"I", 9}});
  longer = original;
  EXPECT_EQ(CarTexts(longer), rows);
  Kolvaren shorter = ListOf({{"E", 5}});
  shorter = longer;
  EXPECT_EQ(CarTexts(shorter), rows);
  shorter = Kolvaren(0);
  EXPECT_EQ(shorter.GetCount(), 0);
  EXPECT_EQ(CarTexts(longer), rows);
}

// ---- records handed out ---------------------------------------------------------

struct CarChange {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the list to
  // change as their argument.
  void (*change)(Kolvaren& list);
  // What the list must hold afterwards, given the start the test builds: B, C and A with the
  // prices 1, 2 and 3, and B selected. SelectFor with `C` and 3 thus picks C by brand and A by
  // price.
  std::vector<Text> carsAfter;
  std::vector<Text> selectionAfter;
};

// clang-format off
const CarChange kCarChanges[] = {
    {"SetCar", [](Kolvaren& l) { l.SetCar("x", 9, "y", 9, 1); },
     {"B\r2\r\r1", "X\r9\rY\r9", "A\r3\r\r3"}, {"B\r2\r\r1"}},
    {"AddCar", [](Kolvaren& l) { l.AddCar("D", 4, "", 4); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3", "D\r4\r\r4"}, {"B\r2\r\r1"}},
    {"AddCars", [](Kolvaren& l) { l.AddCars(1, [](std::size_t) { return CarFields{"D", 4, "", 4}; }); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3", "D\r4\r\r4"}, {"B\r2\r\r1"}},
    {"Reserve", [](Kolvaren& l) { l.Reserve(1000); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3"}, {"B\r2\r\r1"}},
    {"SortByBrand", [](Kolvaren& l) { l.Sort(1); },
     {"A\r3\r\r3", "B\r2\r\r1", "C\r1\r\r2"}, {"B\r2\r\r1"}},
    {"SortByYear", [](Kolvaren& l) { l.Sort(0); },
     {"A\r3\r\r3", "B\r2\r\r1", "C\r1\r\r2"}, {"B\r2\r\r1"}},
    {"Clear", [](Kolvaren& l) { l.Clear(); }, {}, {"B\r2\r\r1"}},
    {"SelectFor", [](Kolvaren& l) { l.SelectFor("C", "none", 3); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3"}, {"C\r1\r\r2", "A\r3\r\r3"}},
    {"SelectForNothing", [](Kolvaren& l) { l.SelectFor("none", "none", 0); },
     {"B\r2\r\r1", "C\r1\r\r2", "A\r3\r\r3"}, {}},
    {"MovedOver", [](Kolvaren& l) { l = ListOf({{"Z", 7}}); }, {"Z\r7\r\r1"}, {}},
    {"CopiedOver", [](Kolvaren& l) {
       // The const source makes this a copy assignment, where the temporary in the row before is
       // moved.
       const Kolvaren other = ListOf({{"Z", 7}});
       l = other;
     },
     {"Z\r7\r\r1"}, {}},
    {"SetCarTwiceThenSort", [](Kolvaren& l) {
       // Row 1 is overwritten twice: a held view must keep the C from the start, not the X written
       // in between.
       l.SetCar("x", 9, "y", 9, 1);
       l.SetCar("w", 8, "v", 8, 1);
       l.SetCar("u", 7, "t", 7, 0);
       l.Sort(1);
     },
     {"A\r3\r\r3", "U\r7\rT\r7", "W\r8\rV\r8"}, {"B\r2\r\r1"}},
};
// clang-format on

class KolvarenRecordsHandedOut : public ::testing::TestWithParam<CarChange> {};

// Views handed out stay as they were whatever the list does afterwards,
// while the list itself changes as ever; a list no view holds changes the
// same.
TEST_P(KolvarenRecordsHandedOut, StayAsTheyWere) {
  Kolvaren list = ListOf({{"B", 2}, {"C", 1}, {"A", 3}});
  list.SelectFor("B", "none", 0);
  const std::shared_ptr<const CarView> cars = list.CarsView();
  const std::shared_ptr<const CarView> selection = list.SelectionView();
  // A second view of the same records: both must last through the change, not just the one handed
  // out first.
  const std::shared_ptr<const CarView> again = list.CarsView();
  const std::vector<Text> carsBefore = CarTexts(list);
  const std::vector<Text> selectionBefore = SelectionTexts(list);
  // Checked before the change too, so that a mismatch further down points to the change.
  ASSERT_EQ(TextsOf(*cars), carsBefore);
  ASSERT_EQ(TextsOf(*selection), selectionBefore);

  GetParam().change(list);
  EXPECT_EQ(TextsOf(*cars), carsBefore);
  EXPECT_EQ(TextsOf(*again), carsBefore);
  EXPECT_EQ(TextsOf(*selection), selectionBefore);
  EXPECT_EQ(CarTexts(list), GetParam().carsAfter);
  EXPECT_EQ(SelectionTexts(list), GetParam().selectionAfter);
  // A view taken now must show the new records, not be an old view handed out again.
  EXPECT_EQ(TextsOf(*list.CarsView()), GetParam().carsAfter);
  EXPECT_EQ(TextsOf(*list.SelectionView()), GetParam().selectionAfter);

  // Unheld, the records are changed where they lie.
  Kolvaren unheld = ListOf({{"B", 2}, {"C", 1}, {"A", 3}});
  unheld.SelectFor("B", "none", 0);
  GetParam().change(unheld);
  EXPECT_EQ(CarTexts(unheld), GetParam().carsAfter);
  EXPECT_EQ(SelectionTexts(unheld), GetParam().selectionAfter);
}

INSTANTIATE_TEST_SUITE_P(Changes, KolvarenRecordsHandedOut, ::testing::ValuesIn(kCarChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The store of texts holds what the list and its views still name, plus a
// bounded slack, however often a car is overwritten or the list reloaded.
TEST(KolvarenTexts, OverwritesWithEverNewTextsKeepTheStoreBounded) {
  Kolvaren list(1000);
  // Shows a thousand blank cars; held through all the overwrites, it must still show them at the
  // end.
  const std::shared_ptr<const CarView> shown = list.CarsView();
  for (int i = 0; i < 200'000; ++i) {
    // i % 3 keeps the writes to the first three rows: 199'998 is the last to reach row 0 and
    // 199'999 the last for row 1, as the checks below expect. Each round brings two new texts,
    // while the list names at most six of them at a time.
    list.SetCar("brand number " + std::to_string(i), i, "condition " + std::to_string(i), i, i % 3);
  }
  EXPECT_LT(list.TextBytes(), std::size_t{8} << 20);
  EXPECT_EQ(list.CarText(0), "Brand number 199998\r199998\rCondition 199998\r199998");
  EXPECT_EQ(list.CarText(1), "Brand number 199999\r199999\rCondition 199999\r199999");
  EXPECT_EQ(list.CarText(3), "\r0\r\r0");
  EXPECT_EQ(TextsOf(*shown), std::vector<Text>(1000, "\r0\r\r0"));
  // No price is -1 and no condition is `none`, so the brand alone decides. The search must still
  // find a text that was stored after a long run of overwrites.
  list.SelectFor("Brand number 199999", "none", -1);
  EXPECT_EQ(SelectionTexts(list),
            std::vector<Text>{"Brand number 199999\r199999\rCondition 199999\r199999"});
}

TEST(KolvarenTexts, ReloadsStartAFreshStore) {
  Kolvaren list(0);
  Kolvaren2 requests(0);
  // A hundred reloads bring 100'000 distinct brands of about 12 bytes, some 1.18 million bytes.
  // Keeping them all would break the limit of 1'048'576 checked below, so the texts of earlier
  // loads have to go.
  for (int reload = 0; reload < 100; ++reload) {
    list.Clear();
    requests.Clear();
    for (int i = 0; i < 1000; ++i) {
      list.AddCar("brand " + std::to_string(reload) + "/" + std::to_string(i), i, "c", i);
      requests.AddRequest(std::to_string(reload * 1000 + i), "b", "c", 1);
    }
  }
  EXPECT_LT(list.TextBytes(), std::size_t{1} << 20);
  EXPECT_LT(requests.TextBytes(), std::size_t{1} << 20);
  EXPECT_EQ(list.CarText(999), "Brand 99/999\r999\rC\r999");
  EXPECT_EQ(requests.RequestText(999), "99999\rB\rC\r1");
}

// A text of any length, and a list whose every brand is its own.
TEST(KolvarenTexts, AnyLengthAndEveryBrandDistinct) {
  Kolvaren list(0);
  // `~` sorts behind `b`, so this brand must end up last, and it is no letter, so SetCar stores it
  // unchanged.
  const Text huge = "~" + std::string(std::size_t{1} << 20, 'x');
  // The brand numbers run down while the prices run up, so the sort has real work to do: b0 is
  // added last, with the price 49'999, and must come first.
  for (int i = 0; i < 50'000; ++i) list.AddCar("b" + std::to_string(49'999 - i), i, "", i);
  list.SetCar(huge, 7, "ok", 7, 123);
  list.Sort(1);
  EXPECT_EQ(list.CarText(0), "b0\r49999\r\r49999");
  EXPECT_EQ(list.CarText(1), "b1\r49998\r\r49998");
  // A plain == under EXPECT_TRUE keeps a failure from printing texts of a megabyte.
  EXPECT_TRUE(list.CarText(49'999) == huge + "\r7\rOk\r7");
  list.SelectFor(huge, "none", -1);
  EXPECT_TRUE(SelectionTexts(list) == std::vector<Text>{huge + "\r7\rOk\r7"});
}

TEST(KolvarenRecordsHandedOut, CopiesOfAListShareNoRecords) {
  Kolvaren list = ListOf({{"B", 2}});
  const Kolvaren copy(list);
  Kolvaren assigned(0);
  assigned = list;
  // No view is held, so this overwrite may change the record where it lies; a record shared with
  // one of the copies would show it.
  list.SetCar("x", 1, "", 1, 0);
  EXPECT_EQ(CarTexts(copy), std::vector<Text>{"B\r2\r\r1"});
  EXPECT_EQ(CarTexts(assigned), std::vector<Text>{"B\r2\r\r1"});
}

// Records set aside and put back take the views handed out of them along:
// overwriting a row afterwards keeps it in those views. The records the list
// held meanwhile go, the selection stays, and the views of both stay as
// they were.
TEST(KolvarenRecordsHandedOut, ViewsOfRecordsPutBackStayAsTheyWere) {
  Kolvaren list = ListOf({{"B", 2}, {"C", 3}});
  list.SelectFor("B", "none", 0);
  const std::shared_ptr<const CarView> cars = list.CarsView();
  const std::shared_ptr<const CarView> selection = list.SelectionView();
  // The records now belong to `aside`. PutBack takes it by move, so it is not to be used again
  // afterwards.
  Kolvaren::Aside aside = list.SetAside();
  EXPECT_EQ(list.GetCount(), 0);
  list.AddCar("z", 7, "", 7);
  const std::shared_ptr<const CarView> meanwhile = list.CarsView();
  list.PutBack(std::move(aside));
  // Puts the returned views to the test: if PutBack lost track of `cars` still showing row 0, this
  // overwrite would write into the very record it shows.
  list.SetCar("x", 1, "", 1, 0);
  EXPECT_EQ(TextsOf(*cars), (std::vector<Text>{"B\r2\r\r1", "C\r3\r\r2"}));
  EXPECT_EQ(TextsOf(*meanwhile), std::vector<Text>{"z\r7\r\r7"});
  EXPECT_EQ(CarTexts(list), (std::vector<Text>{"X\r1\r\r1", "C\r3\r\r2"}));
  EXPECT_EQ(TextsOf(*selection), std::vector<Text>{"B\r2\r\r1"});
  EXPECT_EQ(SelectionTexts(list), std::vector<Text>{"B\r2\r\r1"});

  Kolvaren2 requests(1);
  const std::shared_ptr<const RequestView> shown = requests.RequestsView();
  Kolvaren2::Aside requestsAside = requests.SetAside();
  EXPECT_EQ(requests.GetCount(), 0);
  requests.PutBack(std::move(requestsAside));
  requests.SetRequest("9", "x", "y", 9, 0);
  EXPECT_EQ(TextsOf(*shown), std::vector<Text>{"\r\r\r0"});
  EXPECT_EQ(requests.RequestText(0), "9\rX\rY\r9");
}

struct RequestChange {
  const char* name;
  void (*change)(Kolvaren2& list);
  // The expected rows, starting from the two requests `1` and `2` that the test builds. Requests
  // have no selection here, so one list is enough.
  std::vector<Text> after;
};

// clang-format off
const RequestChange kRequestChanges[] = {
    {"SetRequest", [](Kolvaren2& l) { l.SetRequest("9", "x", "y", 9, 0); },
     {"9\rX\rY\r9", "2\rB\rOld\r2"}},
    {"AddRequest", [](Kolvaren2& l) { l.AddRequest("3", "c", "d", 3); },
     {"1\rA\rNew\r1", "2\rB\rOld\r2", "3\rC\rD\r3"}},
    {"AddRequests", [](Kolvaren2& l) {
       l.AddRequests(1, [](std::size_t) { return RequestFields{"3", "c", "d", 3}; }); },
     {"1\rA\rNew\r1", "2\rB\rOld\r2", "3\rC\rD\r3"}},
    {"Clear", [](Kolvaren2& l) { l.Clear(); }, {}},
    {"MovedOver", [](Kolvaren2& l) { l = Kolvaren2(1); }, {"\r\r\r0"}},
    {"CopiedOver", [](Kolvaren2& l) {
       // Const again, to get a copy and not a move.
       const Kolvaren2 other(1);
       l = other;
     },
     {"\r\r\r0"}},
};
// clang-format on

class Kolvaren2RecordsHandedOut : public ::testing::TestWithParam<RequestChange> {};

TEST_P(Kolvaren2RecordsHandedOut, StayAsTheyWere) {
  // Called twice for equal lists: one has a view held during the change, the other has none, and
  // both must end with the same rows.
  const auto make = [] {
    Kolvaren2 list(0);
    list.AddRequest("1", "A", "New", 1);
    list.AddRequest("2", "B", "Old", 2);
    return list;
  };
  const auto texts = [](const RequestView& view) { return TextsOf(view); };
  Kolvaren2 list = make();
  const std::shared_ptr<const RequestView> held = list.RequestsView();
  const std::vector<Text> before = RequestTexts(list);
  ASSERT_EQ(texts(*held), before);
  GetParam().change(list);
  EXPECT_EQ(texts(*held), before);
  EXPECT_EQ(RequestTexts(list), GetParam().after);
  EXPECT_EQ(texts(*list.RequestsView()), GetParam().after);

  Kolvaren2 unheld = make();
  GetParam().change(unheld);
  EXPECT_EQ(RequestTexts(unheld), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Changes, Kolvaren2RecordsHandedOut, ::testing::ValuesIn(kRequestChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SetAside, PutBack ------------------------------------------------------------

// What is set aside comes back as it was, records and store, whatever the
// list held meanwhile; the selection and the views handed out never change.
TEST(KolvarenSetAside, PutBackBringsTheCarsBackAndLeavesTheSelectionAlone) {
  Kolvaren list = ListOf({{"B", 2}, {"C", 1}, {"A", 3}});
  list.SetCar("x", 9, "y", 9, 1);
  // B matches by brand and the overwritten X by its price 9, so the selection has one car from the
  // start and one written later.
  list.SelectFor("B", "none", 9);
  const std::shared_ptr<const CarView> cars = list.CarsView();
  const std::shared_ptr<const CarView> selection = list.SelectionView();
  const std::vector<Text> before = CarTexts(list);
  const std::vector<Text> selected = {"B\r2\r\r1", "X\r9\rY\r9"};
  ASSERT_EQ(SelectionTexts(list), selected);

  Kolvaren::Aside aside = list.SetAside();
  EXPECT_EQ(list.GetCount(), 0);
  // The store of texts goes with the records: what stays behind has the size of a new list's
  // store.
  EXPECT_EQ(list.TextBytes(), Kolvaren(0).TextBytes());
  EXPECT_EQ(list.GetSelectionCount(), 2);
  list.AddCar("lada", 1990, "bad", 1);
  list.AddCar("zaz", 1991, "old", 2);
  list.SetCar("kia", 1, "new", 1, 0);
  // The lada in row 0 was overwritten by a kia of the year 1, so newest first puts the Zaz of 1991
  // in front.
  list.Sort(0);
  const std::shared_ptr<const CarView> meanwhile = list.CarsView();
  EXPECT_EQ(CarTexts(list), (std::vector<Text>{"Zaz\r1991\rOld\r2", "Kia\r1\rNew\r1"}));
  EXPECT_EQ(SelectionTexts(list), selected);
  EXPECT_EQ(TextsOf(*cars), before);

  // An aside may change hands before it is put back; moving it must not lose the records.
  Kolvaren::Aside moved = std::move(aside);
  list.PutBack(std::move(moved));
  EXPECT_EQ(CarTexts(list), before);
  EXPECT_EQ(&list.CarsView()->Texts(), &cars->Texts()) << "the store itself comes back";
  EXPECT_EQ(SelectionTexts(list), selected);
  EXPECT_EQ(list.GetSelectionCount(), 2);
  EXPECT_EQ(TextsOf(*cars), before);
  EXPECT_EQ(TextsOf(*selection), selected);
  EXPECT_EQ(TextsOf(*meanwhile), (std::vector<Text>{"Zaz\r1991\rOld\r2", "Kia\r1\rNew\r1"}));

  // The views set aside with the cars are looked after again: an overwrite
  // keeps the row for them.
  list.SetCar("w", 8, "v", 8, 0);
  EXPECT_EQ(TextsOf(*cars), before);
  EXPECT_EQ(list.CarText(0), "W\r8\rV\r8");
  // The new brand must be searchable in the store that came back. No car has the price 0, so only
  // the brand can match.
  list.SelectFor("W", "none", 0);
  EXPECT_EQ(SelectionTexts(list), std::vector<Text>{"W\r8\rV\r8"});
}

TEST(Kolvaren2SetAside, PutBackBringsTheRequestsBack) {
  Kolvaren2 list(1);
  list.AddRequest("1", "audi", "new", 5);
  const std::shared_ptr<const RequestView> shown = list.RequestsView();
  const std::vector<Text> before = RequestTexts(list);

  Kolvaren2::Aside aside = list.SetAside();
  EXPECT_EQ(list.GetCount(), 0);
  list.AddRequest("2", "bmw", "old", 6);
  list.SetRequest("3", "kia", "good", 7, 0);
  EXPECT_EQ(RequestTexts(list), std::vector<Text>{"3\rKia\rGood\r7"});
  list.PutBack(std::move(aside));
  EXPECT_EQ(RequestTexts(list), before);
  // Compares addresses: an equal store built anew would not do.
  EXPECT_EQ(&list.RequestsView()->Texts(), &shown->Texts());
  // Row 1 is among those `shown` still shows, so the overwrite must leave the view its Audi.
  list.SetRequest("4", "lada", "bad", 8, 1);
  EXPECT_EQ(TextsOf(*shown), before);
  EXPECT_EQ(list.RequestText(1), "4\rLada\rBad\r8");
}

// ---- SelectFor ------------------------------------------------------------------

class KolvarenSelectFor : public ::testing::Test {
 protected:
  // The numbers behind the cars are their positions. Both texts are given and start with capitals,
  // so AddCar stores them as written.
  void SetUp() override {
    list.AddCar("Audi", 2001, "Good", 100);  // 0
    list.AddCar("BMW", 2002, "Bad", 200);    // 1
    list.AddCar("Lada", 2003, "Good", 300);  // 2
    list.AddCar("Audi", 2004, "New", 50);    // 3
  }
  Kolvaren list{0};
};

TEST_F(KolvarenSelectFor, EachTestMatchesOnItsOwnAndEveryMatchIsCopiedOnceInListOrder) {
  // The brand picks 0 and 3, the condition 0 and 2, the price 1. Car 0 passes two tests and must
  // still be copied once.
  list.SelectFor("Audi", "Good", 200);
  EXPECT_EQ(SelectionTexts(list),
            (std::vector<Text>{"Audi\r2001\rGood\r100", "BMW\r2002\rBad\r200",
                               "Lada\r2003\rGood\r300", "Audi\r2004\rNew\r50"}));
}

TEST_F(KolvarenSelectFor, BudgetMatchesOnlyOnEquality) {
  list.SelectFor("None", "None", 200);
  EXPECT_EQ(SelectionTexts(list), (std::vector<Text>{"BMW\r2002\rBad\r200"}));
  list.SelectFor("None", "None", 1000);  // not an upper limit
  EXPECT_EQ(list.GetSelectionCount(), 0);
}

TEST_F(KolvarenSelectFor, TextsMatchExactlyAndCaseSensitively) {
  // The budget 0 equals no price here, so a match could only come from the texts.
  list.SelectFor("AUdi", "good", 0);
  EXPECT_EQ(list.GetSelectionCount(), 0);
  list.SelectFor("Aud", "Goo", 0);
  EXPECT_EQ(list.GetSelectionCount(), 0);
  list.SelectFor("Audx", "Gooe", 0);  // same length and first byte
  EXPECT_EQ(list.GetSelectionCount(), 0);
}

// A list long enough to be searched in parts on every core: the matches are
// every car that meets any test, once each, in list order.
TEST(KolvarenSelectForLarge, FindsTheSameCarsInPartsAsOneByOne) {
  constexpr std::int32_t kCars = 200'003;
  Kolvaren list(0);
  for (std::int32_t i = 0; i < kCars; ++i) {
    list.AddCar(i % 7 == 0 ? "Lada" : "Kia", i, i % 11 == 0 ? "Old" : "New", i % 13 == 0 ? 5 : 6);
  }
  list.SelectFor("Lada", "Old", 5);
  std::vector<Text> expected;
  for (std::int32_t i = 0; i < kCars; ++i) {
    // Car 77 passes both the brand and the condition test, yet the `||` adds its row once. Going
    // upwards gives the list order the selection must have.
    if (i % 7 == 0 || i % 11 == 0 || i % 13 == 0) expected.push_back(list.CarText(i));
  }
  EXPECT_EQ(SelectionTexts(list), expected);
  // The prices are 5 or 6 and the texts are unknown, so nothing matches and the large selection
  // from before must be gone.
  list.SelectFor("none", "none", 0);
  EXPECT_EQ(list.GetSelectionCount(), 0);
}

TEST_F(KolvarenSelectFor, IsIndependentOfLaterChangesToTheCars) {
  list.SelectFor("Lada", "", 0);
  ASSERT_EQ(SelectionTexts(list), (std::vector<Text>{"Lada\r2003\rGood\r300"}));
  // Each step would spoil a selection that merely pointed at row 2: the overwrite replaces that
  // car, the sort moves rows about, the append brings another Lada, and Clear removes them all.
  list.SetCar("Zaz", 1, "Old", 1, 2);
  list.Sort(1);
  list.AddCar("Lada", 1, "x", 1);
  list.Clear();
  EXPECT_EQ(SelectionTexts(list), (std::vector<Text>{"Lada\r2003\rGood\r300"}));
  list.SelectFor("Lada", "", 0);  // a new search replaces the old selection
  EXPECT_EQ(list.GetSelectionCount(), 0);
}

TEST(KolvarenSelectForBlank, EmptyCriteriaSelectEveryBlankCar) {
  Kolvaren list(3);
  list.AddCar("Audi", 1, "Good", 5);
  // Empty criteria are not wildcards: they match empty texts. The Audi has none and costs 5, so
  // just the three blank cars are picked.
  list.SelectFor("", "", 0);
  EXPECT_EQ(SelectionTexts(list), (std::vector<Text>(3, "\r0\r\r0")));
}

TEST(KolvarenSelectForBlank, CopiesPassThroughTheConstructorAgain) {
  Kolvaren list(1);
  list.SetCar("audi", 1, "", 2, 0);  // stored "Audi", "" (see AnEmptyTextIsStoredEmpty)
  // The car matches both by brand and by its empty condition; it is copied once, with its texts as
  // stored.
  list.SelectFor("Audi", "", 0);
  EXPECT_EQ(SelectionTexts(list), (std::vector<Text>{"Audi\r1\r\r2"}));
}

// ---- Kolvaren2 ------------------------------------------------------------------

TEST(Kolvaren2Test, CreateGivesBlankRequests) {
  for (std::int32_t n : {0, -1, INT32_MIN}) EXPECT_EQ(Kolvaren2(n).GetCount(), 0) << n;
  const Kolvaren2 list(2);
  ASSERT_EQ(list.GetCount(), 2);
  // Phone, brand, condition and budget joined by CR: three empty texts come before the number,
  // hence three CRs in a row.
  EXPECT_EQ(list.RequestText(0), "\r\r\r0");
  EXPECT_EQ(list.RequestBrand(0), "");
  EXPECT_EQ(list.RequestCondition(0), "");
  EXPECT_EQ(list.RequestBudget(0), 0);
}

TEST(Kolvaren2Test, AddRequestAppendsAndNeverCapitalisesThePhone) {
  Kolvaren2 list(2);
  // Brand and condition follow the rule of AddCar: both are capitalised when both are given, and
  // the second request keeps `audi` because its condition is empty. The phone plays no part in
  // this.
  list.AddRequest("call me", "audi", "good", -100);
  list.AddRequest("x", "audi", "", 1);
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.RequestText(2), "call me\rAudi\rGood\r-100");
  EXPECT_EQ(list.RequestText(3), "x\raudi\r\r1");
  EXPECT_EQ(list.RequestBrand(2), "Audi");
  EXPECT_EQ(list.RequestCondition(2), "Good");
  EXPECT_EQ(list.RequestBudget(2), -100);
  EXPECT_EQ(list.RequestBrand(3), "audi");
}

TEST(Kolvaren2Test, AddRequestsAppendLikeAddRequestOrNotAtAll) {
  Kolvaren2 one(1);
  Kolvaren2 many(1);
  // i % 70 leaves 70 texts of each kind, so most requests repeat texts that came before.
  const auto text = [](const char* kind, std::size_t i) { return kind + std::to_string(i % 70); };
  std::vector<std::array<Text, 3>> texts;
  for (std::size_t i = 0; i < 20'000; ++i) {
    one.AddRequest(text("+7", i), text("lada", i), text("new", i), static_cast<std::int32_t>(i));
    texts.push_back({text("+7", i), text("lada", i), text("new", i)});
  }
  many.AddRequests(20'000, [&](std::size_t i) {
    return RequestFields{texts[i][0], texts[i][1], texts[i][2], static_cast<std::int32_t>(i)};
  });
  EXPECT_EQ(RequestTexts(many), RequestTexts(one));
  // The failure comes at the last index of 10'000, when the other requests may all have been made;
  // none of them may stay.
  EXPECT_THROW(many.AddRequests(10'000,
                                [](std::size_t i) {
                                  if (i == 9'999) throw std::bad_alloc();
                                  return RequestFields{"1", "2", "3", 4};
                                }),
               std::bad_alloc);
  EXPECT_EQ(RequestTexts(many), RequestTexts(one));
}

TEST(Kolvaren2Test, SetRequestOverwritesInPlaceWithinTheListOnly) {
  Kolvaren2 list(2);
  list.SetRequest("phone", "audi", "good", 7, 1);
  EXPECT_EQ(RequestTexts(list), (std::vector<Text>{"\r\r\r0", "phone\rAudi\rGood\r7"}));
  const auto before = RequestTexts(list);
  for (std::int32_t i : {-1, 2, 3, INT32_MAX, INT32_MIN}) {
    list.SetRequest("p", "b", "c", 1, i);
    EXPECT_EQ(RequestTexts(list), before) << i;
  }
}

TEST(Kolvaren2Test, ClearThenAddStartsAtPositionZero) {
  Kolvaren2 list(3);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  list.AddRequest("1", "a", "b", 2);
  EXPECT_EQ(list.RequestText(0), "1\rA\rB\r2");
}

TEST(Kolvaren2Test, ReadsOutsideTheArrayGiveEmptyTextsAndZero) {
  Kolvaren2 list(1);
  list.SetRequest("p", "b", "c", 9, 0);
  for (std::int32_t i : {-1, 1, 2, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(list.RequestText(i), "") << i;
    EXPECT_EQ(list.RequestBrand(i), "") << i;
    EXPECT_EQ(list.RequestCondition(i), "") << i;
    // Outside the list the budget reads as 0, the same as for a blank request, so the value alone
    // does not tell the two apart. The row text does: it is empty here but `\r\r\r0` for a blank
    // request.
    EXPECT_EQ(list.RequestBudget(i), 0) << i;
  }
}

// ---- BuyersFor ------------------------------------------------------------------

// The requests a car fits, worked out the plain way from what the list hands
// out: texts compared byte for byte.
std::vector<std::int32_t> PlainBuyersFor(const Kolvaren2& requests, const Text& brand,
                                         const Text& condition, std::int32_t price) {
  std::vector<std::int32_t> fitting;
  // Goes through the requests upwards and takes each at most once, which is the order and the
  // uniqueness BuyersFor has to match.
  for (std::int32_t i = 0; i < requests.GetCount(); ++i) {
    if (requests.RequestBrand(i) == brand || requests.RequestCondition(i) == condition ||
        requests.RequestBudget(i) == price) {
      fitting.push_back(i);
    }
  }
  return fitting;
}

std::vector<std::int32_t> BuyersOf(const Kolvaren2& requests, const Text& brand,
                                   const Text& condition, std::int32_t price) {
  // Copied into a plain vector, so the tests can compare it with one.
  const Kolvaren2::Positions positions = requests.BuyersFor(brand, condition, price);
  return {positions.begin(), positions.end()};
}

// The year is left out because matching does not look at it.
struct CarOfList {
  Text brand;
  Text condition;
  std::int32_t price;
};

// The cars as the list holds them (capitalised or not).
std::vector<CarOfList> CarsOf(const Kolvaren& cars) {
  // The view is held for the whole loop, as records and texts are read through it. The texts are
  // copied out, since the result outlives the view.
  const std::shared_ptr<const CarView> view = cars.CarsView();
  std::vector<CarOfList> out;
  for (std::int32_t i = 0; i < view->Count(); ++i) {
    const CarRecord& car = view->At(i);
    out.push_back({Text(view->Texts()[car.text[CarTraits::kBrand]]),
                   Text(view->Texts()[car.text[CarTraits::kCondition]]), car.price});
  }
  return out;
}

// Texts that differ in case, in length by a byte, and hold a CR or a NUL;
// the empty text as blank records have it.
const std::vector<Text> kPoolTexts = {"",
                                      "Lada",
                                      "lada",
                                      "Lad",
                                      "Kia",
                                      "\r",
                                      "a\rb",
                                      "Good",
                                      "good",
                                      std::string("x\0y", 3),
                                      std::string(1, '\0')};
// Cars and requests draw from the same six numbers, so equal prices and budgets are common; 0 is
// also what blank records hold.
const std::vector<std::int32_t> kPoolNumbers = {0, 1, 5, -1, INT32_MAX, INT32_MIN};

struct RandomLists {
  Kolvaren cars{0};
  Kolvaren2 requests{0};
};

RandomLists MakeRandomLists(std::mt19937& random) {
  const auto text = [&random] { return kPoolTexts[random() % kPoolTexts.size()]; };
  const auto number = [&random] { return kPoolNumbers[random() % kPoolNumbers.size()]; };
  // Up to two blank records stand in front of each list and up to 29 random ones follow, so an
  // empty list can occur too.
  RandomLists lists{Kolvaren(static_cast<std::int32_t>(random() % 3)),
                    Kolvaren2(static_cast<std::int32_t>(random() % 3))};
  const std::uint32_t cars = random() % 30;
  for (std::uint32_t i = 0; i < cars; ++i) lists.cars.AddCar(text(), 2000, text(), number());
  const std::uint32_t requests = random() % 30;
  for (std::uint32_t i = 0; i < requests; ++i) {
    lists.requests.AddRequest(text(), text(), text(), number());
  }
  // Overwrites capitalise each text on its own.
  if (lists.requests.GetCount() > 0) {
    // The check above keeps % from dividing by zero. The index can be negative, since % keeps the
    // sign of its left side (-7 % 5 is -2); SetRequest ignores such an index, so some rounds go
    // without an overwrite.
    lists.requests.SetRequest("p", text(), text(), number(),
                              static_cast<std::int32_t>(random()) % lists.requests.GetCount());
  }
  return lists;
}

TEST(Kolvaren2BuyersFor, GivesThePositionsOfTheFittingRequestsInListOrder) {
  Kolvaren2 requests(1);                        // 0: blank
  requests.AddRequest("1", "Lada", "Good", 5);  // 1
  requests.AddRequest("2", "Kia", "Old", 7);    // 2
  requests.AddRequest("3", "Audi", "Good", 9);  // 3
  requests.AddRequest("4", "Lada", "Old", 5);   // 4: fits on every test, listed once
  // The criteria not under test get values no request has, so each of the first three calls checks
  // one of them alone.
  EXPECT_EQ(BuyersOf(requests, "Lada", "none", -1), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(BuyersOf(requests, "none", "Good", -1), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(BuyersOf(requests, "none", "none", 7), (std::vector<std::int32_t>{2}));
  // The brand gives 1 and 4, the condition 2 and 4, the budget 3: together 1 to 4, with 4 listed
  // once.
  EXPECT_EQ(BuyersOf(requests, "Lada", "Old", 9), (std::vector<std::int32_t>{1, 2, 3, 4}));
  // The budget is no upper limit, and texts match exactly.
  EXPECT_EQ(BuyersOf(requests, "lada", "Goo", 6), (std::vector<std::int32_t>{}));
  // A blank car fits the blank request.
  EXPECT_EQ(BuyersOf(requests, "", "", 0), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(BuyersOf(Kolvaren2(0), "", "", 0), (std::vector<std::int32_t>{}));
}

TEST(Kolvaren2BuyersFor, MatchesAPlainComparisonOfTextsOnRandomLists) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 300; ++round) {
    const RandomLists lists = MakeRandomLists(random);
    for (const CarOfList& car : CarsOf(lists.cars)) {
      ASSERT_EQ(BuyersOf(lists.requests, car.brand, car.condition, car.price),
                PlainBuyersFor(lists.requests, car.brand, car.condition, car.price))
          << "round " << round;
    }
    // Texts the requests may lack altogether.
    const Text brand = kPoolTexts[random() % kPoolTexts.size()] + "\xc0";
    // The byte added to the brand ends no pool text, so no request has this brand, and only the
    // empty condition or the budget 1 can match.
    EXPECT_EQ(BuyersOf(lists.requests, brand, "", 1), PlainBuyersFor(lists.requests, brand, "", 1));
  }
}

// The matching command read both ways: car c is among the matches of request
// r exactly when r is among the buyers of c.
TEST(Kolvaren2BuyersFor, IsSelectForReadTheOtherWayRoundOnRandomLists) {
  std::mt19937 random(7031);
  for (int round = 0; round < 300; ++round) {
    RandomLists lists = MakeRandomLists(random);
    const std::vector<CarOfList> cars = CarsOf(lists.cars);
    // buyers[c] lists the requests that car c fits. It is worked out before the searches below,
    // which change the selection but not the cars, so c means the same car throughout.
    std::vector<std::vector<std::int32_t>> buyers;
    for (const CarOfList& car : cars) {
      buyers.push_back(BuyersOf(lists.requests, car.brand, car.condition, car.price));
    }
    for (std::int32_t r = 0; r < lists.requests.GetCount(); ++r) {
      lists.cars.SelectFor(lists.requests.RequestBrand(r), lists.requests.RequestCondition(r),
                           lists.requests.RequestBudget(r));
      std::vector<Text> listing;
      for (std::size_t c = 0; c < cars.size(); ++c) {
        // Turns the question round: car c belongs to the matches of request r when r is among its
        // buyers. Going up through c gives the rows in list order, as the selection must have
        // them.
        if (std::find(buyers[c].begin(), buyers[c].end(), r) != buyers[c].end()) {
          listing.push_back(lists.cars.CarText(static_cast<std::int32_t>(c)));
        }
      }
      ASSERT_EQ(SelectionTexts(lists.cars), listing) << "round " << round << ", request " << r;
    }
  }
}

// Long enough to be tested in parts on every core.
TEST(Kolvaren2BuyersForLarge, FindsTheSameRequestsInPartsAsOneByOne) {
  constexpr std::int32_t kRequests = 200'003;
  Kolvaren2 requests(0);
  requests.AddRequests(kRequests, [](std::size_t i) {
    return RequestFields{"p", i % 7 == 0 ? "Lada" : "Kia", i % 11 == 0 ? "Old" : "New",
                         i % 13 == 0 ? 5 : 6};
  });
  // The three calls cover a mix of all three tests, a search that most requests meet (six in seven
  // are `Kia`) and one that none meets, as the budgets are 5 or 6.
  EXPECT_EQ(BuyersOf(requests, "Lada", "Old", 5), PlainBuyersFor(requests, "Lada", "Old", 5));
  EXPECT_EQ(BuyersOf(requests, "Kia", "none", 0), PlainBuyersFor(requests, "Kia", "none", 0));
  EXPECT_EQ(BuyersOf(requests, "none", "none", 0), (std::vector<std::int32_t>{}));
}

TEST(Kolvaren2BuyersForLarge, PositionsWhoseMemoryCannotBeHadThrowAndChangeNothing) {
  // A block of positions past the size checked before it is had.
  constexpr std::int32_t kRequests = 300'000;
  // Blank requests all fit a blank car, so the result has to hold 300'000 positions.
  Kolvaren2 requests(kRequests);
  const std::vector<Text> before = RequestTexts(requests);
  // The order matters: `before` is built while memory can still be had, and the refusing must stop
  // before the rows are built again to compare. The last line repeats the call to show that it
  // works once memory is back.
  RefuseMemoryFrom(1);
  EXPECT_THROW(requests.BuyersFor("", "", 0), std::bad_alloc);
  EXPECT_TRUE(StopRefusingMemory());
  EXPECT_EQ(RequestTexts(requests), before);
  EXPECT_EQ(requests.BuyersFor("", "", 0).size(), std::size_t{kRequests});
}

}  // namespace
