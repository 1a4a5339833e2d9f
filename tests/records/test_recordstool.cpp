/*
 * Runs the records tool as a user would and checks its exit status, its messages and the files it
 * leaves. RunTool calls it in this process with string streams in place of the standard ones,
 * while the last tests start the built program. Tests that touch files work in a TempDir, whose
 * list of names shows whether a temporary file stayed behind. Status 0 means success, 1 a failed
 * conversion or file, 2 a wrong command line. Beyond the conversion, the tests pin which outputs
 * may be replaced, how links are followed, and what remains after an allocation fails or a signal
 * ends the run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "RecordsTool.h"

namespace fs = std::filesystem;

namespace {

// A new folder that is removed with its contents at the end of the scope, whether the test passed
// or returned early from an ASSERT.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the real name over the six X's, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "kolvaren-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // With an error code remove_all does not throw when the file system refuses; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Gives a string, so the result goes straight into argument lists and messages. The operator
  // binds tighter than +, so dir / "a" + "b" joins the path first and then adds b. An empty name
  // gives the folder itself with a slash at the end.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The order of the names is whatever the file system gives, so a list of more than one has to be
  // sorted before it is compared.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  fs::path path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  // Opening cuts an existing file to nothing first, and the unnamed stream is closed at the end of
  // the statement, so the tool sees all the bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// shows that the file is there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// The arguments start with the command; the program's own name is not among them.
ToolRun RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunRecordsTool(args, out, err);
  return {status, out.str(), err.str()};
}

const std::string kCars = "brand,year,condition,price\n";
const std::string kRequests = "phone,brand,condition,budget\n";
const std::string kOneCar = kCars + "Лада,2010,Хорошее,1\n";

// ---- bad input: a clear message and no file ---------------------------------

struct BadCase {
  const char* name;
  const char* command;
  std::string csv;
  std::string where;  // the message must hold this, naming line and field
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) {
  return os << c.name;
}

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, NamesLineAndFieldAndWritesNothing) {
  const BadCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "in.csv", c.csv);
  const ToolRun run = RunTool({c.command, dir / "in.csv", dir / "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.csv"});  // no output, no temporary
}

INSTANTIATE_TEST_SUITE_P(
    Csv, BadInputTest,
    ::testing::Values(
        BadCase{"CarBrandTooLong", "cars-from-csv",
                kCars + "Лада,2010,Хорошее,1\nЛада Гранта Кросс Люкс 2024,2024,Новая,2\n",
                "line 3, field brand: 'Лада Гранта Кросс Люкс 2024' is 27 characters long"},
        BadCase{"CarConditionTooLong", "cars-from-csv",
                kCars + "Лада,2010,требует капитального ремонта,1\n", "line 2, field condition:"},
        BadCase{"PhoneTooLong", "requests-from-csv",
                kRequests + "+7 (912) 345-67-89 доб,Лада,Хорошее,1\n", "line 2, field phone:"},
        BadCase{"RequestBrandTooLong", "requests-from-csv",
                kRequests + "1,Мерседес-Бенц Спринтер,Хорошее,1\n", "line 2, field brand:"},
        BadCase{"RequestConditionTooLong", "requests-from-csv",
                kRequests + "1,Лада,абвгдежзийклмнопрстуф+,1\n", "line 2, field condition:"},
        BadCase{"NotInCp1251", "cars-from-csv", kCars + "Ω,2010,Хорошее,1\n",
                "line 2, field brand: 'Ω' cannot be written in Windows-1251"},
        BadCase{"EmojiInPhone", "requests-from-csv", kRequests + "📞 12,Лада,Хорошее,1\n",
                "line 2, field phone: '📞' cannot be written in Windows-1251"},
        BadCase{"NotUtf8", "cars-from-csv", kCars + "Lada,2010,caf\xE9,1\n",
                "line 2, field condition: not valid UTF-8"},
        BadCase{"YearNotANumber", "cars-from-csv", kCars + "Лада,19x5,Хорошее,1\n",
                "line 2, field year: '19x5' is not a whole decimal number"},
        BadCase{"PriceFraction", "cars-from-csv", kCars + "Лада,2010,Хорошее,2.5\n",
                "line 2, field price:"},
        BadCase{"PriceEmpty", "cars-from-csv", kCars + "Лада,2010,Хорошее,\n",
                "line 2, field price: is empty"},
        BadCase{"YearWithSpace", "cars-from-csv", kCars + "Лада, 2010,Хорошее,1\n",
                "line 2, field year:"},
        BadCase{"YearHex", "cars-from-csv", kCars + "Лада,$7DA,Хорошее,1\n", "line 2, field year:"},
        BadCase{"PriceAboveRange", "cars-from-csv", kCars + "Лада,2010,Хорошее,2147483648\n",
                "line 2, field price: '2147483648' is out of range"},
        BadCase{"BudgetBelowRange", "requests-from-csv", kRequests + "1,Лада,Хорошее,-2147483649\n",
                "line 2, field budget: "},
        BadCase{"HugeNumber", "cars-from-csv",
                kCars + "Лада,2010,Хорошее,99999999999999999999999\n", "line 2, field price:"},
        BadCase{"TooFewFields", "cars-from-csv", kCars + "Лада,2010,Хорошее\n",
                "line 2, field price: missing"},
        BadCase{"TooManyFields", "cars-from-csv", kCars + "Лада,2010,Хорошее,1,2\n",
                "line 2, field 5: one field too many"},
        BadCase{"UnterminatedQuote", "cars-from-csv",
                kCars + "Лада,2010,Хорошее,1\nВАЗ,2001,\"после ДТП,1\nЛада,1,a,1\n",
                "line 3, field condition: the quoted field is not closed"},
        BadCase{"QuoteInPlainField", "cars-from-csv", kCars + "Лада \"Нива\",2010,Хорошее,1\n",
                "line 2, field brand: a quote inside an unquoted field"},
        BadCase{"MissingHeader", "cars-from-csv", "Лада,2010,Хорошее,1\n",
                "line 1, field brand: found 'Лада' (expected the header line "
                "brand,year,condition,price)"},
        BadCase{"HeaderOfOtherKind", "requests-from-csv", kCars, "line 1, field phone:"},
        BadCase{"HeaderShort", "cars-from-csv", "brand,year,condition\n",
                "line 1, field price: missing from the header line"},
        BadCase{"LineCountedThroughBreaksOfAnUnclosedQuote", "cars-from-csv",
                kCars + "Лада,1,Хорошее,1\nУАЗ,1,\"a\nb\nc", "line 3, field condition:"},
        BadCase{"LineCountedThroughBlankLines", "cars-from-csv", kCars + "\n\r\nУАЗ,1,Хорошее,-\n",
                "line 4, field price:"},
        // The program's tables cut a text at a NUL and split cells at a line
        // break, so a text with a control character would not show as written.
        BadCase{"TabInBrand", "cars-from-csv", kCars + "\"Лада\tНива\",2010,Хорошее,1\n",
                "line 2, field brand: 'Лада\\x09Нива' holds the control character 0x09 "
                "(character 5)"},
        BadCase{"NulInCondition", "cars-from-csv",
                kCars + std::string("Лада,2010,\"Хор\0ошее\",1\n", 34),
                "line 2, field condition: 'Хор\\x00ошее' holds the control character 0x00"},
        BadCase{"LineBreakInQuotedBrand", "cars-from-csv",
                kCars + "Лада,1,Хорошее,1\n\"Лада\nНива\",1,Хорошее,1\n",
                "line 3, field brand: 'Лада\\nНива' holds the control character 0x0A"},
        BadCase{"CrLfInQuotedCondition", "cars-from-csv", kCars + "Лада,1,\"a\r\nb\",1\n",
                "line 2, field condition: 'a\\r\\nb' holds the control character 0x0D"},
        BadCase{"ControlByteInPlainPhone", "requests-from-csv",
                kRequests + "\x01 12,Лада,Хорошее,1\n",
                "line 2, field phone: '\\x01 12' holds the control character 0x01"},
        BadCase{"EscapeInRequestCondition", "requests-from-csv",
                kRequests + "1,Лада,\"\x1B[1mНовая\",1\n", "line 2, field condition:"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files ---------------------------------------------------------------------

TEST(RecordsTool, EmptyCsvGivesAnEmptyRecordFile) {
  // A file with no bytes at all needs no header, while a first line that is not the header is
  // refused, as MissingHeader shows. Both texts here must give a file that exists and is empty.
  for (const std::string& csv : {std::string(), kCars}) {
    TempDir dir;
    WriteFile(dir / "in.csv", csv);
    const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "Cars.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "Cars.txt"));
    EXPECT_EQ(fs::file_size(dir / "Cars.txt"), 0u);
  }
}

TEST(RecordsTool, FailedRunKeepsTheOldOutput) {
  TempDir dir;
  // The letter Ω has no place in Windows-1251, so this row makes the run fail.
  WriteFile(dir / "in.csv", kCars + "Ω,1,a,1\n");
  WriteFile(dir / "out", "old bytes");
  EXPECT_EQ(RunTool({"cars-from-csv", dir / "in.csv", dir / "out"}).status, 1);
  EXPECT_EQ(ReadFile(dir / "out"), "old bytes");
}

TEST(RecordsTool, ReplacesAnExistingOutputWhole) {
  TempDir dir;
  WriteFile(dir / "in.csv", kCars + "Лада,2010,Хорошее,1\n");
  // The old file is longer than the one record to come. Writing over it in place without cutting
  // it would leave 444 old bytes at the end, which the size check would show.
  WriteFile(dir / "out", std::string(500, 'x'));
  EXPECT_EQ(RunTool({"cars-from-csv", dir / "in.csv", dir / "out"}).status, 0);
  EXPECT_EQ(fs::file_size(dir / "out"), 56u);
  // The two names are the input and the output.
  EXPECT_EQ(dir.Names().size(), 2u);
}

TEST(RecordsTool, RefusesToOverwriteTheInput) {
  TempDir dir;
  const std::string csv = kCars + "Лада,2010,Хорошее,1\n";
  WriteFile(dir / "in.csv", csv);
  // The folder has to exist, since the system goes through sub to resolve sub/../in.csv.
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "in.csv", dir / "link.csv");
  // Three ways to name the input: the same path, another spelling of it, and a second hard link.
  // Comparing the strings would miss the last two, and tidying the paths would still miss the hard
  // link, so the tool has to compare the files themselves.
  for (const std::string& output : {dir / "in.csv", dir / "sub/../in.csv", dir / "link.csv"}) {
    const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", output});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(run.err.find("refusing to overwrite the input file"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "in.csv"), csv);
  }
}

TEST(RecordsTool, FileProblemsAreReported) {
  TempDir dir;
  WriteFile(dir / "in.csv", kCars);
  const ToolRun missing = RunTool({"cars-from-csv", dir / "nope.csv", dir / "out"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nope.csv: cannot be opened"), std::string::npos) << missing.err;
  // dir / "" is the folder itself, given as the input.
  const ToolRun directory = RunTool({"cars-to-csv", dir / "", dir / "out.csv"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("is a directory"), std::string::npos) << directory.err;
  const ToolRun noFolder = RunTool({"cars-from-csv", dir / "in.csv", dir / "no/such/out"});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("no/such/out"), std::string::npos) << noFolder.err;
  // The input is the only name, so none of the three failed runs left an output or a temporary
  // file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.csv"});
}

TEST(RecordsTool, DashWritesToStandardOutput) {
  TempDir dir;
  const std::string csv = kRequests + "+7 912 345-67-89,Киа,\"Хорошее, без ДТП\",700000\n";
  // The CSV is written just as the tool would write it, quotes included, so the way there and back
  // must give the same bytes.
  WriteFile(dir / "in.csv", csv);
  ASSERT_EQ(RunTool({"requests-from-csv", dir / "in.csv", dir / "Zapros.txt"}).status, 0);
  const ToolRun run = RunTool({"requests-to-csv", dir / "Zapros.txt", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, csv);
  // A good run with nothing to note prints no message, so standard error can be checked for being
  // empty.
  EXPECT_EQ(run.err, "");
}

TEST(RecordsTool, StandardOutputGetsNothingOnError) {
  TempDir dir;
  // The first row is good and only the second fails. Standard output cannot be taken back once
  // written, so the tool has to hold the first record until the whole input has been checked.
  WriteFile(dir / "in.csv", kCars + "Лада,2010,Хорошее,1\nΩ,1,a,1\n");
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", "-"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("line 3, field brand:"), std::string::npos) << run.err;
}

// Standard output waits in an unnamed temporary file; without a place for it
// nothing is converted.
TEST(RecordsTool, StandardOutputNeedsATemporaryFolder) {
  // Made before TMPDIR changes, because TempDir asks for the temporary folder itself.
  TempDir dir;
  WriteFile(dir / "in.csv", kOneCar);
  const char* old = std::getenv("TMPDIR");
  // Copied at once, since setenv may overwrite or free the string that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", (dir / "none").c_str(), 1);
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", "-"});
  // Put back before the checks, so that the tests after this one find the temporary folder again.
  // A variable that was not set is removed, not left empty.
  old != nullptr ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("standard output: cannot make a temporary file in " + dir / "none"),
            std::string::npos)
      << run.err;
}

// Notes are shown only after the whole conversion succeeded; there may be far
// more of them than are held in memory, and they still come in line order.
TEST(RecordsTool, ShowsManyNotesInOrder) {
  TempDir dir;
  std::string csv = kCars;
  constexpr int kLines = 6000;
  // Each row has a small brand and a small condition and gives one note for both.
  for (int i = 0; i < kLines; ++i) csv += "лада," + std::to_string(i) + ",хорошее,1\n";
  WriteFile(dir / "in.csv", csv);
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "out"});
  // Only the start of the messages is shown, since thousands of notes could stand there.
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
  EXPECT_EQ(fs::file_size(dir / "out"), kLines * 56u);
  std::istringstream err(run.err);
  int line = 2;
  for (std::string note; std::getline(err, note); ++line) {
    const std::string expected = "kolvaren-records: note: " + dir / "in.csv" + ": line " +
                                 std::to_string(line) + ": the program capitalises";
    ASSERT_EQ(note.rfind(expected, 0), 0u) << note;
  }
  EXPECT_EQ(line, kLines + 2);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string text;  // expected on stdout for status 0, on stderr otherwise
};

std::ostream& operator<<(std::ostream& os, const UsageCase& c) {
  return os << c.name;
}

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

// Help that was asked for is a result and goes to standard output with status 0. A wrong command
// line gives status 2 and its text goes to standard error, out of the way of redirected output.
// The usage text comes with both.
TEST_P(UsageTest, ExplainsTheCommandLine) {
  const UsageCase& c = GetParam();
  const ToolRun run = RunTool(c.args);
  EXPECT_EQ(run.status, c.status);
  const std::string& stream = c.status == 0 ? run.out : run.err;
  EXPECT_NE(stream.find(c.text), std::string::npos) << stream;
  EXPECT_NE(stream.find("Usage:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageTest,
    ::testing::Values(UsageCase{"Help", {"--help"}, 0, "cars-from-csv IN.csv OUT"},
                      UsageCase{"ShortHelp", {"-h"}, 0, "requests-to-csv IN OUT.csv"},
                      UsageCase{"Nothing", {}, 2, "a command is needed"},
                      UsageCase{"Unknown", {"cars-to-xml", "a", "b"}, 2, "unknown command"},
                      UsageCase{"MissingOutput", {"cars-to-csv", "a"}, 2, "takes an input"},
                      UsageCase{
                          "ExtraArgument", {"cars-to-csv", "a", "b", "c"}, 2, "takes an input"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- outputs that are protected, shared or links ------------------------------

mode_t ModeOf(const std::string& path) {
  // lstat looks at the name itself and does not follow a link. The mask keeps the permission bits
  // with the set-id and sticky bits and drops the file type; a file that cannot be looked up gives
  // 0.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct ModeCase {
  const char* name;
  mode_t mode;
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
  return os << c.name;
}

// The tool replaces a file by renaming a new one over it, which the file's own
// permissions do not stop: it has to look at them itself, even as root.
class ReadOnlyOutputTest : public ::testing::TestWithParam<ModeCase> {};

// The refusal has to come before anything is changed, so the content, the mode and the number of
// names are all checked after it.
TEST_P(ReadOnlyOutputTest, IsRefusedAndKept) {
  TempDir dir;
  WriteFile(dir / "in.csv", kOneCar);
  WriteFile(dir / "out.dat", "old bytes");
  ASSERT_EQ(::chmod((dir / "out.dat").c_str(), GetParam().mode), 0);
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "out.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir / "out.dat" + ": refusing to replace a read-only file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(dir / "out.dat"), "old bytes");
  EXPECT_EQ(ModeOf(dir / "out.dat"), GetParam().mode);
  EXPECT_EQ(dir.Names().size(), 2u);  // no temporary left
}

// None of these modes has a write bit for anyone, and that is what the message about a read-only
// file goes by. A file that only this caller may not write gets another message, tested further
// down.
INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyOutputTest,
                         ::testing::Values(ModeCase{"ReadForAll", 0444},
                                           ModeCase{"OwnerOnly", 0400},
                                           ModeCase{"Executable", 0555}, ModeCase{"None", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReplacedOutputTest : public ::testing::TestWithParam<ModeCase> {};

// The output after a run is a new file that took the old one's name, so mode and owner do not
// carry over by themselves: the tool has to set them on the new file.
TEST_P(ReplacedOutputTest, KeepsItsModeAndOwner) {
  TempDir dir;
  WriteFile(dir / "in.csv", kOneCar);
  WriteFile(dir / "out.dat", "old bytes");
  ASSERT_EQ(::chmod((dir / "out.dat").c_str(), GetParam().mode), 0);
  // Only root can give a file away; then the new file must go to the same owner.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "out.dat").c_str(), 65534, 65534), 0);
  }
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "out.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(dir / "out.dat"), 56u);
  // A mode given while creating a file loses the bits of the umask: with 022, 0666 would become
  // 0644. Shared and GroupWritable therefore pass only if the mode is set apart from that or the
  // umask is clear.
  EXPECT_EQ(ModeOf(dir / "out.dat"), GetParam().mode);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.dat").c_str(), &st), 0);
  // As root the file must still belong to 65534 and not to root, who ran the tool.
  EXPECT_EQ(st.st_uid, root ? 65534u : ::geteuid());
  EXPECT_EQ(st.st_gid, root ? 65534u : ::getegid());
}

// Each mode lets the owner write, so the replacement is allowed, in WriteOnly even though the
// owner may not read the file.
INSTANTIATE_TEST_SUITE_P(Modes, ReplacedOutputTest,
                         ::testing::Values(ModeCase{"Private", 0600}, ModeCase{"Group", 0640},
                                           ModeCase{"Shared", 0666}, ModeCase{"WriteOnly", 0200},
                                           ModeCase{"GroupWritable", 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller who may not write a file must not replace it through the folder's
// permission. As root the check runs as the user nobody, whom the mode keeps out.
TEST(RecordsTool, RefusesAFileTheCallerMayNotWrite) {
  TempDir dir;
  // mkdtemp makes the folder for its owner alone. Opened up, it lets the child create and rename
  // files here, so the mode of the output is the one thing in the way.
  ASSERT_EQ(::chmod((dir / "").c_str(), 0777), 0);  // the folder is anyone's
  WriteFile(dir / "in.csv", kOneCar);
  WriteFile(dir / "out.dat", "old bytes");
  ASSERT_EQ(::chmod((dir / "in.csv").c_str(), 0644), 0);
  // The group still has its write bit, so this is not a read-only file in the sense of the test
  // above. The system looks at the owner's bits alone for the owner and at the last digit for a
  // stranger, and neither holds write.
  ASSERT_EQ(::chmod((dir / "out.dat").c_str(), 0464), 0);  // the owner may not write

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // The tool runs in a child because a process that has given up root cannot take it back, and the
  // later tests need the old identity.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child leaves through _exit on every path. Returning would run the destructor of TempDir
  // and delete the folder while the parent still needs it, and the rest of the tests would run
  // twice.
  if (child == 0) {
    ::close(pipe[0]);
    // The group goes first: after setuid the process no longer has the right to change it. Status
    // 99 means the change failed and 98 that the message was not sent, so neither is mistaken for
    // the tool's own 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "out.dat"});
    const bool sent =
        ::write(pipe[1], run.err.data(), run.err.size()) == static_cast<ssize_t>(run.err.size());
    ::_exit(sent ? run.status : 98);
  }
  ::close(pipe[1]);
  std::string err;
  char chunk[512];
  // read gives 0 only when every writing end is closed, so the parent has to close its own copy
  // before this loop or it would wait forever.
  for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) err.append(chunk, n);
  ::close(pipe[0]);
  int status = 0;
  // Waited for after the reading: a child with more to say than the pipe holds would block, and a
  // parent that waited first would never empty it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find(dir / "out.dat" + ": refusing to replace a file you may not write"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(dir / "out.dat"), "old bytes");
  EXPECT_EQ(dir.Names().size(), 2u);
}

TEST(RecordsTool, RefusesAnOutputThatIsNotARegularFile) {
  TempDir dir;
  WriteFile(dir / "in.csv", kOneCar);
  // Opening a FIFO for writing blocks until someone reads it, and renaming a file over it would
  // remove it. The tool has to look at the type and refuse before doing either.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  fs::create_directory(dir / "folder");
  const ToolRun fifo = RunTool({"cars-from-csv", dir / "in.csv", dir / "fifo"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.err.find(dir / "fifo" + ": not a regular file"), std::string::npos) << fifo.err;
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  const ToolRun folder = RunTool({"cars-from-csv", dir / "in.csv", dir / "folder"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find(dir / "folder" + ": is a directory"), std::string::npos) << folder.err;
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  // The names are in.csv, fifo and folder; a leftover temporary file would be a fourth.
  EXPECT_EQ(dir.Names().size(), 3u);
}

// Symbolic links are followed: the file they lead to is replaced and the
// links stay links. Relative links count from the folder they are in.
struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
  std::string output;                                      // what the tool is given
  // Left empty where the run is meant to fail, since nothing is written then.
  std::string written;                                     // the file that gets the records
  std::string error;                                       // empty: the run succeeds
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) {
  return os << c.name;
}

class OutputLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputLinkTest, WritesWhereTheLinkLeads) {
  const LinkCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "data");
  fs::create_directory(dir / "links");
  WriteFile(dir / "in.csv", kOneCar);
  WriteFile(dir / "data/cars.dat", "old bytes");
  // The target is stored as it is given and not resolved here, so ../data/cars.dat in links/out
  // leads from the folder links, not from the one the test runs in.
  for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / c.output});
  if (c.error.empty()) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::file_size(dir / c.written), 56u);
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "data/cars.dat"), "old bytes");
  }
  for (const auto& [link, target] : c.links) {
    std::error_code code;
    // If a file had taken the place of a link, read_symlink would give an empty path and an error
    // code, and the comparison would fail with that code's message.
    EXPECT_EQ(fs::read_symlink(dir / link, code), target) << link << ": " << code.message();
  }
  // Nothing else appeared: no temporary, no file in place of a link.
  const std::size_t files = 2 + (c.error.empty() && c.written != "data/cars.dat");
  // files counts in.csv and data/cars.dat, and one more where the run creates a new target; the 2
  // added here are the folders data and links. DanglingCreatesTheTarget comes to 3 + 2 + 1 = 6.
  // The iterator counts a link as one entry and does not go into a folder through it.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir / ""), {}),
            static_cast<std::ptrdiff_t>(files + 2 + c.links.size()));
}

// In Chain the tool has to follow two links, and b counts from the folder links. A dangling link
// is no error as long as the folder of its target exists. Loop must end in a message, and
// ToTheInput is refused because the check for the input file looks at where the link leads.
INSTANTIATE_TEST_SUITE_P(
    Links, OutputLinkTest,
    ::testing::Values(
        LinkCase{"Relative", {{"links/out", "../data/cars.dat"}}, "links/out", "data/cars.dat", ""},
        LinkCase{"Chain",
                 {{"links/a", "b"}, {"links/b", "../data/cars.dat"}},
                 "links/a",
                 "data/cars.dat",
                 ""},
        LinkCase{"DanglingCreatesTheTarget",
                 {{"links/out", "../data/new.dat"}},
                 "links/out",
                 "data/new.dat",
                 ""},
        LinkCase{"DanglingIntoNoFolder",
                 {{"links/out", "../none/new.dat"}},
                 "links/out",
                 "",
                 "cannot create a file in"},
        LinkCase{"Loop", {{"links/a", "b"}, {"links/b", "a"}}, "links/a", "", "symbolic links"},
        LinkCase{"ToTheInput", {{"links/out", "../in.csv"}}, "links/out", "", "the input file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordsTool, RefusesAReadOnlyFileBehindALink) {
  TempDir dir;
  WriteFile(dir / "in.csv", kOneCar);
  WriteFile(dir / "cars.dat", "old bytes");
  // The mode belongs to the file behind the link. A symbolic link on Linux shows 0777 for itself,
  // so a check that looked at the link would see nothing to refuse.
  ASSERT_EQ(::chmod((dir / "cars.dat").c_str(), 0444), 0);
  fs::create_symlink("cars.dat", dir / "out");
  const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", dir / "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("refusing to replace a read-only file"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "cars.dat"), "old bytes");
  EXPECT_TRUE(fs::is_symlink(dir / "out"));
}

// ---- running out of memory -------------------------------------------------------

// A stream over a fixed array, so that what the tool prints costs no
// allocation of its own.
class FixedStreamBuf : public std::streambuf {
 public:
  // The write area is the whole array, and the base class's overflow answers eof once it is full,
  // so printing too much makes the stream bad and still allocates nothing.
  FixedStreamBuf() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
  // Builds a string, which allocates, so it may be called only after StopFailingAllocations.
  std::string Text() const { return {pbase(), pptr()}; }

 private:
  std::array<char, 1 << 16> bytes_{};
};

struct MemoryCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder
  // Handed to FailAllocation as it is; the cases named ForGood set it.
  bool persistent;
};

std::ostream& operator<<(std::ostream& os, const MemoryCase& c) {
  return os << c.name;
}

class OutOfMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

// Fails each allocation of a run in turn, until a run needs no more than the
// ones before it: every one must end in the message, status 1 and nothing
// written, and never in an abort.
TEST_P(OutOfMemoryTest, EveryAllocationFailureEndsCleanly) {
  const MemoryCase& c = GetParam();
  // Lower-case brands and an overlong length byte give notes to keep.
  const std::string csv = kCars + "лада,2010,хорошее,1\nУАЗ,1999,Новая,2\n";
  // One whole car record of 56 bytes. Its length byte 0x1E is 30, above the 23 characters of the
  // slot, so the brand is cut and a note is kept.
  std::string records = std::string(1, '\x1E') + std::string(55, 'a');
  bool finished = false;
  // The bound only stops a run that never gets through. Reaching it leaves finished false, and the
  // check after the loop then fails.
  for (long n = 1; !finished && n < 100000; ++n) {
    // Each round gets a new folder, so nothing a failed run did can help or hinder the next.
    TempDir dir;
    WriteFile(dir / "in.csv", csv);
    WriteFile(dir / "in.dat", records);
    WriteFile(dir / "old", "old bytes");
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.starts_with('@')) arg = dir / arg.substr(1);
    }
    // Listed before the run, so that the names can be compared with those after it.
    const std::vector<std::string> before = dir.Names();
    // The streams are made before the failures are switched on, so that setting them up is not
    // counted among the tool's allocations.
    FixedStreamBuf outBuf, errBuf;
    std::ostream out(&outBuf), err(&errBuf);

    // Only the tool runs between this call and StopFailingAllocations. The checks allocate too, so
    // they have to wait until allocation works again, or they would fail in place of the tool.
    FailAllocation(n, c.persistent);
    const int status = RunRecordsTool(args, out, err);
    // False means that no allocation was made to fail: the run needed fewer than n, so it must
    // have succeeded, and every earlier one has had its turn.
    if (!StopFailingAllocations()) {
      EXPECT_EQ(status, 0) << errBuf.Text();
      finished = true;
      continue;
    }
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(status, 1);
    // The message must come out although memory ran out, so printing it may not depend on an
    // allocation that can fail.
    EXPECT_NE(errBuf.Text().find("kolvaren-records: out of memory\n"), std::string::npos)
        << errBuf.Text();
    EXPECT_NE(errBuf.Text().find("nothing was written"), std::string::npos);
    EXPECT_EQ(outBuf.Text(), "");
    auto names = dir.Names();
    // The two listings may come in different orders, so both are sorted. Equal lists mean no new
    // output and no temporary file left.
    std::sort(names.begin(), names.end());
    auto expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ReadFile(dir / "old"), "old bytes");
    // The first failing allocation is enough to look into; going on could repeat the same report
    // for many values of n.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
}

// The cases cover both directions and the three kinds of output: a new file, one that replaces
// old, and standard output. Each takes its own path through the tool and so has its own
// allocations to fail.
INSTANTIATE_TEST_SUITE_P(
    Runs, OutOfMemoryTest,
    ::testing::Values(MemoryCase{"NewFile", {"cars-from-csv", "@in.csv", "@new"}, false},
                      MemoryCase{"NewFileForGood", {"cars-from-csv", "@in.csv", "@new"}, true},
                      MemoryCase{"OverAFile", {"cars-from-csv", "@in.csv", "@old"}, false},
                      MemoryCase{"StandardOutput", {"cars-from-csv", "@in.csv", "-"}, false},
                      MemoryCase{"StandardOutputForGood", {"cars-from-csv", "@in.csv", "-"}, true},
                      MemoryCase{"Dump", {"cars-to-csv", "@in.dat", "@new.csv"}, false},
                      MemoryCase{"DumpForGood", {"cars-to-csv", "@in.dat", "@old"}, true},
                      MemoryCase{"DumpToStandardOutput", {"cars-to-csv", "@in.dat", "-"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the built program ----------------------------------------------------------

int Shell(const std::string& command) {
  // system gives a wait status, not the exit status, so it has to be unpacked. A shell that was
  // ended by a signal gives -1, which no test expects.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and the shell's special characters as they are. The path itself must
// not hold a single quote, since that would end the quoting.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(RecordsProgram, ConvertsBothWaysAndFailsWithStatus) {
  const std::string exe = Quoted(KOLVAREN_RECORDS_EXE);
  TempDir dir;
  const std::string csv = kCars + "Лада,2010,Хорошее,350000\nУАЗ,1999,Требует ремонта,90000\n";
  WriteFile(dir / "cars.csv", csv);
  EXPECT_EQ(
      Shell(exe + " cars-from-csv " + Quoted(dir / "cars.csv") + " " + Quoted(dir / "Cars.txt")),
      0);
  EXPECT_EQ(fs::file_size(dir / "Cars.txt"), 2 * 56u);
  // The dash sends the CSV to the program's real standard output, which the shell puts into a
  // file. The comparison below thus also covers what the string streams of RunTool cannot show.
  EXPECT_EQ(
      Shell(exe + " cars-to-csv " + Quoted(dir / "Cars.txt") + " - > " + Quoted(dir / "back.csv")),
      0);
  EXPECT_EQ(ReadFile(dir / "back.csv"), csv);

  WriteFile(dir / "bad.csv", kCars + "Ω,1,a,1\n");
  // The status passes through the shell unchanged, and the message is read back from the file that
  // standard error went to.
  EXPECT_EQ(Shell(exe + " cars-from-csv " + Quoted(dir / "bad.csv") + " " + Quoted(dir / "o") +
                  " 2> " + Quoted(dir / "err")),
            1);
  EXPECT_NE(ReadFile(dir / "err").find("line 2, field brand:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "o"));
  EXPECT_EQ(Shell(exe + " --help > /dev/null"), 0);
}

// A run ended by a signal while its output is half made leaves no temporary
// file behind: the input is a FIFO, so the tool waits in the middle of it.
class InterruptedRunTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedRunTest, LeavesNoTemporaryFile) {
  const int signal = GetParam();
  TempDir dir;
  // A read from a FIFO waits while a writer has it open and has sent nothing more, which holds the
  // tool in the middle of its input for as long as the test needs.
  ASSERT_EQ(::mkfifo((dir / "in.csv").c_str(), 0600), 0);
  WriteFile(dir / "out.dat", "old bytes");
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // execl replaces the process, so nothing after it runs unless it fails. Then _exit gives 127 and
  // skips the destructor of TempDir, which would delete the folder under the parent.
  if (child == 0) {
    ::signal(signal, SIG_DFL);  // whatever this test was started with
    const std::string in = dir / "in.csv";
    const std::string out = dir / "out.dat";
    ::execl(KOLVAREN_RECORDS_EXE, KOLVAREN_RECORDS_EXE, "cars-from-csv", in.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The FIFO opens for writing once the tool has opened it for reading; not
  // waiting blindly, in case the tool never starts.
  int fifo = -1;
  for (int waited = 0; fifo < 0 && waited < 60000; waited += 10) {
    // With O_NONBLOCK the open for writing fails at once as long as no reader has the FIFO open.
    // It is tried every 10 milliseconds, for at most about a minute of waiting.
    fifo = ::open((dir / "in.csv").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0) ::usleep(10000);
  }
  ASSERT_GE(fifo, 0) << "the tool did not open its input";
  // The header and one row fit into the pipe at once, so the write does not block. The FIFO stays
  // open afterwards, so the tool sees no end of input and waits for more.
  ASSERT_EQ(::write(fifo, kOneCar.data(), kOneCar.size()), static_cast<ssize_t>(kOneCar.size()));
  // The temporary file comes right after the input is open; a generous bound.
  const auto Temporaries = [&] {
    // The temporary file stands beside the output, under a hidden name that starts with a dot, the
    // output's name and another dot.
    const auto names = dir.Names();
    return std::count_if(names.begin(), names.end(),
                         [](const std::string& name) { return name.starts_with(".out.dat."); });
  };
  for (int waited = 0; Temporaries() == 0 && waited < 60000; waited += 10) ::usleep(10000);
  // Shows that there was a file to clean up when the signal came; without it the later count of 0
  // would prove nothing.
  EXPECT_EQ(Temporaries(), 1);
  ::kill(child, signal);
  int status = 0;
  // The FIFO is closed only after the child has ended. Closing it earlier would be the end of the
  // input, and the tool could finish and replace the output before the signal took effect.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(fifo);
  // The tool must end by the signal itself. One that removed its file and then called exit would
  // fail here, and its caller could not see that it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_EQ(ReadFile(dir / "out.dat"), "old bytes");
}

// All three signals can be caught, which leaves a program the chance to clean up. sigabbrev_np
// comes from glibc and gives the name without SIG, so the cases are called INT, TERM and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
