// Find in a grid's rows: a text found in the shown cells whatever its
// letter case, Latin and Cyrillic alike; never in what the grid does not
// show; the next row forward and backward, round past either end; the same
// answer when a large grid is searched in parts on several threads.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GridSearch.h"
#include "StringGridModel.h"

namespace {

// Windows-1251 bytes of a few Cyrillic letters.
const std::string kLada = "\xcb\xe0\xe4\xe0";   // "Лада"
// In this code page the capital of а or д lies 0x20 below the small letter (\xe0 to \xc0, \xe4 to
// \xc4), so folding that knows only ASCII letters would leave the two spellings different.
const std::string kLADA = "\xcb\xc0\xc4\xc0";   // "ЛАДА"
const std::string kYolka = "\xb8\xeb\xea\xe0";  // "ёлка"
// ё and Ё are 0x10 apart (\xb8, \xa8), not 0x20 like the other letters here, so one fixed offset
// for Cyrillic cannot fold them.
const std::string kYOLKA = "\xa8\xcb\xca\xc0";  // "ЁЛКА"
const std::string kIgrek = "\xb3";              // "і"
// These two are a third case: neighbours, one byte value apart.
const std::string kIGREK = "\xb2";              // "І"

struct InRowCase {
  const char* name;
  std::string needle;
  std::string rowText;
  // Counted from 0, so the brand after the row number is 1; nullopt when no shown cell holds the
  // needle.
  std::optional<int> column;
};

// GoogleTest finds this through the argument's namespace and prints the case name for a failed
// parameter instead of its raw bytes.
void PrintTo(const InRowCase& c, std::ostream* os) {
  *os << c.name;
}

class InRow : public testing::TestWithParam<InRowCase> {};

TEST_P(InRow, FindsTheTextInAShownCell) {
  const InRowCase& c = GetParam();
  EXPECT_EQ(FoldedNeedle(c.needle).FindInRow(c.rowText), c.column);
}

// Cells are cut at \n as well as \r: "1\ra\nb\r2\rx" splits into 1, a, b, 2, x, which puts x in
// column 4. A sixth piece and whatever follows a NUL are not shown, so neither may be found. The
// NUL case gives its length, 10, because a string built from the bare literal would end at the NUL
// and test nothing.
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

// A needle that cannot be written in the code page must not turn into an empty one, which would
// mean that nothing was typed. The last check goes from typed Unicode to the row's bytes: small
// "лада" finds the capitals in column 1.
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

// The row source shares ownership of the records, and its captureless function gets them back as a
// bare pointer, so the cast holds only while the records really are a Rows. The function just
// reads them, which matters when several threads make rows at once.
RowSource SourceOf(std::shared_ptr<Rows> rows) {
  return RowSource{rows, rows->count, [](const void* from, std::int32_t i, std::string& out) {
                     const auto& r = *static_cast<const Rows*>(from);
                     // The source counts data rows from 0 while opelRows holds grid rows, where 0
                     // is the heading: i = 3 is grid row 4.
                     const bool opel =
                         std::find(r.opelRows.begin(), r.opelRows.end(), i + 1) != r.opelRows.end();
                     out += std::to_string(i + 1) + (opel ? "\rOpel" : "\rLada") + "\r2000\rok\r5";
                   }};
}

struct FindCase {
  const char* name;
  int rows;
  std::vector<int> opelRows;
  // The current grid row, where the search starts but which it tries last; 0, the heading, stands
  // for no current row.
  int from;
  FindDirection direction;
  std::optional<int> row;
  // Whether the search passed an end before its hit; not compared when no row is expected.
  bool wrapped;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, GoesToTheNextRowRoundTheEnds) {
  const FindCase& c = GetParam();
  StringGridModel model;
  // One row more than the data, for the heading.
  model.SetRowCount(c.rows + 1);
  model.SetRowSource(SourceOf(std::make_shared<Rows>(Rows{c.rows, c.opelRows})));
  const std::optional<FoundCell> found = FindRow(model, FoldedNeedle("OPEL"), c.from, c.direction);
  // Must stop the test on a mismatch: the lines below read both optionals.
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

// From row 7 of 10 with hits at 4 and 7, forward tries 8 to 10, then starts again at 1 and stops
// at 4, wrapped. From 4 with that row the only hit, it comes round to 4 itself. Backward from 0
// begins at the last row and does not count as wrapped. The large cases list hits in several
// places, one of them out of order, so that the nearest in the search direction has to win:
// 200'001 over 250'000, whichever part finishes first.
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

}  // namespace

// The application object is made before the tests run and outlives them, as the model's posted row
// changes need one.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
