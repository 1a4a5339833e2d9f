/*
 * Checks how fixed-size records are read from a file, which errors come out when that fails, and
 * how text and integers lie in a record's bytes. Two parameterised suites drive the error codes
 * from tables, one from the code alone and one starting from errno. The file tests each write a
 * small file into a TempDir, open it with a record size and read it through the returned pointer.
 * The last test needs no file: it writes into a record in memory and reads the same bytes back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>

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
