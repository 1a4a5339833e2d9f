/*
 * Checks the conversion between UTF-8 CSV and fixed-size binary records, 56 bytes for a car and 68
 * for a request, which hold texts in Windows-1251 behind a length byte and numbers with the lowest
 * byte first. The layout is pinned byte by byte, then round trips are made from both ends, and
 * then files are dumped that the converter itself would not have produced. The streaming forms
 * must give the same bytes and notes as the whole-text forms, and must report a stream that
 * breaks. At the end the converted records are loaded through LoadCars and LoadRequests, and the
 * note about capital letters is checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GetFail.h"
#include "Kolvaren.h"
#include "RecordCsv.h"
#include "RecordLayout.h"

namespace {

// Both headers are part of the format: rows without one are refused, and a dump of no records
// still gives the header line.
const std::string kCarHeader = "brand,year,condition,price\n";
const std::string kRequestHeader = "phone,brand,condition,budget\n";

// Spells the value lowest byte first whatever the host's own byte order: 2010 is 0x7DA and gives
// DA 07 00 00. A negative number goes in as its two's complement.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

// A slot of `size` bytes: length byte, text, zeros.
std::string Slot(std::size_t size, const std::string& text) {
  std::string slot(size, '\0');
  slot[0] = static_cast<char>(text.size());
  // The text may hold at most size - 1 bytes. A longer one would make the string grow, and the
  // fields behind it would move from their offsets.
  slot.replace(1, text.size(), text);
  return slot;
}

// ---- exact bytes ------------------------------------------------------------

TEST(RecordBytes, OneCarAtItsOffsets) {
  // Pins the car layout: brand at 0, year at 24, condition at 28, price at 52. The expected string
  // starts as zeros and only the used bytes are set, so the filling after each text is checked as
  // well.
  const Conversion result =
      RecordsFromCsv(RecordKind::Car, kCarHeader + "Лада,2010,Хорошее,350000\n");
  ASSERT_FALSE(result.error.has_value()) << *result.error;
  std::string expected(56, '\0');
  // The first byte is the length, 4, and each Cyrillic letter takes one byte.
  expected.replace(0, 5, "\x04\xCB\xE0\xE4\xE0");               // brand
  // The last argument gives the length of the literal. Without it the copy would stop at the first
  // zero byte and the string would shrink.
  expected.replace(24, 4, "\xDA\x07\x00\x00", 4);               // year 2010
  expected.replace(28, 8, "\x07\xD5\xEE\xF0\xEE\xF8\xE5\xE5");  // condition
  expected.replace(52, 4, "\x30\x57\x05\x00", 4);               // price 350000
  EXPECT_EQ(result.output, expected);
}

// Pins the request layout, where 21 + 21 + 22 + 4 makes 68: the brand starts at 21, the condition
// at 42 and the budget at 64, with no gap to align the number.
TEST(RecordBytes, OneRequestAtItsOffsets) {
  const Conversion result =
      RecordsFromCsv(RecordKind::Request, kRequestHeader + "+7 912 345-67-89,Киа,Отличное,-1\n");
  ASSERT_FALSE(result.error.has_value()) << *result.error;
  std::string expected(68, '\0');
  // The phone has 16 characters, hence the length byte 0x10; the plus sign is no hex digit, so it
  // ends the escape.
  expected.replace(0, 17, "\x10+7 912 345-67-89");                  // phone
  expected.replace(21, 4, "\x03\xCA\xE8\xE0");                      // brand
  expected.replace(42, 9, "\x08\xCE\xF2\xEB\xE8\xF7\xED\xEE\xE5");  // condition
  // -1 is all ones in two's complement. There is no zero byte in the literal, so it needs no
  // length.
  expected.replace(64, 4, "\xFF\xFF\xFF\xFF");                      // budget -1
  EXPECT_EQ(result.output, expected);
}

// ---- CSV -> records -> CSV ----------------------------------------------------

struct CsvCase {
  const char* name;
  RecordKind kind;
  std::string csv;
};

std::ostream& operator<<(std::ostream& os, const CsvCase& c) {
  return os << c.name;
}

class CsvRoundTripTest : public ::testing::TestWithParam<CsvCase> {};

// The texts are already in the form the dump writes, with line feeds at the line ends and quotes
// only where needed. The same rows spelled in another way would convert too but come back changed.
TEST_P(CsvRoundTripTest, GivesTheSameCsvBack) {
  const CsvCase& c = GetParam();
  const Conversion records = RecordsFromCsv(c.kind, c.csv);
  ASSERT_FALSE(records.error.has_value()) << *records.error;
  const Conversion back = RecordsToCsv(c.kind, records.output);
  ASSERT_FALSE(back.error.has_value()) << *back.error;
  EXPECT_EQ(back.output, c.csv);
  // Nothing here is cut or holds a control character below 32, so the dump has nothing to say; the
  // byte 0x7F in CarsSymbols passes without a note.
  EXPECT_TRUE(back.notes.empty());
}

// The full slots hold 23 characters in both car texts, 20 in the phone and brand of a request and
// 21 in its condition: each slot less its length byte. The limit counts characters, not UTF-8
// bytes, so 23 Cyrillic letters fit although they take 46 bytes in the CSV.
INSTANTIATE_TEST_SUITE_P(
    Canonical, CsvRoundTripTest,
    ::testing::Values(
        CsvCase{"CarsHeaderOnly", RecordKind::Car, kCarHeader},
        CsvCase{"Cars", RecordKind::Car,
                kCarHeader + "Лада,2010,Хорошее,350000\nТойота,2018,Отличное,1900000\n"},
        CsvCase{"CarsIntegerLimits", RecordKind::Car,
                kCarHeader + "A,-2147483648,B,2147483647\nC,0,D,-1\n"},
        CsvCase{"CarsEmptyTexts", RecordKind::Car, kCarHeader + ",0,,0\nлада,1,,2\n"},
        CsvCase{"CarsFullSlots", RecordKind::Car,
                kCarHeader + "ABCDEFGHIJKLMNOPQRSTUVW,1,АБВГДЕЖЗИЙКЛМНОПРСТУФХЦ,2\n"},
        CsvCase{"CarsQuoting", RecordKind::Car,
                kCarHeader + "\"Тойота, \"\"Королла\"\"\",2015,\"после, ДТП\",900000\n"
                             "\"a,b\",1, с пробелом ,2\n"},
        CsvCase{"CarsSymbols", RecordKind::Car, kCarHeader + "№ 5 «Волга»,1,€ ёЁ\x7F,2\n"},
        CsvCase{"RequestsHeaderOnly", RecordKind::Request, kRequestHeader},
        CsvCase{"Requests", RecordKind::Request,
                kRequestHeader + "+7 912 345-67-89,Лада,Хорошее,350000\n,,,0\n"},
        CsvCase{"RequestsFullSlots", RecordKind::Request,
                kRequestHeader + "12345678901234567890,АБВГДЕЖЗИЙКЛМНОПРСТУ,"
                                 "абвгдежзийклмнопрстуф,-2147483648\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- records -> CSV -> records -------------------------------------------------

// Canonical records that between them hold every byte that has a character
// a text may hold (none below 32), so the whole code page goes up to UTF-8 and
// back down.
std::string EveryByteRecords(RecordKind kind) {
  std::string bytes;
  for (int b = 32; b < 256; ++b) {
    // 0x98 has no character in Windows-1251, and a text that holds it is an error in the dump.
    if (b != 0x98) bytes += static_cast<char>(b);
  }
  // The chunk fills the smallest text slot of the kind: 24 - 1 for a car, 21 - 1 for a request,
  // whose condition slot then has one byte to spare. The 223 bytes make 10 car records, the last
  // with 16 bytes of text, or 12 request records, the last with 3.
  const std::size_t chunk = kind == RecordKind::Car ? 23 : 20;
  std::string records;
  // Starts at the bit pattern of the lowest signed number, so ~n in the first car record is the
  // highest, 2147483647. The type is unsigned, so the additions may wrap.
  std::uint32_t n = 0x80000000u;
  for (std::size_t at = 0; at < bytes.size(); at += chunk, n += 0x01234567u) {
    const std::string text = bytes.substr(at, chunk);
    // The reversed text puts the same bytes into another field and at other positions.
    const std::string other(text.rbegin(), text.rend());
    if (kind == RecordKind::Car) {
      records += Slot(24, text) + Le32(n) + Slot(24, other) + Le32(~n);
    } else {
      records += Slot(21, text) + Slot(21, other) + Slot(22, text) + Le32(n);
    }
  }
  return records;
}

class RecordsRoundTripTest : public ::testing::TestWithParam<RecordKind> {};

// The records must be zero behind each text: the CSV does not carry those bytes, so anything else
// there would be lost on the way back.
TEST_P(RecordsRoundTripTest, GivesTheSameBytesBack) {
  const std::string records = EveryByteRecords(GetParam());
  const Conversion csv = RecordsToCsv(GetParam(), records);
  ASSERT_FALSE(csv.error.has_value()) << *csv.error;
  const Conversion back = RecordsFromCsv(GetParam(), csv.output);
  ASSERT_FALSE(back.error.has_value()) << *back.error;
  EXPECT_EQ(back.output, records);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RecordsRoundTripTest,
                         ::testing::Values(RecordKind::Car, RecordKind::Request),
                         [](const auto& info) {
                           return info.param == RecordKind::Car ? "Cars" : "Requests";
                         });

// ---- dumping files that are not canonical --------------------------------------

struct DumpCase {
  const char* name;
  RecordKind kind;
  std::string records;
  // Holds the header line too, even when there is no whole record.
  std::string csv;    // expected when error is empty
  std::string note;   // a text the notes must hold; empty: no notes
  std::string error;  // the start of the expected error
};

std::ostream& operator<<(std::ostream& os, const DumpCase& c) {
  return os << c.name;
}

class DumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpTest, ReadsAsTheProgramDoes) {
  const DumpCase& c = GetParam();
  const Conversion result = RecordsToCsv(c.kind, c.records);
  if (!c.error.empty()) {
    ASSERT_TRUE(result.error.has_value());
    // rfind from position 0 can match only there, so this asks whether the error starts with the
    // expected text.
    EXPECT_EQ(result.error->rfind(c.error, 0), 0u) << *result.error;
    // In UnassignedByteInText the first record is good and only the second fails, yet no part of
    // the first is handed out.
    EXPECT_TRUE(result.output.empty());
    return;
  }
  ASSERT_FALSE(result.error.has_value()) << *result.error;
  EXPECT_EQ(result.output, c.csv);
  if (c.note.empty()) {
    EXPECT_TRUE(result.notes.empty());
  } else {
    // One note is expected even where a text gives two reasons: the phone in LineBreakInPhone
    // holds CR and LF, and the note names the first, 0x0D.
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find(c.note), std::string::npos) << result.notes[0];
  }
}

// Year 1 and price 2 differ, so the expected CSV would show numbers that were swapped.
std::string CarRecord(const std::string& brand, const std::string& condition) {
  return Slot(24, brand) + Le32(1) + Slot(24, condition) + Le32(2);
}

// A brand slot whose length byte says 30: the text stops at the slot's end.
std::string OverlongBrand() {
  // The 23 letters fill the slot, so only the length byte is out of range. Followed as it stands,
  // 30 would take in bytes 24 to 30, which are the year and the start of the condition.
  std::string record = CarRecord("ABCDEFGHIJKLMNOPQRSTUVW", "c");
  record[0] = 30;
  return record;
}

// Text bytes after the length are not part of the text, whatever they hold.
std::string JunkAfterText() {
  std::string record = CarRecord("ab", "c");
  // Byte 3 is the first behind the two letters. 0x98 inside a text is an error, so this record
  // converts only if the reader stops at the length.
  record[3] = '\x98';
  record[4] = 'z';
  return record;
}

// TrailingPartIgnored is one record of 56 bytes and 44 more; RequestTrailingPart is 67 bytes, one
// short of a record, and leaves the header alone. The texts with a NUL are built with their
// length, 9 bytes for the CSV line, because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, DumpTest,
    ::testing::Values(DumpCase{"Empty", RecordKind::Car, "", kCarHeader, "", ""},
                      DumpCase{"LengthAboveCapacityIsCut", RecordKind::Car, OverlongBrand(),
                               kCarHeader + "ABCDEFGHIJKLMNOPQRSTUVW,1,c,2\n",
                               "record 1, field brand: length "
                               "byte 30",
                               ""},
                      DumpCase{"JunkAfterTextIgnored", RecordKind::Car, JunkAfterText(),
                               kCarHeader + "ab,1,c,2\n", "", ""},
                      DumpCase{"TrailingPartIgnored", RecordKind::Car,
                               CarRecord("a", "b") + std::string(44, 'x'), kCarHeader + "a,1,b,2\n",
                               "the last 44 bytes", ""},
                      DumpCase{"RequestTrailingPart", RecordKind::Request, std::string(67, '\0'),
                               kRequestHeader, "the last 67 bytes", ""},
                      DumpCase{"UnassignedByteInText", RecordKind::Car,
                               CarRecord("a", "b") + CarRecord("a", "b\x98"), "", "",
                               "record 2, field condition: byte 0x98 at character 2"},
                      DumpCase{"UnassignedByteInPhone", RecordKind::Request,
                               Slot(21, "\x98") + Slot(21, "") + Slot(22, "") + Le32(0), "", "",
                               "record 1, field phone: byte 0x98"},
                      // Dumped as they are, but such a CSV line does not convert back.
                      DumpCase{"TabInText", RecordKind::Car, CarRecord("a\tb", "c"),
                               kCarHeader + "a\tb,1,c,2\n",
                               "record 1, field brand: holds the control character 0x09 "
                               "(character 2)",
                               ""},
                      DumpCase{"NulInText", RecordKind::Car, CarRecord("a", std::string("b\0", 2)),
                               kCarHeader + std::string("a,1,b\0,2\n", 9),
                               "record 1, field condition: holds the control character 0x00", ""},
                      DumpCase{"LineBreakInPhone", RecordKind::Request,
                               Slot(21, "1\r\n2") + Slot(21, "") + Slot(22, "") + Le32(0),
                               kRequestHeader + "\"1\r\n2\",,,0\n",
                               "record 1, field phone: holds the control character 0x0D", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- streaming --------------------------------------------------------------------

// A stream buffer over bytes that breaks (as a disk error does) once `good`
// bytes have been read or written.
class BreakingBuf : public std::streambuf {
 public:
  // With SIZE_MAX for good the buffer does not break and only the end of the bytes stops it.
  BreakingBuf(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
  std::string Written() const { return written_; }

 protected:
  int_type underflow() override {
    // The end comes before the break, so a buffer with good at or above its size ends in the
    // ordinary way.
    if (at_ >= bytes_.size()) return traits_type::eof();
    // The read functions of std::istream catch the exception and set badbit, while a plain end
    // sets eofbit. That bit is what tells a broken input from a finished one.
    if (at_ >= good_) throw std::ios_base::failure("read error");
    current_ = bytes_[at_];
    // The read area is this one character, so underflow is asked again for each byte and the break
    // comes at exactly good_ bytes. The area points into current_, which therefore has to be a
    // member.
    setg(&current_, &current_, &current_ + 1);
    ++at_;
    return traits_type::to_int_type(current_);
  }
  int_type overflow(int_type c) override {
    // An eof argument asks for a flush and carries no character; not_eof answers that it went
    // well.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // No write area is set, so each character comes through here and the limit is exact. Returning
    // eof makes the stream set badbit.
    if (written_.size() >= good_) return traits_type::eof();
    written_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::string bytes_;
  std::size_t good_;
  std::size_t at_ = 0;
  char current_ = 0;
  std::string written_;
};

struct BreakCase {
  const char* name;
  RecordKind kind;
  // True turns CSV into records, false records into CSV.
  bool fromCsv;
  std::string input;
  std::size_t goodIn;   // bytes read before the input breaks
  std::size_t goodOut;  // bytes written before the output breaks
  StreamStatus status;
};

std::ostream& operator<<(std::ostream& os, const BreakCase& c) {
  return os << c.name;
}

// The rows are about 31 bytes each, so 5000 of them make some 154000 bytes and a break after 70000
// falls in the middle of the rows.
std::string ManyCarsCsv(int count) {
  std::string csv = kCarHeader;
  for (int i = 0; i < count; ++i) csv += "Лада," + std::to_string(i) + ",Хорошее,1\n";
  return csv;
}

class BrokenStreamTest : public ::testing::TestWithParam<BreakCase> {};

// A stream that fails is reported as such, never taken for the end of the
// input or for a finished output.
TEST_P(BrokenStreamTest, IsReported) {
  const BreakCase& c = GetParam();
  BreakingBuf inBuf(c.input, c.goodIn);
  BreakingBuf outBuf("", c.goodOut);
  std::istream in(&inBuf);
  std::ostream out(&outBuf);
  std::vector<std::string> notes;
  const auto note = [&](std::string text) { notes.push_back(std::move(text)); };
  // Both directions take the same arguments and give the same outcome type, so one test drives
  // them both.
  const StreamOutcome outcome =
      c.fromCsv ? RecordsFromCsv(c.kind, in, out, note) : RecordsToCsv(c.kind, in, out, note);
  EXPECT_EQ(outcome.status, c.status) << outcome.error;
}

// The records made of the letter a have the length byte 97, which is above the slot's capacity.
// That gives notes and no error, so the stream's own failure is what ends the run.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenStreamTest,
    ::testing::Values(BreakCase{"CsvReadFails", RecordKind::Car, true, ManyCarsCsv(5000), 70000,
                                SIZE_MAX, StreamStatus::ReadFailed},
                      BreakCase{"CsvReadFailsAtOnce", RecordKind::Request, true, kRequestHeader, 0,
                                SIZE_MAX, StreamStatus::ReadFailed},
                      BreakCase{"RecordsWriteFails", RecordKind::Car, true, ManyCarsCsv(5000),
                                SIZE_MAX, 1000, StreamStatus::WriteFailed},
                      BreakCase{"RecordsReadFails", RecordKind::Car, false,
                                std::string(56 * 5000, 'a'), 100000, SIZE_MAX,
                                StreamStatus::ReadFailed},
                      BreakCase{"CsvWriteFails", RecordKind::Car, false,
                                std::string(56 * 5000, 'a'), SIZE_MAX, 10,
                                StreamStatus::WriteFailed},
                      BreakCase{"Whole", RecordKind::Car, true, ManyCarsCsv(5000), SIZE_MAX,
                                SIZE_MAX, StreamStatus::Done}),
    [](const auto& info) { return std::string(info.param.name); });

// The streaming forms give what the whole-text forms give, notes included,
// on inputs much larger than the reader's pieces.
TEST(Streaming, MatchesTheWholeConversion) {
  std::string csv = kCarHeader;
  // Every seventh brand starts with a small letter and needs quotes and doubled quotes, and every
  // third line ends in CR LF, so those sequences fall on many different places in the pieces read.
  for (int i = 0; i < 20000; ++i) {
    csv += (i % 7 == 0 ? "\"лада, \"\"Нива\"\"\"," : "Лада,") + std::to_string(i) + ",Хорошее," +
           std::to_string(-i) + (i % 3 == 0 ? "\r\n" : "\n");
  }
  std::istringstream in(csv);
  std::ostringstream records;
  std::vector<std::string> notes;
  const auto note = [&](std::string text) { notes.push_back(std::move(text)); };
  const StreamOutcome outcome = RecordsFromCsv(RecordKind::Car, in, records, note);
  ASSERT_EQ(outcome.status, StreamStatus::Done) << outcome.error;
  EXPECT_EQ(records.str().size(), 20000u * 56);
  // The small brands are at i = 0, 7 and so on up to 19999, which is 7 * 2857: 2858 rows with one
  // note each.
  EXPECT_EQ(notes.size(), 20000u / 7 + 1);

  const Conversion whole = RecordsFromCsv(RecordKind::Car, csv);
  EXPECT_EQ(records.str(), whole.output);
  EXPECT_EQ(notes, whole.notes);

  // The four extra bytes are too few for a record. They must give a note and leave the CSV equal
  // to that of the whole records alone.
  std::istringstream recordsIn(records.str() + "tail");
  std::ostringstream back;
  // The callback keeps adding to the same vector, so the notes of the first conversion have to go
  // before the second is counted.
  notes.clear();
  ASSERT_EQ(RecordsToCsv(RecordKind::Car, recordsIn, back, note).status, StreamStatus::Done);
  EXPECT_EQ(back.str(), RecordsToCsv(RecordKind::Car, records.str()).output);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("the last 4 bytes"), std::string::npos);
}

// What the reader keeps of a line stays small whatever the line holds.
TEST(Streaming, HugeLinesAreFaultsNotMemory) {
  // The row has its four fields and then a million commas. The fault names field 5, the first one
  // too many, however many follow.
  const Conversion manyFields =
      RecordsFromCsv(RecordKind::Car, kCarHeader + "a,1,b,2" + std::string(1 << 20, ',') + "\n");
  ASSERT_TRUE(manyFields.error.has_value());
  EXPECT_EQ(*manyFields.error,
            "line 2, field 5: one field too many; each line holds the fields "
            "brand,year,condition,price (enclose a text that holds a comma in "
            "quotes)");
  // The field is in quotes, so the limit on its length is seen to hold there too; the message
  // gives the field by its name in the header.
  const Conversion longField =
      RecordsFromCsv(RecordKind::Car, kCarHeader + "a,1,\"" + std::string(1 << 20, 'x') + "\",2\n");
  ASSERT_TRUE(longField.error.has_value());
  EXPECT_EQ(
      longField.error->rfind("line 2, field condition: the field is longer than 65536 bytes", 0),
      0u)
      << *longField.error;
}

// ---- what the loaders make of it -------------------------------------------------

class LoadedFile {
 public:
  // The loaders take a path, so the bytes go to a file named after the running test. An object of
  // this class has to be made inside a test, since current_test_info gives null outside one.
  explicit LoadedFile(const std::string& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("kolvaren-recordcsv-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // The unnamed stream is closed at the end of the statement, so the bytes are written out
    // before a loader opens the file.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  // The file goes with the object, which must therefore live until the load is done.
  ~LoadedFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(ToolOutput, LoadsIntoTheCarList) {
  const Conversion cars = RecordsFromCsv(
      RecordKind::Car, kCarHeader + "Лада,2010,хорошее,350000\nУАЗ,-1,,2147483647\n");
  ASSERT_FALSE(cars.error.has_value()) << *cars.error;
  LoadedFile file(cars.output);
  Kolvaren list(3);
  ASSERT_EQ(LoadCars(list, file.Path()), LoadResult::Loaded);
  // The count is that of the file, although the list was made with 3.
  ASSERT_EQ(list.GetCount(), 2);
  // The condition was written with a small first letter, 0xF5, and comes back with the capital
  // 0xD5: loading changes it. CarText puts a CR between the fields.
  EXPECT_EQ(list.CarText(0), "\xCB\xE0\xE4\xE0\r2010\r\xD5\xEE\xF0\xEE\xF8\xE5\xE5\r350000");
  // The empty condition leaves two CRs side by side.
  EXPECT_EQ(list.CarText(1), "\xD3\xC0\xC7\r-1\r\r2147483647");
}

TEST(ToolOutput, LoadsIntoTheRequestList) {
  const Conversion requests = RecordsFromCsv(
      RecordKind::Request, kRequestHeader + "+7 912 345-67-89,Киа,Отличное,900000\n");
  ASSERT_FALSE(requests.error.has_value()) << *requests.error;
  LoadedFile file(requests.output);
  Kolvaren2 list(0);
  ASSERT_EQ(LoadRequests(list, file.Path()), LoadResult::Loaded);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.RequestText(0),
            "+7 912 345-67-89\r\xCA\xE8\xE0\r\xCE\xF2\xEB\xE8\xF7\xED\xEE\xE5\r900000");
}

// ---- the capitalisation note ------------------------------------------------------

struct NoteCase {
  const char* name;
  std::string row;
  bool noted;
};

std::ostream& operator<<(std::ostream& os, const NoteCase& c) {
  return os << c.name;
}

class CapitalisationNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(CapitalisationNoteTest, NotesWhatLoadingWillChange) {
  const NoteCase& c = GetParam();
  const Conversion result = RecordsFromCsv(RecordKind::Car, kCarHeader + c.row);
  ASSERT_FALSE(result.error.has_value()) << *result.error;
  ASSERT_EQ(result.notes.size(), c.noted ? 1u : 0u);
  if (c.noted) {
    EXPECT_EQ(result.notes[0].rfind("line 2:", 0), 0u) << result.notes[0];
  }
}

// ConditionEmpty expects no note although its brand is small, so an empty condition keeps the note
// away from the whole row. A digit at the start has no capital form and gives none either.
INSTANTIATE_TEST_SUITE_P(Rows, CapitalisationNoteTest,
                         ::testing::Values(NoteCase{"BothCapitalised", "Лада,1,Хорошее,2\n", false},
                                           NoteCase{"SmallBrand", "лада,1,Хорошее,2\n", true},
                                           NoteCase{"SmallCondition", "Лада,1,хорошее,2\n", true},
                                           NoteCase{"ConditionEmpty", "лада,1,,2\n", false},
                                           NoteCase{"DigitFirst", "4x4,1,9/10,2\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
