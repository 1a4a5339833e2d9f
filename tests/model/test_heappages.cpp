/*
 * Tests how a process gets large heap pages through GLIBC_TUNABLES. The first suite calls
 * TunablesWithLargeHeapPages directly and compares the value it gives, where no value means that
 * the variable names the setting already. The second suite runs the program at HEAPPAGES_PROBE in
 * a shell under different environments and reads what it prints: one line for each start, then the
 * tunables and the arguments it ended up with.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HeapPages.h"

namespace {

struct TunablesCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  const char* before;                // nullptr: unset
  std::optional<std::string> after;  // none: no new start
};
void PrintTo(const TunablesCase& c, std::ostream* os) {
  *os << c.name;
}

class Tunables : public ::testing::TestWithParam<TunablesCase> {};

TEST_P(Tunables, AddLargeHeapPagesUnlessTheHeapIsSetAlready) {
  const TunablesCase& c = GetParam();
  EXPECT_EQ(TunablesWithLargeHeapPages(c.before), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    HeapPages, Tunables,
    ::testing::Values(
        TunablesCase{"Unset", nullptr, "glibc.malloc.hugetlb=1"},
        TunablesCase{"Empty", "", "glibc.malloc.hugetlb=1"},
        TunablesCase{"OthersKeptInFront", "glibc.malloc.tcache_count=0",
                     "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
        TunablesCase{"OwnSettingOff", "glibc.malloc.hugetlb=0", std::nullopt},
        TunablesCase{"OwnSettingAmongOthers",
                     "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=2:glibc.malloc.mxfast=0",
                     std::nullopt},
        // Only a whole setting's name counts.
        TunablesCase{"ANameThatOnlyEndsAlike", "xglibc.malloc.hugetlb=0",
                     "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"}),
    [](const ::testing::TestParamInfo<TunablesCase>& info) { return info.param.name; });

// Runs the command in a shell and reads its output to the end before closing the pipe. A failed
// popen gives no lines, which the caller's check of the line count catches.
std::vector<std::string> Lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  std::array<char, 4096> buffer{};
  std::string all;
  // A line can straddle two reads of 4096 bytes, so the bytes are joined first and split
  // afterwards.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;) {
    all.append(buffer.data(), n);
  }
  ::pclose(out);
  std::istringstream stream(all);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct RestartCase {
  const char* name;
  const char* environment;  // for env(1)
  int starts;
  const char* tunables;
};
void PrintTo(const RestartCase& c, std::ostream* os) {
  *os << c.name;
}

class Restart : public ::testing::TestWithParam<RestartCase> {};

// The new start is the same process with the same arguments; it happens once.
TEST_P(Restart, StartsOnceMoreInPlaceWithTheSetting) {
  const RestartCase& c = GetParam();
  const std::vector<std::string> lines =
      Lines(std::string("env ") + c.environment + " '" HEAPPAGES_PROBE "' one 'two words' ''");
  // Two starts make four lines; with fewer, the indexes below would run outside the vector.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.starts) + 2);
  for (int i = 0; i < c.starts; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], lines[0]) << "another process";
  }
  EXPECT_EQ(lines[lines.size() - 2], std::string("tunables ") + c.tunables);
  // Bars join the arguments: the empty third one leaves the bar at the end, and the quoted second
  // one stays whole.
  EXPECT_EQ(lines.back(), "args one|two words|");
}

INSTANTIATE_TEST_SUITE_P(
    HeapPages, Restart,
    ::testing::Values(RestartCase{"Unset", "-u GLIBC_TUNABLES", 2, "glibc.malloc.hugetlb=1"},
                      RestartCase{"OtherSettings", "GLIBC_TUNABLES=glibc.malloc.tcache_count=7", 2,
                                  "glibc.malloc.tcache_count=7:glibc.malloc.hugetlb=1"},
                      RestartCase{"OwnSetting", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0", 1,
                                  "glibc.malloc.hugetlb=0"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

}  // namespace
