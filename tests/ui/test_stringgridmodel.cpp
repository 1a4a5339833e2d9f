// The grid model's rows made in parts on several threads. A plain GoogleTest
// program with only a core application: no widget, platform or test-library
// thread runs beside the parts, so ThreadSanitizer sees the grid's own
// threads alone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "Parallel.h"
#include "StringGridModel.h"

namespace {

// Row texts of every kind the arena treats apart: plain, empty, cut at a NUL,
// long with lines beyond the last column. `round` changes their lengths.
std::string PartRowText(std::int32_t i, int round) {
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

class BulkWriteInParts : public testing::TestWithParam<int> {};

// Every row lands in its place whichever part made it, through rewrites that
// grow and shrink the texts and single rows written afterwards.
TEST_P(BulkWriteInParts, KeepsEveryRow) {
  const int rows = GetParam();
  StringGridModel model;
  model.SetRowCount(rows + 1);
  for (int round : {5, 40, 1}) {
    model.SetAllRowTexts(
        [round](std::int32_t i, std::string& out) { out += PartRowText(i, round); });
    EXPECT_EQ(FirstWrongRow(model, rows, [round](int row) { return PartRowText(row - 1, round); }),
              0)
        << "round " << round;
  }
  std::map<int, std::string> written;
  for (int row : {1, rows / 2, rows / 2 + 1, rows - 1, rows}) {
    written[row] = "single " + std::to_string(row) + std::string(200, 's') + "\rx";
    model.SetRowText(row, written[row]);
  }
  written[rows] = "short";
  model.SetRowText(rows, written[rows]);
  EXPECT_EQ(FirstWrongRow(model, rows,
                          [&written](int row) {
                            const auto it = written.find(row);
                            return it != written.end() ? it->second : PartRowText(row - 1, 1);
                          }),
            0);
  model.SetRowCount(rows / 3);
  model.SetRowCount(rows + 1);
  for (int col = 0; col < StringGridModel::kColumns; ++col)
    EXPECT_EQ(model.CellBytes(col, rows), "");
  EXPECT_GT(model.ArenaBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BulkWriteInParts,
                         testing::Values(100, int(3 * StringGridModel::kRowsPerPart + 7)),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param < int(StringGridModel::kRowsPerPart) ? "OnePart"
                                                                                  : "SeveralParts";
                         });

struct FailCase {
  const char* name;
  int failAt;  // < 0: counted from the start of the last part
};

constexpr int kFailRows = int(4 * StringGridModel::kRowsPerPart);

int FailRow(const FailCase& failCase) {
  if (failCase.failAt >= 0) return failCase.failAt;
  const int parts = PartsFor(std::size_t(kFailRows), StringGridModel::kRowsPerPart);
  return int(PartBegin(std::size_t(kFailRows), parts, parts - 1)) - failCase.failAt - 1;
}

class FailingPart : public testing::TestWithParam<FailCase> {};

// A source that fails leaves the rows before its first failing row with their
// new text and the rest empty, whichever part it failed in.
TEST_P(FailingPart, LeavesTheRestEmpty) {
  const int failAt = FailRow(GetParam());
  const int rows = kFailRows;
  StringGridModel model;
  model.SetRowCount(rows + 1);
  model.SetAllRowTexts([](std::int32_t i, std::string& out) { out += "old" + std::to_string(i); });
  EXPECT_THROW(model.SetAllRowTexts([failAt](std::int32_t i, std::string& out) {
    out += "new";
    if (i == failAt) throw std::bad_alloc();
    out += std::to_string(i);
  }),
               std::bad_alloc);
  EXPECT_EQ(model.RowCount(), rows + 1);
  EXPECT_EQ(FirstWrongRow(model, rows,
                          [failAt](int row) {
                            return row - 1 < failAt ? "new" + std::to_string(row - 1)
                                                    : std::string();
                          }),
            0);
  // The model is whole again afterwards.
  model.SetAllRowTexts([](std::int32_t i, std::string& out) { out += std::to_string(i); });
  EXPECT_EQ(model.CellBytes(0, rows), std::to_string(rows - 1));
  std::size_t bytes = 0;
  for (int i = 0; i < rows; ++i) bytes += std::to_string(i).size();
  EXPECT_EQ(model.ArenaBytes(), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FailingPart,
    testing::Values(FailCase{"FirstRow", 0}, FailCase{"InsideTheFirstPart", 1000},
                    FailCase{"FirstRowOfTheLastPart", -1}, FailCase{"InsideTheLastPart", -1501},
                    FailCase{"LastRow", kFailRows - 1}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  // Posted row changes need an application; a core one starts no threads.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
