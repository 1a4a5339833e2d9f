// The grid model's rows made from a row source and written over it, read
// back cell by cell. A plain GoogleTest program with only a core
// application.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "StringGridModel.h"

namespace {

// Row texts of every kind a row splits apart: plain, empty, cut at a NUL,
// long with lines beyond the last column. `round` changes their lengths.
std::string SampleRowText(std::int32_t i, int round) {
  std::string text = std::to_string(i) + "\r" + std::string(static_cast<std::size_t>(round), 'r');
  switch (i % 7) {
    case 0:
      return {};
    case 1:
      return text + std::string(1, '\0') + "hidden";
    case 2:
      return text + "\r" + std::string(300, 'w') + "\r3\r4\r5\rsixth";
    default:
      return text + "\rLada\r2010\rgood";
  }
}

// Rows showing SampleRowText(i, round); the records are the round.
RowSource SampleRows(int rows, int round) {
  return RowSource{std::make_shared<int>(round), rows,
                   [](const void* records, std::int32_t i, std::string& out) {
                     out += SampleRowText(i, *static_cast<const int*>(records));
                   }};
}

// The first row (1-based) whose cells differ from what `expected` gives for
// it; 0 when every row matches.
template <typename Expected>
int FirstWrongRow(const StringGridModel& model, int rows, Expected expected) {
  for (int row = 1; row <= rows; ++row) {
    const std::string text = expected(row);
    const RowLines lines = SplitRowText(text);
    for (int col = 0; col < StringGridModel::kColumns; ++col) {
      const std::string_view line = lines.line[static_cast<std::size_t>(col)];
      const std::string_view cell = col >= lines.count ? "" : line.empty() ? " " : line;
      if (model.CellBytes(col, row) != cell) return row;
    }
  }
  return 0;
}

// Every row shows what its source makes for it, through sources that make
// longer and shorter texts, and rows that go.
TEST(ShownRows, KeepEveryRow) {
  // More rows than the model keeps made, yet few enough that a sweep leaves
  // some of them: a row kept from an earlier source would show.
  const int rows = 100;
  StringGridModel model;
  model.SetRowCount(rows + 1);
  for (int round : {5, 40, 1}) {
    model.SetRowSource(SampleRows(rows, round));
    EXPECT_EQ(
        FirstWrongRow(model, rows, [round](int row) { return SampleRowText(row - 1, round); }), 0)
        << "round " << round;
  }
  model.SetRowCount(rows / 3);
  model.SetRowCount(rows + 1);
  for (int col = 0; col < StringGridModel::kColumns; ++col)
    EXPECT_EQ(model.CellBytes(col, rows), "");
}

struct FailCase {
  const char* name;
  int failAt;  // the data row the source cannot make
};

constexpr int kFailRows = 200;

class FailingRow : public testing::TestWithParam<FailCase> {};

// A row the source cannot make (memory ran out) shows empty, nothing of what
// the source made before it failed, and costs no other row its text, also
// not one made just before or after it; once the source can make it, it shows.
TEST_P(FailingRow, ShowsEmptyUntilItCanBeMade) {
  struct Failing {
    int failAt;
    mutable bool fail = true;
  };
  const int failAt = GetParam().failAt;
  auto failing = std::make_shared<Failing>(Failing{failAt});
  StringGridModel model;
  model.SetRowCount(kFailRows + 1);
  model.SetRowSource(
      RowSource{failing, kFailRows, [](const void* from, std::int32_t i, std::string& out) {
                  const auto& f = *static_cast<const Failing*>(from);
                  out += "new";
                  if (i == f.failAt && f.fail) throw std::bad_alloc();
                  out += std::to_string(i);
                }});
  const auto made = [](int row) { return "new" + std::to_string(row - 1); };
  const auto expected = [&](int row) { return row - 1 == failAt ? std::string() : made(row); };
  EXPECT_EQ(FirstWrongRow(model, kFailRows, expected), 0);
  for (int row : {1, failAt + 1, kFailRows, failAt + 1, 1}) {
    EXPECT_EQ(model.CellBytes(0, row), expected(row)) << "row " << row;
  }
  failing->fail = false;
  EXPECT_EQ(FirstWrongRow(model, kFailRows, made), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, FailingRow,
                         testing::Values(FailCase{"FirstRow", 0}, FailCase{"InTheMiddle", 64},
                                         FailCase{"LastRow", kFailRows - 1}),
                         [](const testing::TestParamInfo<FailCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
  // Posted row changes need an application.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
