#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordFile.h"
#include "RecordLayout.h"
#include "StorageFixture.h"

namespace {

struct MessageCase {
  int code;
  const char* message;
};

using InOutMessages = ::testing::TestWithParam<MessageCase>;

TEST_P(InOutMessages, CodeCarriesItsMessage) {
  const InOutError error(GetParam().code);
  EXPECT_EQ(error.Code(), GetParam().code);
  EXPECT_STREQ(error.what(), GetParam().message);
}

// Codes without a text of their own fall back to their number, so 6 gives "I/O error 6" although
// its neighbour 5 has a text.
INSTANTIATE_TEST_SUITE_P(
    RecordFile, InOutMessages,
    ::testing::Values(MessageCase{2, "File not found"}, MessageCase{3, "Invalid filename"},
                      MessageCase{4, "Too many open files"}, MessageCase{5, "File access denied"},
                      MessageCase{100, "Read beyond end of file"}, MessageCase{101, "Disk full"},
                      MessageCase{106, "Invalid numeric input"}, MessageCase{6, "I/O error 6"},
                      MessageCase{0, "I/O error 0"}, MessageCase{1005, "I/O error 1005"}));

struct ErrnoCase {
  const char* name;
  int osError;
  int code;
  const char* message;
};

// GoogleTest finds this by argument type and prints the errno name instead of the struct's raw
// bytes.
void PrintTo(const ErrnoCase& c, std::ostream* os) {
  *os << c.name;
}

using OsErrors = ::testing::TestWithParam<ErrnoCase>;

TEST_P(OsErrors, TranslateToTheMessageThatNamesTheFailure) {
  EXPECT_EQ(InOutCode(GetParam().osError), GetParam().code);
  EXPECT_STREQ(InOutError(InOutCode(GetParam().osError)).what(), GetParam().message);
}

// On Linux EIO is 5, which as a code would read "File access denied"; with 1000 added it becomes
// 1005 and keeps its own number. The literal texts therefore hold only where errno has the Linux
// values.
INSTANTIATE_TEST_SUITE_P(
    RecordFile, OsErrors,
    ::testing::Values(ErrnoCase{"ENOENT", ENOENT, 2, "File not found"},
                      ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, 3, "Invalid filename"},
                      ErrnoCase{"EMFILE", EMFILE, 4, "Too many open files"},
                      ErrnoCase{"ENFILE", ENFILE, 4, "Too many open files"},
                      ErrnoCase{"EACCES", EACCES, 5, "File access denied"},
                      ErrnoCase{"EPERM", EPERM, 5, "File access denied"},
                      ErrnoCase{"ENOSPC", ENOSPC, 101, "Disk full"},
                      ErrnoCase{"EDQUOT", EDQUOT, 101, "Disk full"},
                      // Small numbers whose table codes would name another failure.
                      ErrnoCase{"EIO", EIO, 1000 + EIO, "I/O error 1005"},
                      ErrnoCase{"ENXIO", ENXIO, 1000 + ENXIO, "I/O error 1006"},
                      ErrnoCase{"EBADF", EBADF, 1000 + EBADF, "I/O error 1009"},
                      ErrnoCase{"EISDIR", EISDIR, 1000 + EISDIR, "I/O error 1021"}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) { return info.param.name; });

using SystemRecordFile = NoFdLeak;

TEST_F(SystemRecordFile, ReadsWholeRecordsThenReportsTheEnd) {
  TempDir dir;
  const std::string name = dir.Write("f",
                                     "abcdefgh"
                                     "ij");
  auto file = OpenSystemRecordFile(name, 4);
  ASSERT_NE(file, nullptr);
  // Ten bytes in records of 4 make 10 / 4 = 2 whole records; the tail "ij" is not counted.
  EXPECT_EQ(file->RecordCountHint(), 2u);
  std::array<std::byte, 4> record{};
  std::string seen;
  while (file->WholeRecordLeft()) {
    file->Read(record);
    seen.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  EXPECT_EQ(seen, "abcdefgh");
  // Two bytes are left here, and a partial record must throw, not come back short.
  EXPECT_THROW(file->Read(record), InOutError);
  file->Close();
}

TEST_F(SystemRecordFile, ReadPastTheEndIsReadBeyondEndOfFile) {
  TempDir dir;
  auto file = OpenSystemRecordFile(dir.Write("f", "abc"), 4);
  ASSERT_NE(file, nullptr);
  std::array<std::byte, 4> record{};
  try {
    file->Read(record);
    // Without this line a Read that returns normally would let the test pass.
    ADD_FAILURE() << "read a record the file does not hold";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.Code(), 100);
  }
}

TEST_F(SystemRecordFile, MisuseIsRefusedWithoutTouchingTheFile) {
  TempDir dir;
  const std::string name = dir.Write("f", "abcdefgh");
  EXPECT_THROW(OpenSystemRecordFile(name, 0), std::invalid_argument);
  auto file = OpenSystemRecordFile(name, 4);
  ASSERT_NE(file, nullptr);
  // The buffer must match the record size: 3 bytes for records of 4 is a caller's mistake, hence
  // invalid_argument and not InOutError.
  std::array<std::byte, 3> tooSmall{};
  EXPECT_THROW(file->Read(tooSmall), std::invalid_argument);
  file->Close();
  EXPECT_NO_THROW(file->Close());  // already closed: nothing is closed twice
}

TEST_F(SystemRecordFile, DestroyingAnOpenFileClosesIt) {
  TempDir dir;
  // Counted after the TempDir exists and before the open, so the difference of one is the record
  // file's own descriptor.
  const int before = OpenFdCount();
  auto file = OpenSystemRecordFile(dir.Write("f", "abcd"), 4);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OpenFdCount(), before + 1);
  file.reset();
  EXPECT_EQ(OpenFdCount(), before);
}

// ---- many records at a time ---------------------------------------------------

// Records of 4 bytes numbered from 0, each its number's bytes.
std::string NumberedRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Int32Le(static_cast<std::uint32_t>(i));
  return bytes;
}

std::string TextOf(const std::vector<std::byte>& bytes, std::size_t records) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), records * 4);
}

// Where two byte strings first differ, so that a failure over megabytes of
// records says where instead of printing them.
::testing::AssertionResult SameBytes(const std::string& seen, const std::string& expected) {
  const auto diff = std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end());
  if (diff.first == seen.end() && diff.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << seen.size() << " bytes instead of " << expected.size() << ", first different at byte "
         << (diff.first - seen.begin());
}

struct ManyCase {
  const char* name;
  int records;       // in the file
  int trailing;      // bytes after them, less than a record
  int readOneByOne;  // records read with Read first
  int room;          // records each ReadRecords call has room for
};
void PrintTo(const ManyCase& c, std::ostream* os) {
  *os << c.name;
}

using ReadManyRecords = NoFdLeakWithParam<ManyCase>;

// Whatever was read ahead and however the room falls, the calls together
// give the file's whole records once each, in order, and then none.
TEST_P(ReadManyRecords, GivesEveryWholeRecordOnceInOrder) {
  const ManyCase& c = GetParam();
  TempDir dir;
  const std::string all = NumberedRecords(c.records);
  auto file = OpenSystemRecordFile(dir.Write("f", all + std::string(c.trailing, 'x')), 4);
  ASSERT_NE(file, nullptr);
  std::string seen;
  std::array<std::byte, 4> one{};
  for (int i = 0; i < c.readOneByOne; ++i) {
    file->Read(one);
    seen.append(reinterpret_cast<const char*>(one.data()), 4);
  }
  const auto roomRecords = static_cast<std::size_t>(c.room);
  std::vector<std::byte> room(roomRecords * 4);
  for (;;) {
    std::size_t count = 0;
    file->ReadRecords(room, 4, count);
    ASSERT_LE(count, roomRecords);
    seen += TextOf(room, count);
    if (count < roomRecords) break;
  }
  EXPECT_TRUE(SameBytes(seen, all));
  std::size_t more = 0;
  file->ReadRecords(room, 4, more);
  EXPECT_EQ(more, 0u);
  EXPECT_FALSE(file->WholeRecordLeft());
  file->Close();
}

// The read-ahead of Read holds RecordsPerRefill(4) records.
const int kAhead = static_cast<int>(RecordsPerRefill(4));

INSTANTIATE_TEST_SUITE_P(
    RecordFile, ReadManyRecords,
    ::testing::Values(ManyCase{"EmptyFile", 0, 0, 0, 8}, ManyCase{"OnlyAPartOfARecord", 0, 3, 0, 8},
                      ManyCase{"AllInOneCall", 3 * kAhead + 5, 0, 0, 4 * kAhead},
                      ManyCase{"ExactlyTheRoom", 64, 0, 0, 64},
                      ManyCase{"OneRecordOfRoom", 37, 0, 0, 1},
                      ManyCase{"RoomThatDoesNotDivideTheFile", 3 * kAhead + 5, 0, 0, 7},
                      ManyCase{"TrailingPartIgnored", 100, 3, 0, 64},
                      ManyCase{"AfterReadsOneByOne", 3 * kAhead, 0, 5, 2 * kAhead},
                      ManyCase{"AfterTheReadAheadRanOut", 3 * kAhead, 2, kAhead + 1, 9},
                      ManyCase{"RoomSmallerThanTheReadAhead", 3 * kAhead, 0, 3, 10},
                      // Reads of several MiB go in pieces side by side.
                      ManyCase{"LargeReadsInPieces", 3'000'001, 2, 0, 1'048'573},
                      ManyCase{"LargeReadsInPiecesAfterReadsOneByOne", 2'500'000, 0, kAhead + 3,
                               2'000'000}),
    [](const ::testing::TestParamInfo<ManyCase>& info) { return info.param.name; });

// The file's size is taken afresh at each call: records written since are
// read, a part of a record is not.
TEST_F(SystemRecordFile, ReadRecordsFollowsTheFileAsItChanges) {
  TempDir dir;
  const std::string all = NumberedRecords(30);
  const std::string name = dir.Write("f", all.substr(0, 40));
  auto file = OpenSystemRecordFile(name, 4);
  ASSERT_NE(file, nullptr);
  std::vector<std::byte> room(64 * 4);
  std::size_t count = 0;
  file->ReadRecords(room, 4, count);
  ASSERT_EQ(count, 10u);
  EXPECT_EQ(TextOf(room, count), all.substr(0, 40));

  // Grown by a record and a half.
  dir.Write("f", all.substr(0, 46));
  count = 0;
  file->ReadRecords(room, 4, count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(TextOf(room, count), all.substr(40, 4));

  // The part becomes whole, and more records follow.
  dir.Write("f", all);
  count = 0;
  file->ReadRecords(room, 4, count);
  ASSERT_EQ(count, 19u);
  EXPECT_EQ(TextOf(room, count), all.substr(44));
  file->Close();
}

// A record the end test promised that a short read cuts off is "Read beyond
// end of file"; once the file holds it again, it is read on from where the
// short read stopped.
TEST_F(SystemRecordFile, ReadRecordsGoesOnAfterAShortRead) {
  TempDir dir;
  const std::string all = NumberedRecords(10);
  const std::string name = dir.Write("f", all);
  auto file = OpenSystemRecordFile(name, 4);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WholeRecordLeft());
  dir.Write("f", all.substr(0, 2));
  std::array<std::byte, 4> one{};
  try {
    file->Read(one);
    ADD_FAILURE() << "read a record the file no longer holds";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.Code(), kReadBeyondEndOfFile);
  }
  // The file's size now says no record is left: no more records, no error.
  std::vector<std::byte> room(16 * 4);
  std::size_t count = 0;
  file->ReadRecords(room, 4, count);
  EXPECT_EQ(count, 0u);
  dir.Write("f", all);
  file->ReadRecords(room, 4, count);
  ASSERT_EQ(count, 10u);
  EXPECT_EQ(TextOf(room, count), all);
  file->Close();
}

// A large read goes in pieces; a file cut short before it ends the read
// where the file ends, also inside a later piece and inside a record, and
// once the file holds its records again they are read on from there.
TEST_F(SystemRecordFile, ALargeReadOfAShrunkFileStopsWhereTheFileEnds) {
  const std::string all = NumberedRecords(2'000'000);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{6'000'001}, all.size() - 3}) {
    SCOPED_TRACE(cut);
    TempDir dir;
    const std::string name = dir.Write("f", all);
    auto file = OpenSystemRecordFile(name, 4);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->WholeRecordLeft());  // the size that promises every record
    dir.Write("f", all.substr(0, cut));
    std::vector<std::byte> room(all.size());
    std::size_t count = 0;
    if (cut < 4) {
      EXPECT_THROW(file->ReadRecords(room, 4, count), InOutError);
    } else {
      file->ReadRecords(room, 4, count);
    }
    ASSERT_EQ(count, cut / 4);
    EXPECT_TRUE(SameBytes(TextOf(room, count), all.substr(0, cut / 4 * 4)));
    dir.Write("f", all);
    std::size_t rest = 0;
    file->ReadRecords(room, 4, rest);
    ASSERT_EQ(rest, all.size() / 4 - count);
    EXPECT_TRUE(SameBytes(TextOf(room, rest), all.substr(cut / 4 * 4)));
    file->Close();
  }
}

TEST_F(SystemRecordFile, ReadRecordsOfAnotherSizeIsRefused) {
  TempDir dir;
  auto file = OpenSystemRecordFile(dir.Write("f", "abcdefgh"), 4);
  ASSERT_NE(file, nullptr);
  std::vector<std::byte> room(8);
  std::size_t count = 0;
  EXPECT_THROW(file->ReadRecords(room, 2, count), std::invalid_argument);
  EXPECT_EQ(count, 0u);
  file->Close();
}

// The writers put a text and an integer exactly where the readers take them
// from, cut a text at its slot's end and touch nothing outside the field.
TEST(RecordLayoutWriters, WriteWhatTheReadersReadAndNothingElse) {
  using R = CarFileRecord;
  // A slot holds at most 23 bytes of text, so 30 are cut to 23. The last row passes its length of
  // 4, because a plain literal would end at the embedded NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Lada", "Lada"},
      {std::string(23, 'x'), std::string(23, 'x')},
      {std::string(30, 'y'), std::string(23, 'y')},
      {std::string("a\0\r\xff", 4), std::string("a\0\r\xff", 4)},
  };
  for (const auto& [written, read] : cases) {
    std::array<std::byte, R::kSize> record;
    // A filler that is not zero makes a stray write of zeros show up too.
    record.fill(std::byte{0xAA});
    WriteTextSlot<R::Condition>(std::span<std::byte, R::kSize>(record), written);
    WriteInt32Le<R::Price>(std::span<std::byte, R::kSize>(record), -2);
    const std::span<const std::byte, R::kSize> view(record);
    EXPECT_EQ(ReadTextSlot<R::Condition>(view), read);
    // The slot's first byte is the length of the stored text, after cutting: 23 for the row of 30.
    EXPECT_EQ(std::to_integer<int>(record[R::Condition.offset]), static_cast<int>(read.size()));
    EXPECT_EQ(ReadInt32Le<R::Price>(view), -2);
    EXPECT_EQ(std::to_integer<int>(record[R::Price.offset]), 0xFE);  // least significant first
    for (std::size_t i = 0; i < R::Condition.offset; ++i) {
      ASSERT_EQ(record[i], std::byte{0xAA}) << "byte " << i;  // brand and year untouched
    }
  }
}

}  // namespace
