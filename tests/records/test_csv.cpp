/*
 * Runs the CSV reader and writer through tables of cases. A ReadCase reaches ExpectTable twice,
 * once through ReadCsv on the whole text and once through a CsvReader fed in small pieces, so both
 * paths must give the same rows, starting lines and error position. A LineCase goes the other way:
 * CsvLine must give the exact bytes, and ReadCsv must turn them back into the same fields. The
 * last test limits how many fields of a row are kept and checks that a fault past that limit is
 * still found.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Csv.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct ReadCase {
  const char* name;
  std::string text;
  Rows rows;                       // expected when there is no error
  std::vector<std::size_t> lines;  // the line each expected row starts on
  std::size_t errorLine = 0;       // 0: no error expected
  // Counted from 1, as the line is: the quote in a,b"c stands in the second field, so that case
  // holds 1 and 2.
  std::size_t errorField = 0;
};

// GoogleTest prints a parameter through this operator. It is found by argument-dependent lookup,
// so it has to stay in the namespace of ReadCase.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
  return os << c.name;
}

class CsvReadTest : public ::testing::TestWithParam<ReadCase> {};

// A failed ASSERT_ leaves only this function, and the caller goes on. When an error is expected,
// only its position and a non-empty message are compared; rows read before the fault are not
// looked at, so the fault cases list none.
void ExpectTable(const ReadCase& c, const CsvTable& table) {
  if (c.errorLine != 0) {
    ASSERT_TRUE(table.error.has_value());
    EXPECT_EQ(table.error->line, c.errorLine);
    EXPECT_EQ(table.error->field, c.errorField);
    EXPECT_FALSE(table.error->message.empty());
    return;
  }
  // The message is streamed only when the assertion fails, so the empty optional is not
  // dereferenced for a good table.
  ASSERT_FALSE(table.error.has_value()) << table.error->message;
  Rows rows;
  std::vector<std::size_t> lines;
  for (const CsvRow& row : table.rows) {
    rows.emplace_back();
    for (const CsvField& field : row.fields) rows.back().push_back(field.text);
    lines.push_back(row.line);
  }
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(lines, c.lines);
}

TEST_P(CsvReadTest, ReadsRowsOrNamesTheFault) {
  ExpectTable(GetParam(), ReadCsv(GetParam().text));
}

// The reader takes its input a piece at a time; a line end, a quote pair or
// the byte order mark split between pieces reads as a whole one.
TEST_P(CsvReadTest, ReadsTheSameInAnyPieces) {
  // Pieces of 1 split every CR LF, every doubled quote and the three-byte mark; the other sizes
  // move the cuts, 2 for instance to just after the second byte of the mark.
  for (const std::size_t piece : {1, 2, 3, 5}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::istringstream in(GetParam().text);
    // SIZE_MAX lifts the limit on kept fields, so whole rows are there to compare.
    CsvReader reader(in, SIZE_MAX, piece);
    CsvTable table;
    for (CsvRow row; reader.Next(row);) table.rows.push_back(row);
    // Next gives false at the end of the input and at a fault alike; the error tells the two
    // apart.
    table.error = reader.Error();
    EXPECT_FALSE(reader.ReadFailed());
    ExpectTable(GetParam(), table);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4180, CsvReadTest,
    ::testing::Values(
        ReadCase{"Empty", "", {}, {}}, ReadCase{"OneRowNoFinalNewline", "a,b", {{"a", "b"}}, {1}},
        ReadCase{"LfLines", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"CrLfLines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase{"EmptyFields", ",,\n", {{"", "", ""}}, {1}},
        ReadCase{"SpacesKept", " a , b \n", {{" a ", " b "}}, {1}},
        ReadCase{"QuotedComma", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
        ReadCase{"DoubledQuote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
        ReadCase{"QuotedEmpty", "\"\",x\n", {{"", "x"}}, {1}},
        ReadCase{"QuotedLfCountsLines", "\"a\nb\",c\nd,e\n", {{"a\nb", "c"}, {"d", "e"}}, {1, 3}},
        ReadCase{"QuotedCrLfKept", "\"a\r\nb\",c\r\n", {{"a\r\nb", "c"}}, {1}},
        ReadCase{"BlankLinesSkipped", "a\n\n\nb\n", {{"a"}, {"b"}}, {1, 4}},
        ReadCase{"QuotedEmptyLineIsARow", "\"\"\n", {{""}}, {1}},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBFh,i\n", {{"h", "i"}}, {1}},
        ReadCase{"Utf8Untouched", "Лада,отличное\n", {{"Лада", "отличное"}}, {1}},
        ReadCase{"UnterminatedQuote", "a,b\nc,\"open\n\nrest", {}, {}, 2, 2},
        ReadCase{"QuoteInPlainField", "a,b\"c\n", {}, {}, 1, 2},
        ReadCase{"TextAfterClosingQuote", "x\n\"a\"b,c\n", {}, {}, 2, 1},
        ReadCase{"LoneCrLines", "a\rb\r\r\nc", {{"a"}, {"b"}, {"c"}}, {1, 2, 4}},
        ReadCase{"QuotedCrKept", "\"a\rb\",\"\r\"\n", {{"a\rb", "\r"}}, {1}},
        ReadCase{"FieldAtTheLimit",
                 "x," + std::string(kMaxCsvField, 'y') + "\n",
                 {{"x", std::string(kMaxCsvField, 'y')}},
                 {1}},
        ReadCase{"FieldBeyondTheLimit", "x\ny," + std::string(kMaxCsvField + 1, 'z'), {}, {}, 2, 2},
        ReadCase{"QuotedFieldBeyondTheLimit",
                 "\"" + std::string(kMaxCsvField, 'z') + "\"\"\"\n",
                 {},
                 {},
                 1,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::vector<std::string> fields;
  std::string line;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
  return os << c.name;
}

const std::string kMark = "\xEF\xBB\xBF";  // the UTF-8 byte order mark

class CsvLineTest : public ::testing::TestWithParam<LineCase> {};

// Writing quotes only where needed, and reading the line back gives the fields.
TEST_P(CsvLineTest, QuotesWhereNeededAndReadsBack) {
  const LineCase& c = GetParam();
  EXPECT_EQ(CsvLine(c.fields), c.line);
  const CsvTable table = ReadCsv(c.line);
  ASSERT_FALSE(table.error.has_value());
  // An ASSERT, because rows[0] is read below.
  ASSERT_EQ(table.rows.size(), 1u);
  std::vector<std::string> back;
  for (const CsvField& field : table.rows[0].fields) back.push_back(field.text);
  EXPECT_EQ(back, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, CsvLineTest,
    ::testing::Values(LineCase{"Plain", {"Лада", "2010"}, "Лада,2010\n"},
                      LineCase{"EmptyMiddle", {"a", "", "0"}, "a,,0\n"},
                      LineCase{"Comma", {"a,b", "1"}, "\"a,b\",1\n"},
                      LineCase{"Quote", {"5\" wheels", "1"}, "\"5\"\" wheels\",1\n"},
                      LineCase{"Lf", {"a\nb", "1"}, "\"a\nb\",1\n"},
                      LineCase{"Cr", {"a\rb", "1"}, "\"a\rb\",1\n"},
                      LineCase{"LeadingSpace", {" a", "1"}, " a,1\n"},
                      // Written bare, it would be an empty line, which holds no row.
                      LineCase{"LoneEmptyField", {""}, "\"\"\n"},
                      // Bare at the start of a file, the mark would be skipped.
                      LineCase{"ByteOrderMarkFirst", {kMark + "a", "1"}, "\"" + kMark + "a\",1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A row longer than the fields kept is still read to its end and checked,
// but only its first fields are kept.
TEST(CsvReader, KeepsTheFirstFieldsOfALongRow) {
  std::istringstream in("a,b,c,d\ne,f\ng,h,i,\"j\"k\n");
  // With 3 fields kept, the first row loses d, the second stays under the limit, and the third has
  // its fault in field 4, where k follows a closing quote.
  CsvReader reader(in, 3);
  CsvRow row;
  ASSERT_TRUE(reader.Next(row));
  EXPECT_EQ(row.fields.size(), 3u);
  EXPECT_EQ(row.fields[2].text, "c");
  ASSERT_TRUE(reader.Next(row));
  // The same row object is passed again, so Next has to drop the three fields of the row before.
  EXPECT_EQ(row.fields.size(), 2u);
  EXPECT_EQ(row.line, 2u);
  EXPECT_FALSE(reader.Next(row));
  ASSERT_TRUE(reader.Error().has_value());
  EXPECT_EQ(reader.Error()->line, 3u);
  EXPECT_EQ(reader.Error()->field, 4u);
}

}  // namespace
