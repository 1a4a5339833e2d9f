#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "Memory.h"

namespace {

TEST(MemoryTest, RefusesMoreThanTheMachineCanGive) {
  EXPECT_THROW(EnsureMemoryAvailable(SIZE_MAX / 2), std::bad_alloc);
  const std::size_t available = AvailableMemory();
  ASSERT_NE(available, SIZE_MAX) << "the machine reports its memory";
  EXPECT_THROW(EnsureMemoryAvailable(available), std::bad_alloc);
}

TEST(MemoryTest, AllowsSmallAllocations) {
  EXPECT_NO_THROW(EnsureMemoryAvailable(0));
  EXPECT_NO_THROW(EnsureMemoryAvailable(std::size_t{1} << 20));
}

// Arrays below, at and above the sizes where the allocator changes its way
// keep every element through growth, copies and shrinking.
TEST(LargeArrayAllocatorTest, KeepsEveryElementAcrossItsSizeClasses) {
  for (std::size_t count : {std::size_t{1}, kLargeArrayBytes / 8 - 1, kLargeArrayBytes / 8,
                            (std::size_t{8} << 20) / 8 + 3, (std::size_t{21} << 20) / 8}) {
    LargeVector<std::uint64_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(i * 2654435761u);
    LargeVector<std::uint64_t> copy = values;
    values.clear();
    values.shrink_to_fit();
    ASSERT_EQ(copy.size(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(copy[i], i * 2654435761u) << count;
  }
}

TEST(LargeArrayAllocatorTest, RefusesWhatTheMachineCannotGive) {
  LargeArrayAllocator<std::uint64_t> allocator;
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX), std::bad_array_new_length);
}

}  // namespace
