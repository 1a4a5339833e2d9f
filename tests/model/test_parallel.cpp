/*
 * Tests how work is cut into parts and run on threads. PartBegin and PartEnd turn an item count
 * and a part number into a half-open range, PartsFor picks how many parts a count is worth, and
 * RunParts calls a function with each part number. Expected part counts are worked out from the
 * machine's core count, and the running parts report back through atomics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Parallel.h"

namespace {

struct SplitCase {
  const char* name;
  std::size_t items;
  int parts;
};

class PartBoundsTest : public testing::TestWithParam<SplitCase> {};

// The parts cover every item exactly once, in order, and differ in size by
// at most one item.
TEST_P(PartBoundsTest, CoverEveryItemOnce) {
  const SplitCase c = GetParam();
  EXPECT_EQ(PartBegin(c.items, c.parts, 0), 0u);
  EXPECT_EQ(PartEnd(c.items, c.parts, c.parts - 1), c.items);
  std::size_t smallest = c.items;
  std::size_t largest = 0;
  for (int part = 0; part < c.parts; ++part) {
    const std::size_t begin = PartBegin(c.items, c.parts, part);
    const std::size_t end = PartEnd(c.items, c.parts, part);
    // Stops on a reversed range, since the unsigned end - begin below would wrap to a huge size.
    ASSERT_LE(begin, end);
    if (part > 0) {
      EXPECT_EQ(begin, PartEnd(c.items, c.parts, part - 1));
    }
    smallest = std::min(smallest, end - begin);
    largest = std::max(largest, end - begin);
  }
  EXPECT_LE(largest - smallest, 1u);
}

INSTANTIATE_TEST_SUITE_P(Splits, PartBoundsTest,
                         testing::Values(SplitCase{"none", 0, 1}, SplitCase{"one", 1, 1},
                                         SplitCase{"fewer_items_than_parts", 3, 8},
                                         SplitCase{"even", 1000, 2}, SplitCase{"uneven", 1001, 3},
                                         SplitCase{"many", 1'000'003, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartsForTest, OnePerCoreWhenEachPartIsWorthIt) {
  // hardware_concurrency may return 0 when the count is unknown, so it is raised to 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(PartsFor(0, 1000), 1);
  // Only whole minimums count: 1999 items hold one full 1000, 2000 hold two.
  EXPECT_EQ(PartsFor(1999, 1000), 1);
  EXPECT_EQ(PartsFor(2000, 1000), std::min(cores, 2));
  EXPECT_EQ(PartsFor(100'000'000, 1000), std::min(cores, kMaxParts));
  // A minimum of 0 items per part acts as 1 here: 5 items give at most 5 parts.
  EXPECT_EQ(PartsFor(5, 0), std::min({cores, kMaxParts, 5}));
}

TEST(RunPartsTest, RunsEveryPartOnceAndWaitsForAll) {
  for (int parts = 0; parts <= kMaxParts; ++parts) {
    std::vector<std::atomic<int>> runs(kMaxParts);
    RunParts(parts, [&runs](int part) {
      // Parts after the first finish late, so a RunParts that returned early would leave counts at
      // 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(part == 0 ? 0 : 5));
      ++runs[static_cast<std::size_t>(part)];
    });
    for (int part = 0; part < kMaxParts; ++part) {
      EXPECT_EQ(runs[static_cast<std::size_t>(part)].load(), part < parts ? 1 : 0)
          << parts << " parts, part " << part;
    }
  }
}

TEST(RunPartsTest, RethrowsTheLowestFailingPartAfterAllHaveEnded) {
  std::atomic<int> ended{0};
  try {
    RunParts(4, [&ended](int part) {
      // Part 3 ends late, and ended rises before the throw, so a count of 4 shows that RunParts
      // waited for it although parts 1 and 2 fail without a delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(part == 3 ? 20 : 0));
      ++ended;
      if (part >= 1) throw std::runtime_error("part " + std::to_string(part));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 1");
  }
  EXPECT_EQ(ended.load(), 4);
}

TEST(RunPartsTest, RefusesMorePartsThanItCanTrack) {
  int runs = 0;
  EXPECT_THROW(RunParts(kMaxParts + 1, [&runs](int) { ++runs; }), std::invalid_argument);
  EXPECT_EQ(runs, 0);
}

}  // namespace
