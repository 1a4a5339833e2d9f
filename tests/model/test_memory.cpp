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

}  // namespace
