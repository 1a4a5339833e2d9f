/*
 * Tests RecordArray, a growing array that owns its records, by filling it with records that count
 * themselves. Numbered builds an array whose values follow from the index, a test changes it, and
 * ExpectNumbered checks size, room and order. The fixture resets the shared counters before each
 * test and, once the test's own arrays are gone, requires that no record is left alive. A chosen
 * copy can be made to throw, which shows whether a failed operation leaves the array as it was.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Memory.h"
#include "RecordArray.h"

namespace {

// A record that counts the live ones and can be told to fail its next copies,
// so that a leak, a double end or a half-done change shows.
struct Counted {
  // Atomic: records may be made on several threads at once.
  static inline std::atomic<std::ptrdiff_t> live = 0;
  // The copy that throws: 1 is the next one, 0 none.
  static inline int failAtCopy = 0;

  explicit Counted(std::uint64_t v) : value(v) { ++live; }
  Counted(const Counted& other) : value(other.value) {
    // Throws before live is raised, because the destructor does not run for an object whose
    // constructor threw. The counter then rests at 0, so one setting fails one copy: with 20,
    // nineteen copies succeed and the twentieth throws.
    if (failAtCopy > 0 && --failAtCopy == 0) throw std::runtime_error("copy");
    ++live;
  }
  // The source stays alive after a move and still gets its destructor call, so live rises here
  // too. Being noexcept, a move cannot leave an array half moved during growth.
  Counted(Counted&& other) noexcept : value(std::exchange(other.value, kMovedFrom)) { ++live; }
  // Both objects exist already, so live does not change, and failAtCopy has no effect on
  // assignment.
  Counted& operator=(const Counted& other) = default;
  ~Counted() { --live; }

  // Marks a record that was moved from, so that reading one by mistake fails a value check;
  // ValueAt does not reach this value for the indexes used here.
  static constexpr std::uint64_t kMovedFrom = ~std::uint64_t{0};
  std::uint64_t value;
};

// The multiplier is odd, so different indexes give different values and a swapped, lost or
// repeated record shows. ValueAt(0) is 7 and ValueAt(1) is 2654435768.
std::uint64_t ValueAt(std::size_t i) {
  return i * 2654435761u + 7;
}

// Appends without reserving, so larger counts also pass through growth.
RecordArray<Counted> Numbered(std::size_t n) {
  RecordArray<Counted> records;
  for (std::size_t i = 0; i < n; ++i) records.emplace_back(ValueAt(i));
  return records;
}

// Checks the records hold ValueAt(0..n-1) in order.
void ExpectNumbered(const RecordArray<Counted>& records, std::size_t n) {
  // Checked first so that the loop below reads no record past the end. A failed ASSERT leaves only
  // this function; the calling test goes on.
  ASSERT_EQ(records.size(), n);
  ASSERT_GE(records.capacity(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(records[i].value, ValueAt(i)) << i;
}

class RecordArrayTest : public testing::Test {
 protected:
  // The counters are static and outlive a test, so a copy failure that was set but not reached
  // must not carry over.
  void SetUp() override {
    Counted::live = 0;
    Counted::failAtCopy = 0;
  }
  // Every record that was constructed was ended exactly once.
  void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

struct SizeCase {
  const char* name;
  std::size_t count;
};

class RecordArraySizes : public RecordArrayTest, public testing::WithParamInterface<SizeCase> {};

// Below, at and above the sizes where the allocator changes its way (1 MiB,
// 8 MiB), every record survives growth, copies, moves and a reorder.
TEST_P(RecordArraySizes, KeepEveryRecordThroughGrowthCopiesAndMoves) {
  const std::size_t n = GetParam().count;
  RecordArray<Counted> records = Numbered(n);
  ExpectNumbered(records, n);

  RecordArray<Counted> copy(records);
  ExpectNumbered(copy, n);
  if (n > 0) {
    copy[0].value = 1;  // the copy owns its own records
    EXPECT_EQ(records[0].value, ValueAt(0));
  }

  RecordArray<Counted> moved(std::move(copy));
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(copy.capacity(), 0u);
  EXPECT_EQ(moved.size(), n);

  // Reversed in one pass, and back.
  for (int round = 0; round < 2; ++round) {
    // Rearrange passes the old storage and the new one. The callback must construct each record in
    // the new storage and end it in the old; with n = 5, from[0] goes to to[4].
    records.Rearrange([n](Counted* from, Counted* to) {
      for (std::size_t i = 0; i < n; ++i) {
        ::new (static_cast<void*>(to + (n - 1 - i))) Counted(std::move(from[i]));
        from[i].~Counted();
      }
    });
    EXPECT_EQ(records.capacity(), n);
    // There are n records in this array and n in moved. Without the destructor call above it would
    // be 3n after the first round.
    EXPECT_EQ(Counted::live, static_cast<std::ptrdiff_t>(2 * n)) << "moved-from records ended";
  }
  ExpectNumbered(records, n);
}

// A Counted holds one 8-byte value, so 8 MiB is 1048576 records and the case above it uses
// 1048579.
INSTANTIATE_TEST_SUITE_P(
    AcrossSizeClasses, RecordArraySizes,
    testing::Values(SizeCase{"empty", 0}, SizeCase{"one", 1}, SizeCase{"few", 5},
                    SizeCase{"just_below_1MiB", kLargeArrayBytes / sizeof(Counted) - 1},
                    SizeCase{"just_above_1MiB", kLargeArrayBytes / sizeof(Counted) + 1},
                    SizeCase{"above_8MiB", (std::size_t{8} << 20) / sizeof(Counted) + 3},
                    SizeCase{"21MiB", (std::size_t{21} << 20) / sizeof(Counted)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordArrayTest, ClearEndsTheRecordsAndKeepsTheRoom) {
  RecordArray<Counted> records = Numbered(100);
  const std::size_t room = records.capacity();
  records.clear();
  EXPECT_EQ(records.size(), 0u);
  EXPECT_EQ(records.capacity(), room);
  EXPECT_EQ(Counted::live, 0);
  for (std::size_t i = 0; i < 100; ++i) records.emplace_back(ValueAt(i));
  // Refilling to the same count fits the room that was kept, so no growth may happen.
  EXPECT_EQ(records.capacity(), room);
  ExpectNumbered(records, 100);
}

TEST_F(RecordArrayTest, ReserveOnlyEverGrowsTheRoom) {
  RecordArray<Counted> records = Numbered(10);
  records.reserve(1000);
  EXPECT_EQ(records.capacity(), 1000u);
  records.reserve(5);
  EXPECT_EQ(records.capacity(), 1000u);
  ExpectNumbered(records, 10);
  for (std::size_t i = 10; i < 1000; ++i) records.emplace_back(ValueAt(i));
  EXPECT_EQ(records.capacity(), 1000u);
  ExpectNumbered(records, 1000);
}

TEST_F(RecordArrayTest, RoomTheMachineCannotGiveIsRefusedAndChangesNothing) {
  RecordArray<Counted> records = Numbered(3);
  const std::size_t room = records.capacity();
  // This byte count, about half the range of size_t, can still be expressed, so the allocation
  // itself has to fail. With SIZE_MAX records the byte count overflows, which must be noticed
  // before a wrapped, smaller size is requested.
  EXPECT_THROW(records.reserve(SIZE_MAX / sizeof(Counted) / 2), std::bad_alloc);
  EXPECT_THROW(records.reserve(SIZE_MAX), std::bad_alloc);
  EXPECT_EQ(records.capacity(), room);
  ExpectNumbered(records, 3);
}

// Copy assignment reuses the room when it is large enough, for lists copied
// over lists of about the same size.
struct AssignCase {
  const char* name;
  std::size_t target;
  std::size_t source;
};

class RecordArrayAssign : public RecordArrayTest, public testing::WithParamInterface<AssignCase> {};

TEST_P(RecordArrayAssign, CopiesEveryRecordAndEndsTheOldOnes) {
  const AssignCase c = GetParam();
  RecordArray<Counted> target;
  // Values from 1000 up differ from those of the source, so an old record left in place is
  // noticed.
  for (std::size_t i = 0; i < c.target; ++i) target.emplace_back(1000 + i);
  const std::size_t room = target.capacity();
  const RecordArray<Counted> source = Numbered(c.source);
  target = source;
  ExpectNumbered(target, c.source);
  EXPECT_EQ(Counted::live, static_cast<std::ptrdiff_t>(2 * c.source));
  if (c.source <= room) {
    EXPECT_EQ(target.capacity(), room);
  }
  target = target;  // assigning itself changes nothing
  ExpectNumbered(target, c.source);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordArrayAssign,
                         testing::Values(AssignCase{"into_empty", 0, 7},
                                         AssignCase{"longer_into_shorter", 3, 7},
                                         AssignCase{"shorter_into_longer", 7, 3},
                                         AssignCase{"empty_into_longer", 7, 0},
                                         AssignCase{"equal", 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordArrayTest, MoveAssignmentTakesTheRecordsAndEndsTheOldOnes) {
  RecordArray<Counted> target = Numbered(4);
  RecordArray<Counted> source = Numbered(9);
  target = std::move(source);
  ExpectNumbered(target, 9);
  EXPECT_EQ(source.size(), 0u);
  // The four old records have ended, and the nine changed owner without leaving extra ones behind.
  EXPECT_EQ(Counted::live, 9);
}

// ---- a record constructor that throws -----------------------------------------

// Appending with and without room to spare: a failed copy leaves the array as
// it was.
class RecordArrayFailedAppend : public RecordArrayTest,
                                public testing::WithParamInterface<SizeCase> {};

TEST_P(RecordArrayFailedAppend, ChangesNothing) {
  RecordArray<Counted> records = Numbered(GetParam().count);
  const std::size_t room = records.capacity();
  const Counted extra(5);
  // The next copy is the one push_back makes of extra. The array may not give up its old storage
  // before that copy has succeeded.
  Counted::failAtCopy = 1;
  EXPECT_THROW(records.push_back(extra), std::runtime_error);
  EXPECT_EQ(records.capacity(), room);
  ExpectNumbered(records, GetParam().count);
  EXPECT_EQ(Counted::live, static_cast<std::ptrdiff_t>(GetParam().count) + 1);
}

INSTANTIATE_TEST_SUITE_P(Room, RecordArrayFailedAppend,
                         testing::Values(SizeCase{"empty", 0}, SizeCase{"full", 4},
                                         SizeCase{"room_to_spare", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordArrayTest, AFailedCopyEndsWhatItMadeAndLeavesTheSource) {
  const RecordArray<Counted> source = Numbered(50);
  Counted::failAtCopy = 20;
  // Braces make this a temporary; with parentheses the statement would declare a new variable
  // named source. The nineteen copies made before the throw must be ended, which leaves the 50 of
  // the source.
  EXPECT_THROW(RecordArray<Counted>{source}, std::runtime_error);
  EXPECT_EQ(Counted::live, 50);

  RecordArray<Counted> target = Numbered(10);
  Counted::failAtCopy = 20;
  EXPECT_THROW(target = source, std::runtime_error);  // needs new room: all or nothing
  ExpectNumbered(target, 10);
  EXPECT_EQ(Counted::live, 60);
  ExpectNumbered(source, 50);
}

TEST_F(RecordArrayTest, AppendingOneOfItsOwnRecordsWhileGrowingCopiesItFirst) {
  RecordArray<Counted> records = Numbered(4);
  // With no room to spare, push_back must take new storage while its argument refers to a record
  // in the old one. Moving the old records first would leave kMovedFrom in records[1], and the
  // copy would carry that instead of ValueAt(1).
  ASSERT_EQ(records.capacity(), records.size());
  records.push_back(records[1]);
  records.emplace_back(records[2]);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[4].value, ValueAt(1));
  EXPECT_EQ(records[5].value, ValueAt(2));
}

TEST_F(RecordArrayTest, ARearrangementThatFailsBeforeMovingChangesNothing) {
  RecordArray<Counted> records = Numbered(1000);
  const std::size_t room = records.capacity();
  // The callback throws before it touches a record, so the old storage is still complete and is
  // kept.
  EXPECT_THROW(records.Rearrange([](Counted*, Counted*) { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(records.capacity(), room);
  ExpectNumbered(records, 1000);
}

TEST_F(RecordArrayTest, RearrangingNothingNeedsNoRoom) {
  RecordArray<Counted> records;
  bool called = false;
  records.Rearrange([&called](Counted*, Counted*) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(records.capacity(), 0u);
}

// ---- appending records made in parts --------------------------------------

struct AppendCase {
  const char* name;
  std::size_t before;      // records already there
  std::size_t room;        // room reserved beforehand (at least `before`)
  std::size_t count;       // records appended
  std::size_t minPerPart;  // small values make small counts run in parts
  std::size_t failAt;      // the record whose making throws; SIZE_MAX for none
};

void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordArrayAppendMade : public RecordArrayTest,
                              public testing::WithParamInterface<AppendCase> {};

// The records arrive in order after the ones there; a failure anywhere, in
// any part, ends every record made and leaves the array as it was.
TEST_P(RecordArrayAppendMade, AppendsInOrderOrNotAtAll) {
  const AppendCase& c = GetParam();
  RecordArray<Counted> records = Numbered(c.before);
  records.reserve(c.room);
  const std::size_t room = records.capacity();
  // May run on several threads at once, so it only reads what it captured. i counts the appended
  // records from 0: with 5 already there, i = 0 makes ValueAt(5) and the numbering runs on.
  const auto make = [&c](std::size_t i) {
    if (i == c.failAt) throw std::runtime_error("make");
    return Counted(ValueAt(c.before + i));
  };
  if (c.failAt == SIZE_MAX) {
    records.AppendMade(c.count, make, c.minPerPart);
    ExpectNumbered(records, c.before + c.count);
  } else {
    EXPECT_THROW(records.AppendMade(c.count, make, c.minPerPart), std::runtime_error);
    ExpectNumbered(records, c.before);
    EXPECT_EQ(Counted::live, static_cast<std::ptrdiff_t>(c.before));
    // The capacity is only sure to stay when the records fit the spare room. In last_fails, 100
    // records fit the 195 or more free places.
    if (c.count <= room - c.before) {
      EXPECT_EQ(records.capacity(), room);
    }
  }
}

// At 16 records per part, 10'000 are enough for 625 parts, while 100 at 1000 per part are too few
// to split. With two, four or eight equal parts, record 5'000 is the first of a later part, and
// 1234 lies in the first part even when eight parts hold 1250 each.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordArrayAppendMade,
    testing::Values(AppendCase{"nothing", 3, 3, 0, 1, SIZE_MAX},
                    AppendCase{"into_empty", 0, 0, 10, 1000, SIZE_MAX},
                    AppendCase{"into_room_to_spare", 5, 100, 50, 1000, SIZE_MAX},
                    AppendCase{"growing", 7, 7, 3, 1000, SIZE_MAX},
                    AppendCase{"in_parts", 5, 5, 10'000, 16, SIZE_MAX},
                    AppendCase{"in_parts_into_room", 5, 20'000, 10'000, 16, SIZE_MAX},
                    AppendCase{"first_fails", 5, 5, 100, 1000, 0},
                    AppendCase{"last_fails", 5, 200, 100, 1000, 99},
                    AppendCase{"fails_in_the_first_part", 5, 20'000, 10'000, 16, 1234},
                    AppendCase{"fails_in_the_last_part", 5, 5, 10'000, 16, 9'999},
                    AppendCase{"fails_first_in_a_later_part", 5, 5, 10'000, 16, 5'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordArrayTest, AppendingMoreThanMemoryHoldsIsRefused) {
  RecordArray<Counted> records = Numbered(3);
  const auto make = [](std::size_t i) { return Counted(i); };
  // SIZE_MAX / 2 records of 8 bytes overflow size_t, which has its own exception type. The second
  // request is about a quarter of the size_t range, so it can be expressed but not supplied.
  EXPECT_THROW(records.AppendMade(SIZE_MAX / 2, make, 1), std::bad_array_new_length);
  EXPECT_THROW(records.AppendMade(SIZE_MAX / sizeof(Counted) / 4, make, 1), std::bad_alloc);
  ExpectNumbered(records, 3);
}

}  // namespace
