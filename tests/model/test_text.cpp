/*
 * Tests the text helpers: reading and writing 32-bit integers, joining fields into rows, ordering
 * texts, and capitalising and converting characters of Windows-1251. Text is handled as bytes, so
 * Cyrillic appears as escapes such as \xE0. Integer parsing is checked against a table of accepted
 * and refused inputs, and writing against std::to_string and back through the parser. The capital
 * letter and code page tests also walk through all 256 byte values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Text.h"

namespace {

// ---- Integer text --------------------------------------------------------

struct IntegerCase {
  const char* name;
  std::string text;
  // Empty when the text must be refused, which keeps refusal apart from a parsed 0.
  std::optional<std::int32_t> value;
};

std::ostream& operator<<(std::ostream& os, const IntegerCase& c) {
  return os << c.name;
}

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, ParsesOrRefuses) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(IntegerText(c.text), c.value) << "text: [" << c.text << "]";
}

const std::optional<std::int32_t> kNone = std::nullopt;

// Leading spaces and one sign may come first, then digits up to the end of the text. The decimal
// limit depends on the sign: 2147483648 is refused, -2147483648 accepted. Hexadecimal digits form
// a bit pattern that is negated afterwards: $FFFFFFFF is -1, so -$FFFFFFFF is 1, and -$80000000
// wraps to itself. In NulInside the literal is split because \02 would be read as one octal
// escape, and the length 3 keeps the text from ending at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Grammar, IntegerTextTest,
    ::testing::Values(
        // decimal
        IntegerCase{"Zero", "0", 0}, IntegerCase{"Plain", "123", 123},
        IntegerCase{"LeadingZeros", "000042", 42}, IntegerCase{"PlusSign", "+7", 7},
        IntegerCase{"MinusSign", "-5", -5}, IntegerCase{"MinusZero", "-0", 0},
        IntegerCase{"Max", "2147483647", 2147483647},
        IntegerCase{"MaxPlusOne", "2147483648", kNone},
        IntegerCase{"Min", "-2147483648", INT32_MIN},
        IntegerCase{"MinMinusOne", "-2147483649", kNone},
        IntegerCase{"MaxWithLeadingZeros", "0002147483647", 2147483647},
        IntegerCase{"HugeDecimal", "99999999999999999999999", kNone},
        IntegerCase{"PlusMax", "+2147483647", 2147483647},
        // spaces
        IntegerCase{"SpacesBefore", "   7", 7}, IntegerCase{"SpaceAfter", "7 ", kNone},
        IntegerCase{"SpaceBetweenDigits", "1 2", kNone},
        IntegerCase{"SpaceAfterSign", "- 5", kNone}, IntegerCase{"SpacesBeforeSign", "  -5", -5},
        IntegerCase{"TabBefore", "\t7", kNone}, IntegerCase{"SpacesOnly", "   ", kNone},
        IntegerCase{"Empty", "", kNone},
        // signs
        IntegerCase{"SignAlone", "-", kNone}, IntegerCase{"PlusAlone", "+", kNone},
        IntegerCase{"TwoSigns", "+-5", kNone}, IntegerCase{"DoubleMinus", "--5", kNone},
        IntegerCase{"SignAfter", "5-", kNone},
        // other characters
        IntegerCase{"Fraction", "2.5", kNone}, IntegerCase{"Letters", "abc", kNone},
        IntegerCase{"DigitsThenLetter", "12a", kNone}, IntegerCase{"Exponent", "1e3", kNone},
        IntegerCase{"NulInside",
                    std::string("1\0"
                                "2",
                                3),
                    kNone},
        IntegerCase{"Cyrillic", "\xE3\xEE\xE4", kNone},
        // hexadecimal prefixes
        IntegerCase{"Dollar", "$10", 16}, IntegerCase{"SmallX", "x1f", 31},
        IntegerCase{"CapitalX", "XFF", 255}, IntegerCase{"ZeroX", "0x10", 16},
        IntegerCase{"ZeroCapitalX", "0XaB", 171}, IntegerCase{"DollarAlone", "$", kNone},
        IntegerCase{"ZeroXAlone", "0x", kNone}, IntegerCase{"XAlone", "x", kNone},
        IntegerCase{"HexBadDigit", "$1G", kNone}, IntegerCase{"HexSpaceAfter", "$1 ", kNone},
        IntegerCase{"HexSpacesBefore", "  $A", 10}, IntegerCase{"PrefixTwice", "$$1", kNone},
        IntegerCase{"DoubleZeroX", "00x1", kNone}, IntegerCase{"DollarZeroX", "$0x1", kNone},
        IntegerCase{"SignAfterPrefix", "$-1", kNone},
        // hexadecimal range: eight significant digits, taken as a 32-bit pattern
        IntegerCase{"EightF", "$FFFFFFFF", -1}, IntegerCase{"HighBit", "$80000000", INT32_MIN},
        IntegerCase{"MaxHex", "$7FFFFFFF", 2147483647},
        IntegerCase{"NineDigits", "$100000000", kNone},
        IntegerCase{"LeadingZerosDoNotCount", "$000000000FFFFFFFF", -1},
        IntegerCase{"AllZeros", "$0000000000000", 0}, IntegerCase{"NegatedHex", "-$10", -16},
        IntegerCase{"PlusHex", "+0x10", 16}, IntegerCase{"NegatedEightF", "-$FFFFFFFF", 1},
        IntegerCase{"NegatedHighBit", "-$80000000", INT32_MIN},
        IntegerCase{"NegatedZeroX", "-0x7FFFFFFF", -2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Integer to text and Row text -----------------------------------------

TEST(IntToTextTest, DecimalWithMinusOnly) {
  const std::pair<std::int32_t, const char*> cases[] = {{0, "0"},
                                                        {7, "7"},
                                                        {-5, "-5"},
                                                        {2005, "2005"},
                                                        {INT32_MAX, "2147483647"},
                                                        {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(IntToText(value), text);
    // The temporary IntText lives until the end of the statement, so the view is compared while
    // its source still exists.
    EXPECT_EQ(IntText(value).View(), text);
  }
}

TEST(IntToTextTest, EveryDigitCountAndSignAgreesWithTheLibrary) {
  std::vector<std::int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1};
  // p is 64-bit because the last step multiplies 1'000'000'000 by 10, which does not fit in 32
  // bits.
  for (std::int64_t p = 1; p <= 1'000'000'000; p *= 10) {
    // For p = 1000 this gives 999, 1000, 1001, 1999 and 5000, around the change of digit count. At
    // the last p, 5 * p is too large for 32 bits and the cast keeps the low bits, 705032704, which
    // is still a usable input.
    for (std::int64_t v : {p - 1, p, p + 1, 2 * p - 1, 5 * p}) {
      values.push_back(static_cast<std::int32_t>(v));
      values.push_back(static_cast<std::int32_t>(-v));
    }
  }
  // The fixed seed gives the same values on each run.
  std::mt19937 random(3);
  for (int i = 0; i < 10'000; ++i) values.push_back(static_cast<std::int32_t>(random()));
  for (std::int32_t v : values) {
    ASSERT_EQ(IntText(v).View(), std::to_string(v)) << v;
    ASSERT_EQ(IntToText(v), std::to_string(v)) << v;
  }
}

TEST(IntToTextTest, RoundTripsThroughIntegerText) {
  // INT32_MIN is the hard one: its digits, 2147483648, exceed INT32_MAX, so its positive value
  // does not fit a signed 32-bit integer.
  for (std::int32_t v : {INT32_MIN, -1, 0, 1, 1999, INT32_MAX}) {
    EXPECT_EQ(IntegerText(IntToText(v)), v);
  }
}

TEST(RowTextTest, JoinsFieldsWithSingleCarriageReturns) {
  EXPECT_EQ(RowText({"Audi", "2005", "Good", "100"}), "Audi\r2005\rGood\r100");
  // Four fields give three separators even when some are empty, so each field keeps its place.
  EXPECT_EQ(RowText({"", "0", "", "0"}), "\r0\r\r0");
  EXPECT_EQ(RowText({"a\rb", "1"}), "a\rb\r1");  // nothing is escaped
  EXPECT_EQ(RowText({"only"}), "only");
  EXPECT_EQ(RowText({}), "");
  Text out = "x\r";
  // Adds to what out already holds and puts no separator before its first field; the \r after x
  // was there before.
  AppendRowText(out, {"a", "", "1"});
  EXPECT_EQ(out, "x\ra\r\r1");
}

// ---- Text order -------------------------------------------------------------

TEST(TextLessTest, OrdersByUnsignedBytesWithPrefixFirst) {
  // As unsigned bytes \x7F is 127 and \x80 is 128, but as a signed char \x80 would be -128 and
  // sort first. The explicit length 2 keeps the zero byte, which a plain literal would lose.
  const std::pair<Text, Text> ordered[] = {
      {"", "A"},         // empty before everything
      {"BMW", "BMWX"},   // proper prefix first
      {"Audi", "audi"},  // capitals before small letters
      {"zz", "\xC0"},    // every Latin letter before Cyrillic
      {"\xA8", "\xC0"},  // Ё (168) before А (192)
      {"\x7F", "\x80"},  // unsigned, not signed bytes
      {std::string("a\0", 2), "a\x01"},
  };
  for (const auto& [lo, hi] : ordered) {
    EXPECT_TRUE(TextLess(lo, hi)) << lo << " < " << hi;
    EXPECT_FALSE(TextLess(hi, lo)) << hi << " !< " << lo;
  }
  // Equal texts are not less than each other, which std::sort requires of an order.
  EXPECT_FALSE(TextLess("Lada", "Lada"));
}

// ---- CapitalizeFirst ------------------------------------------------------

TEST(CapitalizeFirstTest, EverySmallLetterOfTheCodePageBecomesItsCapital) {
  std::string small;
  std::string capital;
  for (char c = 'a'; c <= 'z'; ++c) {
    small += c;
    capital += static_cast<char>(c - 'a' + 'A');
  }
  // In this block the capital lies 0x20 lower, 0xE0 to 0xC0. The letters added after the loop
  // follow no single distance, 0xB8 to 0xA8 but 0x83 to 0x81, so they are listed one by one.
  for (int b = 0xE0; b <= 0xFF; ++b) {
    small += static_cast<char>(b);
    capital += static_cast<char>(b - 0x20);
  }
  // ё ђ ѓ љ њ ќ ћ џ ў ј ґ є ѕ і ї
  small += "\xB8\x90\x83\x9A\x9C\x9D\x9E\x9F\xA2\xBC\xB4\xBA\xBE\xB3\xBF";
  capital += "\xA8\x80\x81\x8A\x8C\x8D\x8E\x8F\xA1\xA3\xA5\xAA\xBD\xB2\xAF";
  ASSERT_EQ(small.size(), capital.size());
  for (std::size_t i = 0; i < small.size(); ++i) {
    // The x after the letter must stay small, so a change beyond the first byte fails too.
    EXPECT_EQ(CapitalizeFirst(std::string(1, small[i]) + "x"), std::string(1, capital[i]) + "x")
        << "byte " << static_cast<int>(static_cast<unsigned char>(small[i]));
  }
}

TEST(CapitalizeFirstTest, EveryOtherByteStaysUnchanged) {
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // Bytes that do change are only counted here; the total of 73 checked below keeps a further
    // one from slipping through this skip.
    if (UpperCp1251(byte) != byte) {
      ++changed;
      continue;
    }
    EXPECT_EQ(CapitalizeFirst(std::string(1, static_cast<char>(b))),
              std::string(1, static_cast<char>(b)));
  }
  EXPECT_EQ(changed, 26 + 32 + 15);  // exactly the small letters above change
  // The micro sign has no capital in the code page; digits, marks, capitals stay.
  for (const char* text : {"\xB5", "7up", " a", ".a", "A", "\xC0", "\xA8"}) {
    // In " a" and ".a" the first character is no letter, and the small letter behind it must not
    // be capitalised instead.
    EXPECT_EQ(CapitalizeFirst(text), text);
  }
}

TEST(CapitalizeFirstTest, ChangesOnlyTheFirstCharacter) {
  EXPECT_EQ(CapitalizeFirst("bmw x5"), "Bmw x5");
  EXPECT_EQ(CapitalizeFirst("\xEB\xE0\xE4\xE0"), "\xCB\xE0\xE4\xE0");  // лада -> Лада
  EXPECT_EQ(CapitalizeFirst(""), "");
}

}  // namespace

// ---- the code page ------------------------------------------------------------

TEST(Cp1251Test, KnownBytesAndCharactersBothWays) {
  // The Latin A at 0x41 and the Cyrillic А at 0xC0 look alike but are different characters, U+0041
  // and U+0410.
  const std::pair<unsigned char, char32_t> pairs[] = {
      {0x41, U'A'}, {0x7F, 0x7F},   {0x80, U'Ђ'}, {0x88, U'€'}, {0xA8, U'Ё'},
      {0xB8, U'ё'}, {0xB9, U'№'},   {0xC0, U'А'}, {0xDF, U'Я'}, {0xE0, U'а'},
      {0xFF, U'я'}, {0xA0, 0x00A0}, {0xA5, U'Ґ'}, {0xB4, U'ґ'}, {0x96, U'–'},
  };
  for (const auto& [byte, c] : pairs) {
    EXPECT_EQ(CharOfCp1251(byte), c) << int{byte};
    EXPECT_EQ(Cp1251OfChar(c), byte) << int{byte};
  }
  // Windows-1251 assigns no character to 0x98.
  EXPECT_EQ(CharOfCp1251(0x98), std::nullopt);
  // Cutting a character to its low byte would give false matches: À is U+00C0, but byte 0xC0 is
  // the Cyrillic А.
  for (char32_t missing : {U'À', U'Ω', U'ӱ', U'\uFFFD', U'\U0001F600'}) {
    EXPECT_EQ(Cp1251OfChar(missing), std::nullopt) << static_cast<unsigned>(missing);
  }
  // The counter is an int because an unsigned char cannot reach 256 and the loop would not end.
  // Each byte that has a character must come back from it, so no two bytes may share one.
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = CharOfCp1251(static_cast<unsigned char>(byte));
    if (c) {
      EXPECT_EQ(Cp1251OfChar(*c), byte) << byte;
    }
  }
}
