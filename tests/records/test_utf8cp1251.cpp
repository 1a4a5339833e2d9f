/*
 * Checks the conversion between UTF-8 and Windows-1251 in both directions. One test walks the byte
 * table itself, one table of pairs is converted down and back up, and another lists inputs that
 * must be refused, with the reason, byte offset and offending bytes expected for each. Successful
 * conversions leave the failure empty, so the tests look at it before they compare text or read
 * its fields.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Utf8Cp1251.h"

namespace {

// Every assigned byte goes to a character and back to itself; 0x98 has none.
TEST(Cp1251Table, EveryByteButUnassignedRoundTrips) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = CharOfCp1251(static_cast<unsigned char>(byte));
    if (byte == 0x98) {
      EXPECT_FALSE(c.has_value());
      continue;
    }
    // Has to be an ASSERT: it leaves the test before the next line dereferences an empty optional.
    ASSERT_TRUE(c.has_value()) << "byte " << byte;
    EXPECT_EQ(Cp1251OfChar(*c), static_cast<unsigned char>(byte)) << "byte " << byte;
  }
}

struct MappingCase {
  // Also becomes the test name's suffix, so it must be unique within its table and hold only
  // letters and digits.
  const char* name;
  std::string utf8;
  std::string cp1251;
};

std::ostream& operator<<(std::ostream& os, const MappingCase& c) {
  return os << c.name;
}

class Cp1251MappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Cp1251MappingTest, ConvertsBothWays) {
  const MappingCase& c = GetParam();
  const Cp1251Conversion down = Utf8ToCp1251(c.utf8);
  ASSERT_FALSE(down.failure.has_value());
  EXPECT_EQ(down.text, c.cp1251);
  const Cp1251Conversion up = Cp1251ToUtf8(c.cp1251);
  ASSERT_FALSE(up.failure.has_value());
  EXPECT_EQ(up.text, c.utf8);
}

// The Nul pair is built with a count because a plain literal would end at the zero byte and give
// an empty string.
INSTANTIATE_TEST_SUITE_P(
    KnownPairs, Cp1251MappingTest,
    ::testing::Values(MappingCase{"Empty", "", ""}, MappingCase{"Ascii", "Kia 2010", "Kia 2010"},
                      MappingCase{"Nul", std::string(1, '\0'), std::string(1, '\0')},
                      MappingCase{"CapitalA", "А", "\xC0"}, MappingCase{"SmallYa", "я", "\xFF"},
                      MappingCase{"CapitalYo", "Ё", "\xA8"}, MappingCase{"SmallYo", "ё", "\xB8"},
                      MappingCase{"Numero", "№", "\xB9"}, MappingCase{"Euro", "€", "\x88"},
                      MappingCase{"NoBreakSpace", "\u00A0", "\xA0"},
                      MappingCase{"UkrainianGhe", "ґ", "\xB4"},
                      MappingCase{"Word", "Лада Нива", "\xCB\xE0\xE4\xE0 \xCD\xE8\xE2\xE0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::string utf8;
  Cp1251Failure::Reason reason;
  // Counted in bytes of the input, not characters: in the Emoji case two Cyrillic letters of two
  // bytes each come first, giving 4.
  std::size_t offset;
  // A well-formed character without a Windows-1251 byte is expected whole, but malformed input
  // yields just the byte at the offset: E2 82 before an ASCII letter reports E2 alone.
  std::string sequence;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
  return os << c.name;
}

class Utf8FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Utf8FailureTest, ReportsFirstProblem) {
  const FailureCase& c = GetParam();
  const Cp1251Conversion result = Utf8ToCp1251(c.utf8);
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(result.failure->reason, c.reason);
  EXPECT_EQ(result.failure->offset, c.offset);
  EXPECT_EQ(result.failure->sequence, c.sequence);
}

using Reason = Cp1251Failure::Reason;

// The CutOffBeforeAscii literal is split because a hex escape takes in every hex digit after it,
// so the letter a would join \x82.
INSTANTIATE_TEST_SUITE_P(
    BadInput, Utf8FailureTest,
    ::testing::Values(
        FailureCase{"Omega", "aΩ", Reason::NotInCp1251, 1, "Ω"},
        FailureCase{"Emoji", "Да😀", Reason::NotInCp1251, 4, "😀"},
        FailureCase{"ReplacementChar", "\uFFFD", Reason::NotInCp1251, 0, "\uFFFD"},
        FailureCase{"LoneContinuation", "a\x80", Reason::InvalidUtf8, 1, "\x80"},
        FailureCase{"CutOffAtEnd", "ab\xD0", Reason::InvalidUtf8, 2, "\xD0"},
        FailureCase{"CutOffBeforeAscii",
                    "\xE2\x82"
                    "a",
                    Reason::InvalidUtf8, 0, "\xE2"},
        FailureCase{"OverlongSlash", "\xC0\xAF", Reason::InvalidUtf8, 0, "\xC0"},
        FailureCase{"OverlongThreeBytes", "\xE0\x80\xAF", Reason::InvalidUtf8, 0, "\xE0"},
        FailureCase{"Surrogate", "\xED\xA0\x80", Reason::InvalidUtf8, 0, "\xED"},
        FailureCase{"AboveUnicode", "\xF4\x90\x80\x80", Reason::InvalidUtf8, 0, "\xF4"},
        FailureCase{"LeadF5", "\xF5\x80\x80\x80", Reason::InvalidUtf8, 0, "\xF5"},
        FailureCase{"Latin1Byte", "caf\xE9", Reason::InvalidUtf8, 3, "\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1251ToUtf8, UnassignedByteIsAFailure) {
  const Cp1251Conversion result = Cp1251ToUtf8("ab\x98");
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(result.failure->reason, Reason::UnassignedByte);
  EXPECT_EQ(result.failure->offset, 2u);
  EXPECT_EQ(HexBytes(result.failure->sequence), "0x98");
}

}  // namespace
