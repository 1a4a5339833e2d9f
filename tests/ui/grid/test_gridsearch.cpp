// Find in a grid's rows: a text found in the shown cells whatever its
// letter case, Latin and Cyrillic alike; never in what the grid does not
// show; the next row forward and backward, round past either end; the same
// answer when a large grid is searched in parts on several threads; and the
// same answer through a list's view, which looks at each distinct text once,
// as through the rows' texts, whatever line breaks and NULs the texts hold.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GridSearch.h"
#include "Kolvaren.h"
#include "RowSource.h"
#include "ViewRows.h"

namespace {

// Windows-1251 bytes of a few Cyrillic letters.
const std::string kLada = "\xcb\xe0\xe4\xe0";   // "Лада"
const std::string kLADA = "\xcb\xc0\xc4\xc0";   // "ЛАДА"
const std::string kYolka = "\xb8\xeb\xea\xe0";  // "ёлка"
const std::string kYOLKA = "\xa8\xcb\xca\xc0";  // "ЁЛКА"
const std::string kIgrek = "\xb3";              // "і"
const std::string kIGREK = "\xb2";              // "І"

struct InRowCase {
  const char* name;
  std::string needle;
  std::string rowText;
  std::optional<int> column;
};

void PrintTo(const InRowCase& c, std::ostream* os) {
  *os << c.name;
}

class InRow : public testing::TestWithParam<InRowCase> {};

TEST_P(InRow, FindsTheTextInAShownCell) {
  const InRowCase& c = GetParam();
  EXPECT_EQ(FoldedNeedle(c.needle).FindInRow(c.rowText), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InRow,
    testing::Values(
        InRowCase{"LatinAnyCase", "oPeL", "1\rOpel\r2001\rGood\r10", 1},
        InRowCase{"CyrillicSmallFindsCapitals", kLada, "1\r" + kLADA + "\r2001\rx\r10", 1},
        InRowCase{"CyrillicCapitalsFindSmall", kLADA, "1\r" + kLada + "\r2001\rx\r10", 1},
        InRowCase{"YoBothWays", kYOLKA, "1\ra\r2\r" + kYolka + "\r3", 3},
        InRowCase{"UkrainianI", kIGREK, "1\ra\r2\r" + kIgrek + "\r3", 3},
        InRowCase{"Number", "2001", "1\rOpel\r2001\rGood\r10", 2},
        InRowCase{"RowNumberColumn", "17", "17\rOpel\r2001\rGood\r10", 0},
        InRowCase{"FirstOfTwoCells", "o", "1\rFord\r2\rGood\r10", 1},
        InRowCase{"AtTheVeryEnd", "10", "1\rA\r2\rB\r10", 4},
        InRowCase{"NotThere", "Audi", "1\rOpel\r2001\rGood\r10", std::nullopt},
        InRowCase{"NotAcrossCells", "opel2001", "1\rOpel\r2001\rGood\r10", std::nullopt},
        InRowCase{"NotPastTheFifthCell", "hidden", "1\ra\r2\rb\r3\rhidden", std::nullopt},
        InRowCase{"NotAfterANul", "hidden", std::string("1\ra\0hidden", 10), std::nullopt},
        InRowCase{"PushedIntoTheLastCell", "x", "1\ra\nb\r2\rx", 4},
        InRowCase{"LaterHitWhenTheFirstIsPartial", "abc", "1\rabx abc\r2\rc\r3", 1},
        InRowCase{"LongerThanTheRow", "abcdef", "1\rabc", std::nullopt},
        InRowCase{"WithALineBreakNever", "a\rb", "1\ra\rb\r2\r3", std::nullopt}),
    [](const testing::TestParamInfo<InRowCase>& info) { return std::string(info.param.name); });

TEST(Needle, ATextWindows1251CannotHoldIsLookedForAndNotFound) {
  const FoldedNeedle needle = FoldedNeedle::Typed(QStringLiteral("Ω"));
  EXPECT_FALSE(needle.Empty());
  EXPECT_FALSE(needle.FindInRow("1\r\xa6\r2\r3\r4").has_value());
  EXPECT_TRUE(FoldedNeedle::Typed(QString()).Empty());
  EXPECT_EQ(FoldedNeedle::Typed(QStringLiteral("лада")).FindInRow("1\r" + kLADA), 1);
}

// Rows "N\rbrand\r..." made on demand, brand "Opel" on the rows listed.
struct Rows {
  int count;
  std::vector<int> opelRows;  // grid rows
};

RowSource SourceOf(std::shared_ptr<Rows> rows) {
  return RowSource{rows, rows->count, [](const void* from, std::int32_t i, std::string& out) {
                     const auto& r = *static_cast<const Rows*>(from);
                     const bool opel =
                         std::find(r.opelRows.begin(), r.opelRows.end(), i + 1) != r.opelRows.end();
                     out += std::to_string(i + 1) + (opel ? "\rOpel" : "\rLada") + "\r2000\rok\r5";
                   }};
}

struct FindCase {
  const char* name;
  int rows;
  std::vector<int> opelRows;
  int from;
  FindDirection direction;
  std::optional<int> row;
  bool wrapped;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, GoesToTheNextRowRoundTheEnds) {
  const FindCase& c = GetParam();
  const RowSource rows = SourceOf(std::make_shared<Rows>(Rows{c.rows, c.opelRows}));
  const std::optional<FoundCell> found =
      FindRow(rows, c.rows, FoldedNeedle("OPEL"), c.from, c.direction);
  ASSERT_EQ(found.has_value(), c.row.has_value());
  if (!found) return;
  EXPECT_EQ(found->row, *c.row);
  EXPECT_EQ(found->col, 1);
  EXPECT_EQ(found->wrapped, c.wrapped);
}

constexpr auto kFwd = FindDirection::Forward;
constexpr auto kBack = FindDirection::Backward;
// Enough rows to be searched in parts, with hits in more than one part.
constexpr int kMany = 300'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, Find,
    testing::Values(
        FindCase{"FromTheTop", 10, {4, 7}, 0, kFwd, 4, false},
        FindCase{"PastTheCurrentRow", 10, {4, 7}, 4, kFwd, 7, false},
        FindCase{"RoundTheEnd", 10, {4, 7}, 7, kFwd, 4, true},
        FindCase{"OnlyTheCurrentRowRoundTheEnd", 10, {4}, 4, kFwd, 4, true},
        FindCase{"BackwardFromTheBottom", 10, {4, 7}, 0, kBack, 7, false},
        FindCase{"BackwardPastTheCurrentRow", 10, {4, 7}, 7, kBack, 4, false},
        FindCase{"BackwardRoundTheStart", 10, {4, 7}, 4, kBack, 7, true},
        FindCase{"LastRow", 10, {10}, 9, kFwd, 10, false},
        FindCase{"Nowhere", 10, {}, 3, kFwd, std::nullopt, false},
        FindCase{"NoRows", 0, {}, 0, kFwd, std::nullopt, false},
        FindCase{
            "ManyRowsTheEarliest", kMany, {kMany - 5, 250'000, 200'001}, 0, kFwd, 200'001, false},
        FindCase{"ManyRowsRoundTheEnd", kMany, {3, 150'000}, 200'000, kFwd, 3, true},
        FindCase{"ManyRowsBackward", kMany, {3, 150'000, 299'000}, 200'000, kBack, 150'000, false},
        FindCase{"ManyRowsNowhere", kMany, {}, 10, kBack, std::nullopt, false}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// A car list whose texts are plain beside texts that cut their rows into
// cells in every other way. Grid rows, as the row texts cut them:
//  1: 1 | Opel | 2001 | Good | 100
//  2: 2 | Lada | Sport | 1999 | Ok         (a CR in the brand; 2001 dropped)
//  3: 3 | Audi | 2010 | A | b              (an LF in the condition; 5 dropped)
//  4: 4 | VW                               (a NUL ends the row)
//  5: 5 | Kia | 2003 | X | y               (CR LF is one break; 8 dropped)
//  6: 6 | " " | 2000 | " " | 9             (empty texts)
//  7: 7 | Mazda | " " | 2002 | New         (a break at the brand's end)
//  8: 8 | BMW | -5 | Used | -100
//  9: 9 | Opel | 12 | Good | 3             (the texts of row 1 again)
// 10: 10 | Лада | 1998 | Ёлка | 77
//  then, when shown with more rows than records, rows of a number alone.
Kolvaren MixedCars() {
  Kolvaren cars(0);
  cars.AddCar("Opel", 2001, "good", 100);
  cars.AddCar("Lada\rSport", 1999, "ok", 2001);
  cars.AddCar("Audi", 2010, "a\nb", 5);
  cars.AddCar(std::string("VW\0hidden", 9), 2005, "fine", 7);
  cars.AddCar("Kia", 2003, "x\r\ny", 8);
  cars.AddCar("", 2000, "", 9);
  cars.AddCar("Mazda\r", 2002, "new", 10);
  cars.AddCar("BMW", -5, "used", -100);
  cars.AddCar("Opel", 12, "good", 3);
  cars.AddCar(kLada, 1998, kYolka, 77);
  return cars;
}

// Requests whose telephones, brands and conditions mix the same way.
Kolvaren2 MixedRequests() {
  Kolvaren2 requests(0);
  requests.AddRequest("+7 900", "Opel", "good", 100);
  requests.AddRequest("+7\r901", "Lada", "ok", 2001);
  requests.AddRequest("555", std::string("Audi\0x", 6), "new", 5);
  requests.AddRequest("", "", "", 9);
  requests.AddRequest("2001", "Kia\n", "used", 12);
  return requests;
}

// A grid showing `rows` rows of `view`: through its quick look, or through the
// rows' texts alone.
template <typename View>
RowSource GridOf(std::shared_ptr<const View> view, int rows, bool quick) {
  RowSource source = RowsOf(std::move(view), rows);
  if (!quick) source.find = nullptr;
  return source;
}

struct Hit {
  int row;
  int col;
};

struct ViewCase {
  const char* name;
  std::string needle;
  std::optional<Hit> firstCar;  // from the top of the mixed cars, forward
};

void PrintTo(const ViewCase& c, std::ostream* os) {
  *os << c.name;
}

class ThroughAView : public testing::TestWithParam<ViewCase> {
 protected:
  // Every start and both directions give the same row, column and wrap note
  // through the quick look as through the rows' texts.
  template <typename View>
  static void ExpectTheSameEverywhere(const std::shared_ptr<const View>& view, int rows,
                                      const FoldedNeedle& needle) {
    const auto quick = GridOf(view, rows, true);
    const auto slow = GridOf(view, rows, false);
    ASSERT_TRUE(quick.find(quick.records.get(), needle));
    for (const FindDirection direction : {FindDirection::Forward, FindDirection::Backward}) {
      for (int from = 0; from <= rows; ++from) {
        SCOPED_TRACE(testing::Message()
                     << "from " << from
                     << (direction == FindDirection::Forward ? " forward" : " backward"));
        const std::optional<FoundCell> want = FindRow(slow, slow.count, needle, from, direction);
        const std::optional<FoundCell> got = FindRow(quick, quick.count, needle, from, direction);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (!want) continue;
        EXPECT_EQ(got->row, want->row);
        EXPECT_EQ(got->col, want->col);
        EXPECT_EQ(got->wrapped, want->wrapped);
      }
    }
  }
};

TEST_P(ThroughAView, FindsTheCellTheRowTextsShow) {
  const Kolvaren cars = MixedCars();
  const auto view = cars.CarsView();
  const auto slow = GridOf(view, view->Count(), false);
  const std::optional<FoundCell> found =
      FindRow(slow, slow.count, FoldedNeedle(GetParam().needle), 0, FindDirection::Forward);
  ASSERT_EQ(found.has_value(), GetParam().firstCar.has_value());
  if (!found) return;
  EXPECT_EQ(found->row, GetParam().firstCar->row);
  EXPECT_EQ(found->col, GetParam().firstCar->col);
}

TEST_P(ThroughAView, CarsAsThroughTheRowTexts) {
  const Kolvaren cars = MixedCars();
  ExpectTheSameEverywhere(cars.CarsView(), cars.GetCount(), FoldedNeedle(GetParam().needle));
}

TEST_P(ThroughAView, RowsPastTheRecordsAsThroughTheRowTexts) {
  const Kolvaren cars = MixedCars();
  ExpectTheSameEverywhere(cars.CarsView(), cars.GetCount() + 3, FoldedNeedle(GetParam().needle));
}

TEST_P(ThroughAView, RequestsAsThroughTheRowTexts) {
  const Kolvaren2 requests = MixedRequests();
  ExpectTheSameEverywhere(requests.RequestsView(), requests.GetCount(),
                          FoldedNeedle(GetParam().needle));
}

TEST_P(ThroughAView, MatchesAsThroughTheRowTexts) {
  Kolvaren cars = MixedCars();
  cars.SelectFor("Opel", "A\nb", -100);
  ASSERT_EQ(cars.GetSelectionCount(), 4);
  ExpectTheSameEverywhere(cars.SelectionView(), cars.GetSelectionCount(),
                          FoldedNeedle(GetParam().needle));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThroughAView,
                         testing::Values(ViewCase{"PlainBrand", "opel", Hit{1, 1}},
                                         ViewCase{"AfterABreakInTheBrand", "sport", Hit{2, 2}},
                                         ViewCase{"YearBeforeAPriceDropped", "2001", Hit{1, 2}},
                                         ViewCase{"DigitsInRowNumbersFirst", "1", Hit{1, 0}},
                                         ViewCase{"DigitsInANumberOnly", "99", Hit{2, 3}},
                                         ViewCase{"NegativeNumber", "-1", Hit{8, 4}},
                                         ViewCase{"Minus", "-", Hit{8, 2}},
                                         ViewCase{"NumberAfterANulNever", "2005", std::nullopt},
                                         ViewCase{"TextAfterANulNever", "hidden", std::nullopt},
                                         ViewCase{"FieldAfterANulNever", "fine", std::nullopt},
                                         ViewCase{"NumberPushedPastTheFifthCell", "8", Hit{8, 0}},
                                         ViewCase{"LineAfterAnLf", "b", Hit{3, 4}},
                                         ViewCase{"LineAfterCrLf", "y", Hit{5, 4}},
                                         ViewCase{"AfterAnEmptyLine", "2002", Hit{7, 3}},
                                         ViewCase{"Cyrillic", kLADA, Hit{10, 1}},
                                         ViewCase{"CyrillicYo", kYOLKA, Hit{10, 3}},
                                         ViewCase{"NotAcrossFields", "opel2001", std::nullopt},
                                         ViewCase{"NotAcrossTheRowNumber", "1opel", std::nullopt},
                                         ViewCase{"NotAcrossNumbers", "2001100", std::nullopt},
                                         ViewCase{"LetterAndDigits", "a1", std::nullopt},
                                         ViewCase{"NowhereAtAll", "nowhere", std::nullopt},
                                         ViewCase{"WithALineBreakNever", "a\nb", std::nullopt},
                                         ViewCase{"Empty", "", std::nullopt}),
                         [](const testing::TestParamInfo<ViewCase>& info) {
                           return std::string(info.param.name);
                         });

// Enough cars to be searched in parts on several threads, a few of them with
// texts that are not plain, between plain ones that hold the needle.
TEST(ThroughALargeView, AsThroughTheRowTextsInParts) {
  constexpr int kCars = 200'000;
  Kolvaren cars(0);
  cars.AddCars(kCars, [](std::size_t i) {
    if (i == 150'000) return CarFields{"Lada\rOpel", 2000, "ok", 1};
    if (i == 150'001) return CarFields{"x\0Opel", 2000, "ok", 1};
    if (i == 199'990) return CarFields{"Opel", 2000, "ok", 1};
    if (i == 60'000) return CarFields{"Lada", 2000, "opel\nx", 1};
    return CarFields{"Lada", 2000, "ok", 1};
  });
  const auto view = cars.CarsView();
  const auto quick = GridOf(view, kCars, true);
  const auto slow = GridOf(view, kCars, false);
  const FoldedNeedle needle("OPEL");
  for (const int from : {0, 1, 60'000, 60'001, 150'001, 150'002, 199'991, kCars}) {
    for (const FindDirection direction : {FindDirection::Forward, FindDirection::Backward}) {
      const std::optional<FoundCell> want = FindRow(slow, slow.count, needle, from, direction);
      const std::optional<FoundCell> got = FindRow(quick, quick.count, needle, from, direction);
      ASSERT_TRUE(want.has_value());
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->row, want->row) << from;
      EXPECT_EQ(got->col, want->col) << from;
      EXPECT_EQ(got->wrapped, want->wrapped) << from;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
