/*
 * Checks how car and request files are loaded into the two list types: which records arrive, in
 * what order, and what the list holds when a load fails or is stopped. Tests on real files write
 * bytes into a temporary directory, call the loader and compare row texts, the fields of a row
 * being joined by \r. Failures after the open are produced by a scripted record file, which an
 * opener guard installs in place of the system one and which writes its call counts to a log
 * outside itself. Files resized during a load wrap the real record file the same way. The
 * installed opener is shared by the whole process, so a guard has to be gone before the next test
 * begins.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GetFail.h"
#include "StorageFixture.h"

namespace {

using Rowset = std::vector<std::string>;

Rowset CarRows(const Kolvaren& list) {
  return Rows(list, &Kolvaren::CarText);
}
Rowset RequestRows(const Kolvaren2& list) {
  return Rows(list, &Kolvaren2::RequestText);
}
// The selection has a count and text accessor of its own, so the shared Rows helper, which walks
// GetCount(), does not fit here.
Rowset SelectionRows(const Kolvaren& list) {
  Rowset rows;
  for (std::int32_t i = 0; i < list.GetSelectionCount(); ++i) rows.push_back(list.SelectionText(i));
  return rows;
}

// Installs a record-file opener for one test and puts the previous one back.
class OpenerGuard {
 public:
  // SetRecordFileOpener hands back the opener it replaces, so installing the new one and
  // remembering the old one is a single step.
  explicit OpenerGuard(RecordFileOpener opener)
      : previous_(SetRecordFileOpener(std::move(opener))) {}
  // Being a destructor, this also runs when an ASSERT returns early or an exception leaves the
  // test, so a faulty opener does not reach later tests.
  ~OpenerGuard() { SetRecordFileOpener(std::move(previous_)); }
  // A copy would put the previous opener back twice, the first time while the other guard is still
  // in use.
  OpenerGuard(const OpenerGuard&) = delete;
  OpenerGuard& operator=(const OpenerGuard&) = delete;

 private:
  RecordFileOpener previous_;
};

// ---- File contents ---------------------------------------------------------

Bytes NumberedCars(int count) {
  // Year and price both carry the number, so a lost, repeated or swapped record shows in its row:
  // record 2 is "car", 2002, "ok", 2.
  Bytes file;
  for (int i = 0; i < count; ++i) file += Car("car", 2000 + i, "ok", i);
  return file;
}

// The phone and the budget carry the number here, as a request has no year.
Bytes NumberedRequests(int count) {
  Bytes file;
  for (int i = 0; i < count; ++i) file += Request(std::to_string(i), "bmw", "ok", i);
  return file;
}

// The row NumberedCars' record i must give after loading. The loader capitalises both texts
// because neither is empty, so record 2 reads "Car\r2002\rOk\r2".
std::string NumberedCarRow(int i) {
  return "Car\r" + std::to_string(2000 + i) + "\rOk\r" + std::to_string(i);
}

// The phone comes back as stored, while brand and condition are capitalised: record 1 gives
// "1\rBmw\rOk\r1".
std::string NumberedRequestRow(int i) {
  return std::to_string(i) + "\rBmw\rOk\r" + std::to_string(i);
}

// Loads the file into a list of five blank records.
template <typename List, auto Load, auto Row>
std::pair<LoadResult, Rowset> LoadIntoBlankList(const std::string& fileName) {
  // The five records already in the list would show up as extra rows if a load added to the list
  // rather than replacing its content. The empty third argument is spelled out because Load is a
  // function pointer here, and default arguments do not come with a pointer.
  List list(5);
  const LoadResult result = Load(list, fileName, {});
  return {result, Rows(list, Row)};
}

// One of the two file formats with its loader.
struct Format {
  // One table entry stands for a whole format, so the parameterised tests below run on cars and
  // requests without knowing the list type.
  const char* fileName;
  // The sum of the field sizes: 24 + 4 + 24 + 4 = 56 for a car, 21 + 21 + 22 + 4 = 68 for a
  // request.
  std::size_t recordSize;
  Bytes (*numbered)(int count);  // records 0 .. count-1, each telling its number
  // Must describe the same record i as `numbered` writes; the two change together.
  std::string (*numberedRow)(int i);
  std::pair<LoadResult, Rowset> (*load)(const std::string& fileName);
};

// LoadIntoBlankList is instantiated per format, which turns loaders for different list types into
// one plain function pointer type.
const Format kCars{"Cars.txt", 56, NumberedCars, NumberedCarRow,
                   LoadIntoBlankList<Kolvaren, LoadCars, &Kolvaren::CarText>};
const Format kRequests{"Zapros.txt", 68, NumberedRequests, NumberedRequestRow,
                       LoadIntoBlankList<Kolvaren2, LoadRequests, &Kolvaren2::RequestText>};

// The format is held by pointer, so it has to outlive the case; the namespace-scope constants
// above do.
struct FileCase {
  const Format* format;
  const char* name;
  Bytes file;
  Rowset rows;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of a dump of the struct's bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

// The result becomes part of the test's name, so case names must be unique within a suite and made
// of letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<FileCase>& info) {
  return info.param.name;
}

using FileContents = NoFdLeakWithParam<FileCase>;

// The temporary directory is local to the body, so it is removed before TearDown counts the
// descriptors again.
TEST_P(FileContents, LoadGivesTheWholeRecordsInFileOrder) {
  const FileCase& c = GetParam();
  TempDir dir;
  const auto [result, rows] = c.format->load(dir.Write(c.format->fileName, c.file));
  EXPECT_EQ(result, LoadResult::Loaded);
  EXPECT_EQ(rows, c.rows);
}

// As a number this is 57 * 16843009 = 960051513, the value the rows below expect. A text that ran
// over its slot's end would pick up '9' characters from it.
const Bytes kNines = Int32Le(0x39393939);  // "9999": shows any byte taken from past a slot

// Brand and condition get a capital first letter when neither is empty; if one is empty, the other
// stays as it is. A 24-byte slot has room for 23 characters after its length byte, so lengths 24
// and 255 both give 23. Integers are signed and little-endian: 0xFFFFFFFF reads as -1. The
// Cyrillic texts have one byte per letter, and \xe2 becomes \xc2. A row with a NUL inside is built
// with its length, 13, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cars, FileContents,
    ::testing::Values(
        FileCase{&kCars, "Empty", "", {}},
        FileCase{&kCars, "ShortOfOneRecord", Car("bmw", 1, "new", 2).substr(0, 55), {}},
        FileCase{&kCars, "OneRecord", Car("bmw", 2001, "new", 300), {"Bmw\r2001\rNew\r300"}},
        FileCase{&kCars,
                 "RecordAndTrailingPart",
                 Car("bmw", 2001, "new", 300) + Car("audi", 1999, "old", 5).substr(0, 44),
                 {"Bmw\r2001\rNew\r300"}},
        FileCase{&kCars,
                 "TwoRecords",
                 Car("bmw", 2001, "new", 300) + Car("audi", 1999, "old", 5),
                 {"Bmw\r2001\rNew\r300", "Audi\r1999\rOld\r5"}},
        FileCase{
            &kCars, "EmptyBrandLeavesConditionAsItIs", Car("", 1, "good", 2), {"\r1\rgood\r2"}},
        FileCase{
            &kCars, "EmptyConditionLeavesBrandAsItIs", Car("audi", 1, "", 2), {"audi\r1\r\r2"}},
        FileCase{&kCars,
                 "CyrillicCapitalised",
                 Car("\xe2\xe0\xe7", 1, "\xed\xee\xe2\xe0\xff", 2),
                 {"\xc2\xe0\xe7\r1\r\xcd\xee\xe2\xe0\xff\r2"}},
        FileCase{&kCars,
                 "LengthFillsTheSlot",
                 CarBytes(Slot(24, "abcdefghijklmnopqrstuvw"), kNines,
                          Slot(24, "ABCDEFGHIJKLMNOPQRSTUVW"), kNines),
                 {"Abcdefghijklmnopqrstuvw\r960051513\rABCDEFGHIJKLMNOPQRSTUVW\r960051513"}},
        FileCase{&kCars,
                 "LengthOneBeyondTheSlotIsCutAtItsEnd",
                 CarBytes(Slot(24, 24, "abcdefghijklmnopqrstuvw"), kNines,
                          Slot(24, 24, "ABCDEFGHIJKLMNOPQRSTUVW"), kNines),
                 {"Abcdefghijklmnopqrstuvw\r960051513\rABCDEFGHIJKLMNOPQRSTUVW\r960051513"}},
        FileCase{&kCars,
                 "Length255IsCutAtTheSlotEnd",
                 CarBytes(Slot(24, 255, "abcdefghijklmnopqrstuvw"), kNines,
                          Slot(24, 255, "ABCDEFGHIJKLMNOPQRSTUVW"), kNines),
                 {"Abcdefghijklmnopqrstuvw\r960051513\rABCDEFGHIJKLMNOPQRSTUVW\r960051513"}},
        FileCase{&kCars,
                 "BytesAfterTheTextIgnored",
                 CarBytes(Slot(24, 3, "bmwJUNK", 'X'), Int32Le(7), Slot(24, 0, "old", '\xff'),
                          Int32Le(8)),
                 {"bmw\r7\r\r8"}},
        FileCase{&kCars,
                 "ExtremeIntegers",
                 CarBytes(Slot(24, "a"), Int32Le(0xFFFFFFFF), Slot(24, "b"), Int32Le(0x80000000)),
                 {"A\r-1\rB\r-2147483648"}},
        FileCase{&kCars,
                 "ControlBytesKept",
                 Car(std::string_view("x\0y\r\nz", 6), 1, "\n\r", 2),
                 {std::string("X\0y\r\nz\r1\r\n\r\r2", 13)}}),
    CaseName);

// The slots differ from a car's: phone and brand hold up to 20 characters, the condition 21, so
// each is filled and overrun at its own limit. The phone takes no part in capitalising, neither
// being changed nor deciding about the others: "abc" stays while "bmw" becomes "Bmw". In the case
// with leftover bytes the length 2 cuts "12345" to "12", and the empty condition leaves the brand
// "b" small. The control-byte row counts 3 + 1 + 1 + 1 + 2 + 1 + 1 = 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Requests, FileContents,
    ::testing::Values(
        FileCase{&kRequests, "Empty", "", {}},
        FileCase{&kRequests, "ShortOfOneRecord", Request("1", "bmw", "new", 2).substr(0, 67), {}},
        FileCase{&kRequests,
                 "TwoRecordsAndTrailingPart",
                 Request("555", "bmw", "new", 300) + Request("777", "audi", "old", 5) +
                     Request("999", "lada", "any", 1).substr(0, 40),
                 {"555\rBmw\rNew\r300", "777\rAudi\rOld\r5"}},
        FileCase{&kRequests,
                 "PhoneNeverCapitalised",
                 Request("abc", "bmw", "new", 1),
                 {"abc\rBmw\rNew\r1"}},
        FileCase{&kRequests,
                 "EmptyConditionLeavesBrandAsItIs",
                 Request("1", "bmw", "", 1),
                 {"1\rbmw\r\r1"}},
        FileCase{&kRequests,
                 "LengthsFillTheSlots",
                 RequestBytes(Slot(21, "01234567890123456789"), Slot(21, "abcdefghijklmnopqrst"),
                              Slot(22, "abcdefghijklmnopqrstu"), kNines),
                 {"01234567890123456789\rAbcdefghijklmnopqrst\rAbcdefghijklmnopqrstu\r960051513"}},
        FileCase{
            &kRequests,
            "LengthsOneBeyondTheSlotsAreCut",
            RequestBytes(Slot(21, 21, "01234567890123456789"), Slot(21, 21, "abcdefghijklmnopqrst"),
                         Slot(22, 22, "abcdefghijklmnopqrstu"), kNines),
            {"01234567890123456789\rAbcdefghijklmnopqrst\rAbcdefghijklmnopqrstu\r960051513"}},
        FileCase{&kRequests,
                 "Lengths255AreCut",
                 RequestBytes(Slot(21, 255, "01234567890123456789"),
                              Slot(21, 255, "abcdefghijklmnopqrst"),
                              Slot(22, 255, "abcdefghijklmnopqrstu"), kNines),
                 {"01234567890123456789\rAbcdefghijklmnopqrst\rAbcdefghijklmnopqrstu\r960051513"}},
        FileCase{&kRequests,
                 "BytesAfterTheTextIgnored",
                 RequestBytes(Slot(21, 2, "12345", '7'), Slot(21, 1, "bmw", 'X'),
                              Slot(22, 0, "", 'Y'), Int32Le(3)),
                 {"12\rb\r\r3"}},
        FileCase{&kRequests,
                 "ExtremeIntegers",
                 Request("1", "a", "b", -1) + Request("2", "a", "b", INT32_MIN),
                 {"1\rA\rB\r-1", "2\rA\rB\r-2147483648"}},
        FileCase{&kRequests,
                 "ControlBytesKept",
                 Request(std::string_view("\0\r\n", 3), "\n", std::string_view("x\0", 2), 1),
                 {std::string("\0\r\n\r\n\rX\0\r1", 10)}}),
    CaseName);

// ---- Every file size: whole records only -----------------------------------

struct SizeCase {
  // Kept as a pointer into the format constants, which makes the hundreds of size cases cheap to
  // copy.
  const Format* format;
  std::size_t size;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.format->fileName << ' ' << c.size;
}

using FileSizes = NoFdLeakWithParam<SizeCase>;

// Cuts a file of three records at the given size and expects size / recordSize rows. For cars, 55
// bytes give none, 56 give one, 111 still one and 112 two.
TEST_P(FileSizes, TrailingPartIsIgnored) {
  const Format& format = *GetParam().format;
  const std::size_t size = GetParam().size;
  TempDir dir;
  // The largest sizes, 113 and 137, are below three whole records (168 and 204 bytes), so substr
  // really cuts in every case.
  const auto [result, rows] =
      format.load(dir.Write(format.fileName, format.numbered(3).substr(0, size)));
  EXPECT_EQ(result, LoadResult::Loaded);
  ASSERT_EQ(rows.size(), size / format.recordSize);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], format.numberedRow(static_cast<int>(i)));
  }
}

// Every size from empty to two records and a bit.
std::vector<SizeCase> SizesUpTo(const Format& format, std::size_t last) {
  // The cases keep the address of `format`, so a temporary must not be passed. Both ends are
  // included: last = 113 makes 114 cases.
  std::vector<SizeCase> cases;
  for (std::size_t size = 0; size <= last; ++size) cases.push_back({&format, size});
  return cases;
}

// Going one byte past the second record tests both sides of each record boundary: 55, 56, 57 and
// 111, 112, 113.
INSTANTIATE_TEST_SUITE_P(Cars, FileSizes, ::testing::ValuesIn(SizesUpTo(kCars, 2 * 56 + 1)));
INSTANTIATE_TEST_SUITE_P(Requests, FileSizes,
                         ::testing::ValuesIn(SizesUpTo(kRequests, 2 * 68 + 1)));

// ---- Replacing the list's content ------------------------------------------

using Replacing = NoFdLeak;

// Five records before and three in the file must leave three; eight would mean that the load
// appended.
TEST_F(Replacing, BlankRecordsAreReplacedByTheFile) {
  TempDir dir;
  Kolvaren cars(5);
  ASSERT_EQ(LoadCars(cars, dir.Write("Cars.txt", NumberedCars(3))), LoadResult::Loaded);
  EXPECT_EQ(cars.GetCount(), 3);
  Kolvaren2 requests(5);
  ASSERT_EQ(LoadRequests(requests, dir.Write("Zapros.txt", NumberedRequests(3))),
            LoadResult::Loaded);
  EXPECT_EQ(requests.GetCount(), 3);
}

TEST_F(Replacing, LoadingTwiceGivesTheRecordsOnce) {
  TempDir dir;
  const std::string carFile = dir.Write("Cars.txt", NumberedCars(3));
  const std::string requestFile = dir.Write("Zapros.txt", NumberedRequests(3));
  Kolvaren cars(0);
  Kolvaren2 requests(0);
  ASSERT_EQ(LoadCars(cars, carFile), LoadResult::Loaded);
  ASSERT_EQ(LoadRequests(requests, requestFile), LoadResult::Loaded);
  // Taken after the first load, so the second one is compared with real loaded rows and not merely
  // by count.
  const Rowset carsOnce = CarRows(cars);
  const Rowset requestsOnce = RequestRows(requests);
  ASSERT_EQ(LoadCars(cars, carFile), LoadResult::Loaded);
  ASSERT_EQ(LoadRequests(requests, requestFile), LoadResult::Loaded);
  EXPECT_EQ(CarRows(cars), carsOnce);
  EXPECT_EQ(RequestRows(requests), requestsOnce);
  EXPECT_EQ(cars.GetCount(), 3);
}

// ---- Files that cannot be opened -------------------------------------------

// `chars` characters in all, the directory's own name included; `letter` is
// one character (one byte, or a two-byte UTF-8 sequence). Components stay at
// 100 characters or fewer, below the system's 255-byte limit.
std::string NameOfLength(const TempDir& dir, std::size_t chars, std::string_view letter) {
  // The 1 is for the slash between the directory and the relative name. size() counts bytes, so
  // the total is right in characters as long as the directory's path is ASCII.
  const std::size_t prefix = dir.Path().size() + 1;
  if (chars <= prefix) throw std::logic_error("temporary directory name too long");
  std::size_t left = chars - prefix;
  std::string relative;
  // Each round uses up 100 characters, 99 letters and a slash. With a prefix of 31 and 260
  // characters wanted, 229 are left, then 129, then 29, which the last loop fills. Because the
  // loop ends at 100 or fewer and starts above 100, at least one letter remains for the file's own
  // name. Even in two-byte letters the last component is at most 200 bytes.
  while (left > 100) {
    for (int i = 0; i < 99; ++i) relative += letter;
    relative += '/';
    left -= 100;
  }
  for (std::size_t i = 0; i < left; ++i) relative += letter;
  return relative;
}

// Sets exactly these bits; adding them would leave the write permission the file was created with.
void SetPermissions(const std::string& name, std::filesystem::perms perms) {
  std::filesystem::permissions(name, perms, std::filesystem::perm_options::replace);
}

using std::filesystem::perms;

// Preparing is a function because the name depends on a directory that exists only once the test
// runs.
struct CannotOpenCase {
  const char* name;
  // Makes what the case needs in the directory and returns the name to load.
  std::function<std::string(const TempDir&)> prepare;
};
void PrintTo(const CannotOpenCase& c, std::ostream* os) {
  *os << c.name;
}

using CannotOpen = NoFdLeakWithParam<CannotOpenCase>;

// One name is tried with both loaders, and the rows are compared as text, so a list cleared or
// partly overwritten before the open was refused would be noticed.
TEST_P(CannotOpen, ListIsLeftUntouched) {
  TempDir dir;
  const std::string name = GetParam().prepare(dir);
  Kolvaren cars(2);
  cars.AddCar("keep", 1, "me", 2);
  Kolvaren2 requests(2);
  requests.AddRequest("123", "keep", "me", 3);
  const Rowset carsBefore = CarRows(cars);
  const Rowset requestsBefore = RequestRows(requests);

  EXPECT_EQ(LoadCars(cars, name), LoadResult::CannotOpen);
  EXPECT_EQ(LoadRequests(requests, name), LoadResult::CannotOpen);
  EXPECT_EQ(CarRows(cars), carsBefore);
  EXPECT_EQ(RequestRows(requests), requestsBefore);
}

// Every valid file here holds whole records of both formats (56 × 68 bytes),
// so only the open can be what fails.
const Bytes kValidBoth = NumberedCars(68);

// The boundary for names lies between 259 and 260 and counts characters, not bytes. The over-long
// names belong to files that exist with valid content, so a refusal cannot come from a missing
// file. The permission cases show that an open needs both reading and writing: taking away either
// one gives CannotOpen.
INSTANTIATE_TEST_SUITE_P(
    GetFail, CannotOpen,
    ::testing::Values(
        CannotOpenCase{"MissingFile", [](const TempDir& d) { return d / "Cars.txt"; }},
        CannotOpenCase{"MissingDirectory", [](const TempDir& d) { return d / "none/Cars.txt"; }},
        CannotOpenCase{"Directory",
                       [](const TempDir& d) {
                         // The path exists but names a directory, so a mere check for existence
                         // would let it through.
                         std::filesystem::create_directory(d / "Cars.txt");
                         return d / "Cars.txt";
                       }},
        CannotOpenCase{"EmptyName", [](const TempDir&) { return std::string(); }},
        CannotOpenCase{"NameWithNulBeforeAnExistingFilesEnd",
                       [](const TempDir& d) {
                         // As a C string this name would end at the NUL and open the valid
                         // Cars.txt just written. The whole name has to be looked at for the load
                         // to be refused.
                         return d.Write("Cars.txt", kValidBoth) + std::string(1, '\0') + "x";
                       }},
        CannotOpenCase{
            "NameOf260CharactersOfAnExistingFile",
            [](const TempDir& d) { return d.Write(NameOfLength(d, 260, "a"), kValidBoth); }},
        CannotOpenCase{
            "NameOf260TwoByteCharactersOfAnExistingFile",
            [](const TempDir& d) { return d.Write(NameOfLength(d, 260, "\xd0\xb4"), kValidBoth); }},
        CannotOpenCase{"NameOf259CharactersOfAMissingFile",
                       [](const TempDir& d) { return d / NameOfLength(d, 259, "a"); }},
        CannotOpenCase{"ReadOnlyFile",
                       [](const TempDir& d) {
                         const std::string name = d.Write("Cars.txt", kValidBoth);
                         // The bits are changed after the content is written, since the write
                         // itself needs the owner's permission.
                         SetPermissions(name,
                                        perms::owner_read | perms::group_read | perms::others_read);
                         return name;
                       }},
        CannotOpenCase{"NoPermissionAtAll",
                       [](const TempDir& d) {
                         const std::string name = d.Write("Cars.txt", kValidBoth);
                         SetPermissions(name, perms::none);
                         return name;
                       }},
        CannotOpenCase{"WriteOnlyFile",
                       [](const TempDir& d) {
                         const std::string name = d.Write("Cars.txt", kValidBoth);
                         SetPermissions(name, perms::owner_write);
                         return name;
                       }}),
    [](const ::testing::TestParamInfo<CannotOpenCase>& info) { return info.param.name; });

// The accepted side of the name limit, against the 260-character cases above.
struct NameLengthCase {
  const char* name;
  std::size_t chars;
  const char* letter;
};
void PrintTo(const NameLengthCase& c, std::ostream* os) {
  *os << c.name;
}

using NameLength = NoFdLeakWithParam<NameLengthCase>;

TEST_P(NameLength, NamesUpTo259CharactersLoad) {
  TempDir dir;
  // NameOfLength returns the part below the directory and Write the full name, which has the
  // wanted length. With a 30-byte directory path, 259 two-byte characters come to 31 + 2 * 226 + 2
  // = 485 bytes, so a limit applied to bytes would refuse this name.
  const std::string name =
      dir.Write(NameOfLength(dir, GetParam().chars, GetParam().letter), NumberedCars(2));
  Kolvaren list(0);
  EXPECT_EQ(LoadCars(list, name), LoadResult::Loaded);
  EXPECT_EQ(list.GetCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(GetFail, NameLength,
                         ::testing::Values(NameLengthCase{"Ascii", 259, "a"},
                                           NameLengthCase{"TwoByteCharacters", 259, "\xd0\xb4"},
                                           NameLengthCase{"Short", 100, "a"}),
                         [](const ::testing::TestParamInfo<NameLengthCase>& info) {
                           return info.param.name;
                         });

// A file of root's without write permission for others, loaded by another
// user: the operating system refuses the open. Needs root to set up.
using OtherUser = NoFdLeak;

// Changes the effective user for the length of one load and expects the same outcome as for the
// other refused opens.
TEST_F(OtherUser, CannotOpenRootsFileWithoutWritePermissionForOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to load as another user";
  TempDir dir;
  // mkdtemp creates the directory for its owner alone. Without these bits the other user could not
  // even reach the file, and the test would pass because of the directory rather than the file.
  std::filesystem::permissions(dir.Path(),
                               perms::owner_all | perms::others_read | perms::others_exec);
  // Left with the permissions it is created with; under a usual umask such as 022 these give
  // others no write access.
  const std::string name = dir.Write("Cars.txt", NumberedCars(2));
  Kolvaren list(3);
  // Root again on every way out, so the tests after this one run as before.
  struct AsNobody {
    // Only the effective user id changes. The real one stays root, which is what allows the way
    // back in the destructor.
    AsNobody() { ok = ::seteuid(65534) == 0; }
    ~AsNobody() {
      // If the switch did not succeed there is nothing to undo. If the way back fails, going on
      // would run the remaining tests as the wrong user, so the process ends here.
      if (ok && ::seteuid(0) != 0) std::abort();
    }
    bool ok = false;
  };
  // Starts as the opposite of what is expected, so a load that never assigned it could not pass.
  LoadResult result = LoadResult::Loaded;
  {
    // The inner block ends right after the load, so the expectations and the directory's removal
    // run as root again. A failing ASSERT leaves through the same destructor.
    const AsNobody nobody;
    ASSERT_TRUE(nobody.ok);
    result = LoadCars(list, name);
  }
  EXPECT_EQ(result, LoadResult::CannotOpen);
  EXPECT_EQ(list.GetCount(), 3);
}

// ---- Failures after the open, on demand ------------------------------------

enum class Call { EndTest, Read, Close };

// Negative, and so distinct from the positive codes the cases pass to InOutError.
constexpr int kOutOfMemory = -1;  // a fault code that raises std::bad_alloc

// Calls are counted separately for each kind: {Read, 2} is the second read, however many end tests
// came before it.
struct Fault {
  Call call;
  int nth;   // 1-based count of that call
  int code;  // the InOutError code, or kOutOfMemory
};

// Kept outside the record file so that the test can still read it after the load is over. The
// opener fills in the first two fields, the file itself the counters.
struct CallLog {
  std::string fileName;
  std::size_t recordSize = 0;
  int endTests = 0;
  int reads = 0;
  int closes = 0;
};

// Serves the given records and fails as planned.
class FaultyRecordFile final : public RecordFile {
 public:
  // The log is held by reference and must outlive the file; records and faults are owned copies.
  FaultyRecordFile(std::vector<Bytes> records, std::vector<Fault> faults, CallLog& log,
                   std::uint64_t recordCountHint)
      : records_(std::move(records)),
        faults_(std::move(faults)),
        log_(log),
        recordCountHint_(recordCountHint) {}

  bool WholeRecordLeft() override {
    // The counter goes up before the fault is thrown, so a failed call counts too. A file of n
    // records gets n + 1 end tests in a complete load, the last of which answers false.
    MaybeFail(Call::EndTest, ++log_.endTests);
    return next_ < records_.size();
  }
  void Read(std::span<std::byte> record) override {
    // Fails before next_ moves, so a failed read uses up no record and leaves the buffer as it
    // was.
    MaybeFail(Call::Read, ++log_.reads);
    // at() throws if the loader reads past the last record, for instance without asking
    // WholeRecordLeft first.
    const Bytes& bytes = records_.at(next_++);
    // Protects the copy below: with a smaller buffer memcpy would write past its end. ASSERT
    // returns from Read alone, so the load itself goes on after the failure is noted.
    ASSERT_EQ(record.size(), bytes.size());
    std::memcpy(record.data(), bytes.data(), bytes.size());
  }
  // Attempts are counted, not successes, so a close that fails and is then tried again would show
  // as 2.
  void Close() override { MaybeFail(Call::Close, ++log_.closes); }
  // Independent of how many records are really there, which lets tests give a count that is too
  // low, too high or zero.
  std::uint64_t RecordCountHint() const override { return recordCountHint_; }

 private:
  // The first entry matching both the kind and the count decides; with no match the call goes
  // through.
  void MaybeFail(Call call, int nth) const {
    for (const Fault& fault : faults_) {
      if (fault.call != call || fault.nth != nth) continue;
      if (fault.code == kOutOfMemory) throw std::bad_alloc();
      throw InOutError(fault.code);
    }
  }

  std::vector<Bytes> records_;
  std::vector<Fault> faults_;
  CallLog& log_;
  std::uint64_t recordCountHint_;
  std::size_t next_ = 0;
};

RecordFileOpener FaultyOpener(std::vector<Bytes> records, std::vector<Fault> faults, CallLog& log,
                              std::uint64_t recordCountHint = 0) {
  // Records and faults are captured by value and copied for each open, so every file starts again
  // at the first record. The log is captured by reference: it must outlive the opener, and its
  // counters add up over several loads.
  return [records, faults, &log, recordCountHint](const std::string& fileName,
                                                  std::size_t recordSize) {
    log.fileName = fileName;
    log.recordSize = recordSize;
    return std::make_unique<FaultyRecordFile>(records, faults, log, recordCountHint);
  };
}

struct FaultCase {
  const char* name;
  std::vector<Fault> faults;
  int code;  // of the error that leaves the loader; kOutOfMemory for std::bad_alloc
  // Number of records the list must hold afterwards; those it held before the load do not come
  // back.
  std::int32_t kept;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

using FailureAfterOpen = ::testing::TestWithParam<FaultCase>;

// Runs one loader against three records served by a faulty file and checks
// what leaves the loader, what the list kept and that the file was closed once.
template <typename List, typename LoadFn>
void ExpectFailure(const FaultCase& c, std::vector<Bytes> records, List& list, LoadFn load) {
  // Declared before the guard and so destroyed after it: the opener that refers to the log is
  // uninstalled while the log still exists.
  CallLog log;
  OpenerGuard guard(FaultyOpener(std::move(records), c.faults, log));
  try {
    load(list, "Cars.txt", {});
    // Reached when no exception came. The failure is not fatal, so the count and the close are
    // still checked.
    ADD_FAILURE() << "the load returned";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.Code(), c.code);
    // Compares with the text of a fresh error of that code, so the message must belong to the code
    // as well.
    EXPECT_EQ(std::string(e.what()), InOutError(c.code).what());
  } catch (const std::bad_alloc&) {
    // Also catches the wrong kind of error: an out-of-memory exception where an InOutError was due
    // fails here, since the expected code is then not -1.
    EXPECT_EQ(c.code, kOutOfMemory);
  }
  EXPECT_EQ(list.GetCount(), c.kept);
  EXPECT_EQ(log.closes, 1);
}

// The price numbers the car records, so the loop shows that those kept are the first ones, in
// order, and not just the right amount.
TEST_P(FailureAfterOpen, ListKeepsTheRecordsBeforeAndTheFileIsClosedOnce) {
  Kolvaren cars(5);
  ExpectFailure(GetParam(), {Car("a", 1, "b", 0), Car("a", 1, "b", 1), Car("a", 1, "b", 2)}, cars,
                LoadCars);
  for (std::int32_t i = 0; i < cars.GetCount(); ++i) {
    EXPECT_EQ(cars.CarText(i), "A\r1\rB\r" + std::to_string(i));
  }
  Kolvaren2 requests(5);
  ExpectFailure(GetParam(),
                {Request("0", "a", "b", 0), Request("1", "a", "b", 1), Request("2", "a", "b", 2)},
                requests, LoadRequests);
}

// End tests and reads alternate, so the third end test comes after two reads and leaves 2 records,
// while the fourth, which would have answered false, leaves all 3. If the close fails after an
// earlier error, the earlier one leaves the loader: read 2 fails with 100 and the close with 1009,
// and 100 is expected with 1 record kept. A close that fails alone is reported with its own code,
// and the records stay.
INSTANTIATE_TEST_SUITE_P(
    GetFail, FailureAfterOpen,
    ::testing::Values(
        FaultCase{"FirstEndTest", {{Call::EndTest, 1, 1005}}, 1005, 0},
        FaultCase{"ThirdEndTest", {{Call::EndTest, 3, 2}}, 2, 2},
        FaultCase{"LastEndTest", {{Call::EndTest, 4, 1009}}, 1009, 3},
        FaultCase{"FirstReadShort", {{Call::Read, 1, 100}}, 100, 0},
        FaultCase{"ThirdRead", {{Call::Read, 3, 1005}}, 1005, 2},
        FaultCase{"Close", {{Call::Close, 1, 101}}, 101, 3},
        FaultCase{"CloseAfterAReadError", {{Call::Read, 2, 100}, {Call::Close, 1, 1009}}, 100, 1},
        FaultCase{"CloseAfterAnEndTestError", {{Call::EndTest, 2, 5}, {Call::Close, 1, 2}}, 5, 1},
        FaultCase{"OutOfMemory", {{Call::Read, 2, kOutOfMemory}}, kOutOfMemory, 1},
        FaultCase{"CloseAfterOutOfMemory",
                  {{Call::Read, 2, kOutOfMemory}, {Call::Close, 1, 1005}},
                  kOutOfMemory,
                  1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Files far larger than one batch of records: every record arrives in file
// order, and a failure keeps exactly the records read before it, wherever it
// falls in a batch.
struct BatchCase {
  const char* name;
  // Passed on as the file's record count hint; 0 and 100 are far below what the file really
  // delivers.
  std::uint64_t hint;
  std::vector<Fault> faults;
  std::int32_t kept;
};
void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

// The batch size as an int, so that it mixes with the int counts below without sign conversions.
constexpr int kBatch = static_cast<int>(kRecordsPerBatch);
// Two full batches and a partly filled third, so records cross a batch boundary twice and the last
// batch ends early.
constexpr std::int32_t kManyRecords = 2 * kBatch + 7'000;

class ManyRecords : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ManyRecords, ArriveInOrderUpToTheFailure) {
  const BatchCase& c = GetParam();
  std::vector<Bytes> records;
  // Year and price are i and -i, so a record that landed in another batch's place shows in its
  // row.
  for (std::int32_t i = 0; i < kManyRecords; ++i) records.push_back(Car("b", i, "c", -i));
  CallLog log;
  OpenerGuard guard(FaultyOpener(std::move(records), c.faults, log, c.hint));
  Kolvaren cars(3);
  if (c.faults.empty()) {
    EXPECT_EQ(LoadCars(cars, "Cars.txt"), LoadResult::Loaded);
  } else {
    EXPECT_THROW(LoadCars(cars, "Cars.txt"), InOutError);
  }
  // Fatal, because with a wrong count the row comparisons that follow would mean little.
  ASSERT_EQ(cars.GetCount(), c.kept);
  for (std::int32_t i = 0; i < cars.GetCount(); ++i) {
    ASSERT_EQ(cars.CarText(i), "B\r" + std::to_string(i) + "\rC\r" + std::to_string(-i)) << i;
  }
  EXPECT_EQ(log.closes, 1);
}

// With read kBatch + 1 failing, the first batch is complete and the second empty, so kBatch
// records stay. Read kBatch failing leaves kBatch - 1 from an unfinished batch. Read 2 * kBatch +
// 3,000 leaves 2 * kBatch + 2,999, two full batches and part of a third. The failing end test
// kBatch + 1 comes after kBatch successful reads.
INSTANTIATE_TEST_SUITE_P(
    GetFail, ManyRecords,
    ::testing::Values(
        BatchCase{"WholeFileWithItsCount", kManyRecords, {}, kManyRecords},
        BatchCase{"WholeFileWithoutACount", 0, {}, kManyRecords},
        BatchCase{"WholeFileCountTooLow", 100, {}, kManyRecords},
        BatchCase{
            "ReadFailsFirstInASecondBatch", kManyRecords, {{Call::Read, kBatch + 1, 1005}}, kBatch},
        BatchCase{
            "ReadFailsLastInTheFirstBatch", kManyRecords, {{Call::Read, kBatch, 100}}, kBatch - 1},
        BatchCase{"ReadFailsInsideALaterBatch",
                  kManyRecords,
                  {{Call::Read, 2 * kBatch + 3'000, 1005}},
                  2 * kBatch + 2'999},
        BatchCase{"EndTestFailsAfterAFullBatch",
                  kManyRecords,
                  {{Call::EndTest, kBatch + 1, 1005}},
                  kBatch},
        BatchCase{"ReadFailsWithoutACount", 0, {{Call::Read, 1'000, 1005}}, 999}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// The system file through the loader: batches read straight from the file,
// with and without progress reports between them, and their texts made on
// every core; brands recur within and across batches and first occur late.
struct SystemFileCase {
  const char* name;
  int records;
  // Has to stay below 56, or the part would be a whole record and the expected count wrong.
  int trailing;  // bytes of a record cut off at the end
  bool progress;
};
void PrintTo(const SystemFileCase& c, std::ostream* os) {
  *os << c.name;
}

using SystemFileLoad = NoFdLeakWithParam<SystemFileCase>;

TEST_P(SystemFileLoad, GivesEveryRecordInFileOrder) {
  const SystemFileCase& c = GetParam();
  const auto brand = [](int i) {
    // Every third record takes one of seven brands, 0 to 6, which therefore recur throughout. The
    // others reach at most 5,002 + i / 9,000, so 5,003 cannot occur before record 9,000 and later
    // batches still bring new texts. Record 9 gets 9 % 7 = 2, record 9,001 gets 3,998 + 1 = 3,999.
    return std::to_string(i % 3 == 0 ? i % 7 : i % 5'003 + i / 9'000);
  };
  Bytes file;
  // Odd records have an empty condition, which keeps their brand uncapitalised. The same brand
  // text is thus needed in both forms, "b2" and "B2", and mixing them up fails the row comparison.
  for (int i = 0; i < c.records; ++i) file += Car("b" + brand(i), i, i % 2 == 0 ? "c" : "", -i);
  // With trailing = 0 this adds nothing and the file ends on a whole record.
  file += Car("cut", 1, "off", 1).substr(0, static_cast<std::size_t>(c.trailing));
  TempDir dir;
  const std::string name = dir.Write("Cars.txt", file);
  Kolvaren cars(3);
  std::uint64_t told = 0;
  // The two calls differ in whether a callback is given, which is what decides if reports come
  // between the reads.
  const LoadResult result = c.progress ? LoadCars(cars, name,
                                                  [&told](std::uint64_t read, std::uint64_t) {
                                                    told = read;
                                                    return true;
                                                  })
                                       : LoadCars(cars, name);
  EXPECT_EQ(result, LoadResult::Loaded);
  ASSERT_EQ(cars.GetCount(), c.records);
  for (int i = 0; i < c.records; ++i) {
    ASSERT_EQ(cars.CarText(i), (i % 2 == 0 ? "B" : "b") + brand(i) + "\r" + std::to_string(i) +
                                   "\r" + (i % 2 == 0 ? "C" : "") + "\r" + std::to_string(-i))
        << i;
  }
  if (c.progress) {
    // Integer division rounds down to the last full step, so records after it are loaded without a
    // report of their own.
    EXPECT_EQ(told,
              static_cast<std::uint64_t>(c.records) / kRecordsPerProgress * kRecordsPerProgress);
  }
}

INSTANTIATE_TEST_SUITE_P(
    GetFail, SystemFileLoad,
    ::testing::Values(SystemFileCase{"LessThanABatch", 5'000, 0, false},
                      SystemFileCase{"SeveralBatches", 2 * kBatch + 7, 0, false},
                      SystemFileCase{"SeveralBatchesWithProgress", 2 * kBatch + 7, 0, true},
                      SystemFileCase{"ExactlyTwoBatchesAndAPart", 2 * kBatch, 30, true}),
    [](const ::testing::TestParamInfo<SystemFileCase>& info) { return info.param.name; });

// The spaces around the name must survive, as trimming would open another file. With no records to
// serve, both loads succeed at the first end test.
TEST(RecordFileSeam, GetsTheNameUnchangedAndTheRecordSize) {
  CallLog log;
  OpenerGuard guard(FaultyOpener({}, {}, log));
  Kolvaren cars(1);
  EXPECT_EQ(LoadCars(cars, " Cars.txt "), LoadResult::Loaded);
  EXPECT_EQ(log.fileName, " Cars.txt ");
  EXPECT_EQ(log.recordSize, 56u);
  Kolvaren2 requests(1);
  EXPECT_EQ(LoadRequests(requests, "dir/Zapros"), LoadResult::Loaded);
  EXPECT_EQ(log.fileName, "dir/Zapros");
  EXPECT_EQ(log.recordSize, 68u);
  // One log serves both loads, one close for each.
  EXPECT_EQ(log.closes, 2);
}

TEST(RecordFileSeam, FailedOpenLeavesTheListAlone) {
  // A null pointer is how an opener says that the open failed; the loader turns it into
  // CannotOpen.
  OpenerGuard guard([](const std::string&, std::size_t) { return std::unique_ptr<RecordFile>(); });
  Kolvaren cars(4);
  EXPECT_EQ(LoadCars(cars, "Cars.txt"), LoadResult::CannotOpen);
  EXPECT_EQ(cars.GetCount(), 4);
}

// The record count at the open only sizes the list: records come from the
// end tests and reads, however far the hint is off.
TEST(RecordFileSeam, RecordCountHintDoesNotDecideTheRecords) {
  // Against three real records the hints are absent, too low, exact and too high. The log and the
  // guard are made anew in every round.
  for (const std::uint64_t hint : {0, 1, 3, 100}) {
    CallLog log;
    OpenerGuard guard(FaultyOpener({Car("a", 1, "b", 0), Car("a", 1, "b", 1), Car("a", 1, "b", 2)},
                                   {}, log, hint));
    Kolvaren cars(5);
    EXPECT_EQ(LoadCars(cars, "Cars.txt"), LoadResult::Loaded) << hint;
    EXPECT_EQ(cars.GetCount(), 3) << hint;
  }
}

// A file too large for memory fails before any record, not after the
// machine has been filled; the file is still closed.
TEST(RecordFileSeam, FileTooLargeForMemoryFailsAtOnce) {
  CallLog log;
  // 2^40 records of 56 bytes would be a file of about 62 TB. The shift is done on a 64-bit value,
  // as shifting an int that far is undefined.
  OpenerGuard guard(FaultyOpener({Car("a", 1, "b", 0)}, {}, log, std::uint64_t{1} << 40));
  Kolvaren cars(5);
  EXPECT_THROW(LoadCars(cars, "Cars.txt"), std::bad_alloc);
  // Unlike after a failed open, the old records are gone: by the time the memory is asked for, the
  // list has been emptied.
  EXPECT_EQ(cars.GetCount(), 0);
  EXPECT_EQ(log.reads, 0);
  EXPECT_EQ(log.closes, 1);
}

// ---- A real file that changes size during the load -------------------------

// The system file, with the file on disk resized right after a chosen end
// test has promised a record: as another program might do meanwhile.
class ResizingRecordFile final : public RecordFile {
 public:
  // Takes over the real file and forwards to it. The name is needed as well, because the resize
  // goes through the file system and not through the open file.
  ResizingRecordFile(std::unique_ptr<RecordFile> inner, std::string fileName, int atEndTest,
                     std::uintmax_t newSize)
      : inner_(std::move(inner)),
        fileName_(std::move(fileName)),
        atEndTest_(atEndTest),
        newSize_(newSize) {}

  bool WholeRecordLeft() override {
    // The answer is taken before the resize, so the loader acts on a promise made for the old
    // size.
    const bool left = inner_->WholeRecordLeft();
    // Equality with a rising counter makes the resize happen once, at the chosen end test.
    if (++endTests_ == atEndTest_) std::filesystem::resize_file(fileName_, newSize_);
    return left;
  }
  // RecordCountHint is not forwarded, so the loader gets the base class's answer for it.
  void Read(std::span<std::byte> record) override { inner_->Read(record); }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<RecordFile> inner_;
  std::string fileName_;
  int atEndTest_;
  std::uintmax_t newSize_;
  int endTests_ = 0;
};

// The positions are functions of n because the read-ahead size is computed from the record size;
// fixed numbers would miss the refill boundary if it changed.
struct ResizeCase {
  const char* name;
  // In records read ahead at a time (n) of the car format.
  std::function<int(int n)> atEndTest;
  std::function<std::uintmax_t(int n)> newSize;
  int code;  // 0: the load completes
  std::function<int(int n)> kept;
};
void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name;
}

using ResizedDuringLoad = NoFdLeakWithParam<ResizeCase>;

TEST_P(ResizedDuringLoad, EndsWhereTheFileDoes) {
  const ResizeCase& c = GetParam();
  // 56 is the size of a car record, the format this test writes.
  const int n = static_cast<int>(RecordsPerRefill(56));
  TempDir dir;
  // Three refills long, so at end test n + 1 the first refill is used up and two more are still
  // due from the disk.
  const std::string name = dir.Write("Cars.txt", NumberedCars(3 * n));
  OpenerGuard guard([&](const std::string& fileName, std::size_t recordSize) {
    return std::make_unique<ResizingRecordFile>(OpenSystemRecordFile(fileName, recordSize),
                                                fileName, c.atEndTest(n), c.newSize(n));
  });
  Kolvaren list(0);
  // Stays 0 when no InOutError is caught, which is how the cases mark a completed load.
  int code = 0;
  try {
    EXPECT_EQ(LoadCars(list, name), LoadResult::Loaded);
  } catch (const InOutError& e) {
    code = e.Code();
  }
  EXPECT_EQ(code, c.code);
  ASSERT_EQ(list.GetCount(), c.kept(n));
  // The records kept are the file's first ones, in order.
  for (std::int32_t i = 0; i < std::min(list.GetCount(), 3 * n); ++i) {
    // Compares at most the 3 * n records written by the test. When the file grew to 4 * n, the
    // remaining n come from the zero bytes that resize_file adds.
    ASSERT_EQ(list.CarText(i), NumberedCarRow(i));
  }
}

// The file size in bytes that holds this many car records.
std::uintmax_t Cars(int count) {
  return static_cast<std::uintmax_t>(count) * 56;
}

// End test n + 1 has just promised record n + 1 when the file is cut. Cut to n records, or to n
// and 55 bytes, the promised record is no longer whole, and its read ends the load with code 100
// and n records kept. Cut to n + 1 records and 10 bytes, the promise still holds, the rest is an
// ignored trailing part and the load completes. A file that grows is read to its new end, so the
// size at the open does not decide where the load stops.
INSTANTIATE_TEST_SUITE_P(
    GetFail, ResizedDuringLoad,
    ::testing::Values(ResizeCase{"EmptiedBeforeTheFirstRead", [](int) { return 1; },
                                 [](int) { return Cars(0); }, 100, [](int) { return 0; }},
                      ResizeCase{"CutInsideTheFirstRecord", [](int) { return 1; },
                                 [](int) { return Cars(0) + 30; }, 100, [](int) { return 0; }},
                      ResizeCase{"CutToWhatWasReadAhead", [](int n) { return n + 1; },
                                 [](int n) { return Cars(n); }, 100, [](int n) { return n; }},
                      ResizeCase{"CutInsideTheNextRecord", [](int n) { return n + 1; },
                                 [](int n) { return Cars(n) + 55; }, 100, [](int n) { return n; }},
                      ResizeCase{"CutAfterOneMoreRecord", [](int n) { return n + 1; },
                                 [](int n) { return Cars(n + 1) + 10; }, 0,
                                 [](int n) { return n + 1; }},
                      ResizeCase{"Grown", [](int n) { return n + 1; },
                                 [](int n) { return Cars(4 * n); }, 0,
                                 [](int n) { return 4 * n; }}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

}  // namespace

// ---- Progress and stopping a load ------------------------------------------

// Each case: records in the file, and after how many read records (a multiple
// of the progress step, or 0 before the first) the callback asks to stop;
// -1 never. Optionally the file's read of one record fails. How the load
// ends, what the list holds then (a stopped load gives the old records back;
// the selection is never touched), and the calls the callback saw: a load
// reads ahead of its reports, yet ends as if it had read no further than
// each report.
constexpr std::optional<LoadResult> kThrows = std::nullopt;

// When result is Cancelled, `read` only documents where the load stopped; the test then compares
// the list with its earlier content.
struct ProgressCase {
  const char* name;
  int records;
  int stopAt;
  std::optional<LoadResult> result;  // kThrows: the failing read leaves the loader
  int read;             // when the load ends; the list keeps them unless it was stopped
  int failingRead = 0;  // 1-based; 0: none fails
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

// The progress step as an int, for the int arithmetic in the cases.
constexpr int kStep = static_cast<int>(kRecordsPerProgress);

TEST_P(Progress, ToldHowFarAndStopsWhenAsked) {
  const ProgressCase& c = GetParam();
  CallLog log;
  std::vector<Bytes> records;
  for (int i = 0; i < c.records; ++i) records.push_back(Car("car", 2000, "ok", i));
  std::vector<Fault> faults;
  // The same error a real file gives when a record is missing, so the failing read looks like a
  // file cut short.
  if (c.failingRead > 0) faults.push_back({Call::Read, c.failingRead, kReadBeyondEndOfFile});
  // The hint is the true record count because the callback expects it as the total in every
  // report.
  OpenerGuard guard(FaultyOpener(records, faults, log, static_cast<std::uint64_t>(c.records)));
  Kolvaren cars(5);
  cars.SetCar("old", 1999, "car", 7, 2);
  // SetCar stored "old" capitalised, so it is found as "Old". The selection is made before the
  // load and must come out of it unchanged, whatever the result.
  cars.SelectFor("Old", "none", -1);
  const Rowset before = CarRows(cars);
  std::vector<std::uint64_t> told;
  const auto load = [&] {
    return LoadCars(cars, "Cars.txt", [&](std::uint64_t read, std::uint64_t total) {
      EXPECT_EQ(total, static_cast<std::uint64_t>(c.records));
      told.push_back(read);
      // Returning false asks the loader to stop. With stopAt at -1 this is true for every count,
      // as `read` is not negative.
      return static_cast<int>(read) != c.stopAt;
    });
  };
  // An empty optional means that an exception is expected; the other branch may therefore
  // dereference it.
  if (c.result == kThrows) {
    EXPECT_THROW(load(), InOutError);
  } else {
    EXPECT_EQ(load(), *c.result);
  }
  if (c.result == LoadResult::Cancelled) {
    EXPECT_EQ(CarRows(cars), before);
  } else {
    EXPECT_EQ(cars.GetCount(), c.read);
    for (int i = 0; i < cars.GetCount(); ++i) {
      ASSERT_EQ(cars.CarText(i), "Car\r2000\rOk\r" + std::to_string(i)) << i;
    }
  }
  EXPECT_EQ(SelectionRows(cars), Rowset{"Old\r1999\rCar\r7"});
  EXPECT_EQ(log.closes, 1);
  // Told at the start, then every step of records, in order.
  ASSERT_FALSE(told.empty());
  // The reports must be 0, one step, two steps and so on, with none skipped or repeated.
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], i * kRecordsPerProgress);
  // A stopped load must not report again after the refusal. Otherwise the last report is the last
  // full step: read = 2 * kStep + 2 gives 2 * kStep, and read = 2 * kStep - 1 gives kStep.
  const int last = c.stopAt >= 0 ? c.stopAt : c.read / kStep * kStep;
  EXPECT_EQ(told.back(), static_cast<std::uint64_t>(last));
}

// A load can still be cancelled by the report that follows its last record, and then the old list
// comes back although everything was read. An empty file gets the single report of 0. Where the
// failing read is 2 * kStep + 3 and the stop comes at 2 * kStep, the result is Cancelled and no
// error appears, even if that read was already attempted ahead of the report.
INSTANTIATE_TEST_SUITE_P(
    Cases, Progress,
    ::testing::Values(
        ProgressCase{"NeverStopped", 3 * kStep + 7, -1, LoadResult::Loaded, 3 * kStep + 7},
        ProgressCase{"StoppedBeforeTheFirstRecord", 3 * kStep, 0, LoadResult::Cancelled, 0},
        ProgressCase{"StoppedHalfWay", 3 * kStep + 7, 2 * kStep, LoadResult::Cancelled, 2 * kStep},
        ProgressCase{"StoppedAtTheLastRecord", 2 * kStep, 2 * kStep, LoadResult::Cancelled,
                     2 * kStep},
        ProgressCase{"EmptyFile", 0, -1, LoadResult::Loaded, 0},
        // A read that fails after the report that stops the load is never met.
        ProgressCase{"StoppedBeforeAFailingRead", 3 * kStep, 2 * kStep, LoadResult::Cancelled,
                     2 * kStep, 2 * kStep + 3},
        // Fails: the records before the failing one are kept, and the
        // reports stop at the last step they completed.
        ProgressCase{"ReadFailsBetweenReports", 3 * kStep, -1, kThrows, 2 * kStep + 2,
                     2 * kStep + 3},
        ProgressCase{"ReadFailsRightAfterAReport", 3 * kStep, -1, kThrows, 2 * kStep,
                     2 * kStep + 1},
        ProgressCase{"ReadFailsOnTheRecordThatEndsAStep", 3 * kStep, -1, kThrows, 2 * kStep - 1,
                     2 * kStep}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// A callback that throws ends the load as a failed read does: the records
// read before are kept and the file is closed.
TEST(Progress, ACallbackThatThrowsEndsTheLoad) {
  CallLog log;
  // The records are identical, since this test checks how many are kept and not which ones.
  std::vector<Bytes> records(3 * kRecordsPerProgress, Request("1", "bmw", "ok", 1));
  OpenerGuard guard(FaultyOpener(records, {}, log));
  Kolvaren2 requests(5);
  EXPECT_THROW(LoadRequests(requests, "Zapros.txt",
                            [](std::uint64_t read, std::uint64_t) {
                              // Thrown from inside the third report, after 0 and one step. The
                              // records counted by that report are already read, so exactly 2 *
                              // kStep of them stay in the list.
                              if (read == 2 * kRecordsPerProgress) {
                                throw std::bad_alloc();
                              }
                              return true;
                            }),
               std::bad_alloc);
  EXPECT_EQ(requests.GetCount(), 2 * kStep);
  EXPECT_EQ(log.closes, 1);
}
