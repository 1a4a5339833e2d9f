/*
 * Tests the records tool in process, with its output captured in string streams, and then as a
 * built program run through the shell. Tests that need files work in a TempDir of their own, so a
 * directory listing shows exactly what a run left behind. Tables drive the bad CSV inputs and the
 * command lines; single tests cover overwriting, file errors, standard output and the way there
 * and back. The expected statuses are 0 for success, 1 for a conversion that failed and 2 for a
 * wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RecordsTool.h"

namespace fs = std::filesystem;

namespace {

// Owns one new directory for the length of a test and removes it with all its contents at the end.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // string then holds the real name.
    std::string pattern = (fs::temp_directory_path() / "kolvaren-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw when removal fails; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The order of directory entries is unspecified, so callers compare the list only when one name
  // is expected and otherwise look at its size.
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
  // Binary mode keeps line ends and odd bytes as given. The temporary stream is closed at the end
  // of the statement, so the bytes are in the file before the tool opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so compare with text that is not empty, or
// check for existence separately.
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

ToolRun RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunRecordsTool(args, out, err);
  return {status, out.str(), err.str()};
}

const std::string kCars = "brand,year,condition,price\n";
const std::string kRequests = "phone,brand,condition,budget\n";

// ---- bad input: a clear message and no file ---------------------------------

struct BadCase {
  const char* name;
  const char* command;
  std::string csv;
  std::string where;  // the message must hold this, naming line and field
};

// GoogleTest prints the parameter through this, which keeps a failure message down to the case
// name.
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
  // The input must be the only name left: this catches an output file as well as a temporary one
  // that was not removed.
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
        BadCase{"LineCountedThroughQuotedBreaks", "cars-from-csv",
                kCars + "\"Лада\nНива\",1,Хорошее,1\nУАЗ,x,Хорошее,1\n", "line 4, field year:"},
        BadCase{"LineCountedThroughBlankLines", "cars-from-csv", kCars + "\n\r\nУАЗ,1,Хорошее,-\n",
                "line 4, field price:"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files ---------------------------------------------------------------------

TEST(RecordsTool, EmptyCsvGivesAnEmptyRecordFile) {
  // A file of no bytes at all is accepted like one with only the header; neither holds a row, so
  // both give zero records.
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
  // The row fails because Ω has no place in Windows-1251, so the run stops with an output file
  // already there from before.
  WriteFile(dir / "in.csv", kCars + "Ω,1,a,1\n");
  WriteFile(dir / "out", "old bytes");
  EXPECT_EQ(RunTool({"cars-from-csv", dir / "in.csv", dir / "out"}).status, 1);
  EXPECT_EQ(ReadFile(dir / "out"), "old bytes");
}

TEST(RecordsTool, ReplacesAnExistingOutputWhole) {
  TempDir dir;
  WriteFile(dir / "in.csv", kCars + "Лада,2010,Хорошее,1\n");
  // The old file is longer than the new one, so writing over its start without shortening it would
  // leave 500 bytes instead of the 56 of one car record.
  WriteFile(dir / "out", std::string(500, 'x'));
  EXPECT_EQ(RunTool({"cars-from-csv", dir / "in.csv", dir / "out"}).status, 0);
  EXPECT_EQ(fs::file_size(dir / "out"), 56u);
  // Just the input and the output: replacing the file leaves no temporary beside it.
  EXPECT_EQ(dir.Names().size(), 2u);
}

TEST(RecordsTool, RefusesToOverwriteTheInput) {
  TempDir dir;
  const std::string csv = kCars + "Лада,2010,Хорошее,1\n";
  WriteFile(dir / "in.csv", csv);
  // The folder has to exist, or the path through "sub/.." below would not resolve to the input.
  fs::create_directory(dir / "sub");
  // A hard link is a second name for the same file, so comparing paths as text could not tell that
  // writing to it would destroy the input.
  fs::create_hard_link(dir / "in.csv", dir / "link.csv");
  for (const std::string& output : {dir / "in.csv", dir / "sub/../in.csv", dir / "link.csv"}) {
    const ToolRun run = RunTool({"cars-from-csv", dir / "in.csv", output});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(run.err.find("refusing to overwrite the input file"), std::string::npos);
    // The content is compared as well, since a refusal that comes after the file was truncated
    // would be too late.
    EXPECT_EQ(ReadFile(dir / "in.csv"), csv);
  }
}

TEST(RecordsTool, FileProblemsAreReported) {
  TempDir dir;
  WriteFile(dir / "in.csv", kCars);
  const ToolRun missing = RunTool({"cars-from-csv", dir / "nope.csv", dir / "out"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nope.csv: cannot be opened"), std::string::npos) << missing.err;
  // Joining an empty name gives the directory's own path with a slash at the end, so the input
  // here is a directory.
  const ToolRun directory = RunTool({"cars-to-csv", dir / "", dir / "out.csv"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("is a directory"), std::string::npos) << directory.err;
  const ToolRun noFolder = RunTool({"cars-from-csv", dir / "in.csv", dir / "no/such/out"});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("no/such/out"), std::string::npos) << noFolder.err;
  // Checked after all three runs, so none of the failures may have left a file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.csv"});
}

TEST(RecordsTool, DashWritesToStandardOutput) {
  TempDir dir;
  // The condition holds a comma and so needs its quotes; the other fields have none. The text is
  // already in the form the tool writes, which lets the test compare it byte for byte after both
  // conversions.
  const std::string csv = kRequests + "+7 912 345-67-89,Киа,\"Хорошее, без ДТП\",700000\n";
  WriteFile(dir / "in.csv", csv);
  // ASSERT, because without this record file the second run has nothing to read.
  ASSERT_EQ(RunTool({"requests-from-csv", dir / "in.csv", dir / "Zapros.txt"}).status, 0);
  const ToolRun run = RunTool({"requests-to-csv", dir / "Zapros.txt", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, csv);
  EXPECT_EQ(run.err, "");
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

TEST_P(UsageTest, ExplainsTheCommandLine) {
  const UsageCase& c = GetParam();
  const ToolRun run = RunTool(c.args);
  EXPECT_EQ(run.status, c.status);
  // Help that was asked for belongs on standard output; usage shown because of a mistake belongs
  // on standard error, away from any data.
  const std::string& stream = c.status == 0 ? run.out : run.err;
  EXPECT_NE(stream.find(c.text), std::string::npos) << stream;
  EXPECT_NE(stream.find("Usage:"), std::string::npos);
}

// No files are made for the names a, b and c. Status 2 instead of 1 shows that the command line
// was rejected as such, not that a file was missing.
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

// ---- the built program ----------------------------------------------------------

int Shell(const std::string& command) {
  // system returns a wait status, not the exit code itself. A program ended by a signal gives -1,
  // which matches none of the statuses expected below.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and special characters away from the shell; the path itself must not
// contain a single quote.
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
  // Two rows at 56 bytes each make 112.
  EXPECT_EQ(fs::file_size(dir / "Cars.txt"), 2 * 56u);
  // The dash sends the CSV to standard output and the shell puts it into back.csv, so this also
  // shows that nothing else is printed there.
  EXPECT_EQ(
      Shell(exe + " cars-to-csv " + Quoted(dir / "Cars.txt") + " - > " + Quoted(dir / "back.csv")),
      0);
  EXPECT_EQ(ReadFile(dir / "back.csv"), csv);

  // The same kind of failure as in process, now seen from outside: exit status 1, the message on
  // standard error and no output file.
  WriteFile(dir / "bad.csv", kCars + "Ω,1,a,1\n");
  EXPECT_EQ(Shell(exe + " cars-from-csv " + Quoted(dir / "bad.csv") + " " + Quoted(dir / "o") +
                  " 2> " + Quoted(dir / "err")),
            1);
  EXPECT_NE(ReadFile(dir / "err").find("line 2, field brand:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "o"));
  EXPECT_EQ(Shell(exe + " --help > /dev/null"), 0);
}

}  // namespace
