/*
 * Capitalises, parses and formats Windows-1251 text by fixed tables, so the machine's locale plays
 * no part. One table holds the characters of the upper 128 bytes and serves conversion in both
 * directions; another, computed at compile time, maps each byte to its capital and stands behind
 * all the capitalising functions. Malformed or out-of-range integers and characters without a
 * counterpart come back as no value, not as an exception. Nothing here keeps state between calls.
 */
#include "Text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

// The characters of the bytes 0x80..0xFF; the lower half is ASCII. 0 marks
// 0x98, which Windows-1251 leaves unassigned.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Starts from the identity, so a byte with no capital, or one that is a capital already, maps to
// itself; the later passes overwrite only small letters. In the main Cyrillic run the capital lies
// 0x20 below its small letter: 0xE0 becomes 0xC0 and 0xFF becomes 0xDF.
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // а..я -> А..Я
  for (int c = 0xE0; c <= 0xFF; ++c) table[c] = static_cast<unsigned char>(c - 0x20);
  // The Cyrillic letters outside а..я, small -> capital.
  constexpr std::array<std::array<unsigned char, 2>, 15> kOthers{{
      {0xB8, 0xA8},  // ё Ё
      {0x90, 0x80},  // ђ Ђ
      {0x83, 0x81},  // ѓ Ѓ
      {0x9A, 0x8A},  // љ Љ
      {0x9C, 0x8C},  // њ Њ
      {0x9D, 0x8D},  // ќ Ќ
      {0x9E, 0x8E},  // ћ Ћ
      {0x9F, 0x8F},  // џ Џ
      {0xA2, 0xA1},  // ў Ў
      {0xBC, 0xA3},  // ј Ј
      {0xB4, 0xA5},  // ґ Ґ
      {0xBA, 0xAA},  // є Є
      {0xBE, 0xBD},  // ѕ Ѕ
      {0xB3, 0xB2},  // і І
      {0xBF, 0xAF},  // ї Ї
  }};
  for (const auto& [small, capital] : kOthers) table[small] = capital;
  return table;
}

constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

unsigned char UpperCp1251(unsigned char byte) {
  return kUpper[byte];
}

Text CapitalizeFirst(Text text) {
  if (!text.empty()) text[0] = static_cast<char>(kUpper[static_cast<unsigned char>(text[0])]);
  return text;
}

// The result views either `text` or `scratch`, so it lasts only while the one it points into stays
// unchanged. `scratch` is written only when the first byte really changes.
std::string_view CapitalizeFirst(std::string_view text, std::string& scratch) {
  if (text.empty()) return text;
  const auto first = static_cast<unsigned char>(text[0]);
  if (kUpper[first] == first) return text;
  scratch.assign(text);
  scratch[0] = static_cast<char>(kUpper[first]);
  return scratch;
}

void CapitalizeWhenBothGiven(Text& brand, Text& condition) {
  if (!CapitalisesBoth(brand, condition)) return;
  brand = CapitalizeFirst(std::move(brand));
  condition = CapitalizeFirst(std::move(condition));
}

// Each step narrows the text: spaces, then one sign, then a prefix that chooses hexadecimal or
// decimal. The sign comes before the prefix, so "-$10" gives -16 while "$-10" gives no value.
std::optional<std::int32_t> IntegerText(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view rest = text.substr(pos);
  if (rest.empty()) return std::nullopt;

  // A lone "0" keeps prefix 0 and is read as decimal, and so is "012", which gives 12.
  std::size_t prefix = 0;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    prefix = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    prefix = 2;
  }

  if (prefix != 0) {
    const std::string_view digits = rest.substr(prefix);
    if (digits.empty()) return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      if (significant == 0 && d == 0) continue;  // leading zeros do not count
      // A ninth significant digit would push bits out of the 32-bit pattern. "$00000000FF" still
      // gives 255, but "$100000000" gives no value.
      if (++significant > 8) return std::nullopt;
      pattern = (pattern << 4) | static_cast<std::uint32_t>(d);
    }
    if (negative) pattern = 0u - pattern;  // two's complement, wraps by design
    // The pattern is taken as signed, so "$FFFFFFFF" gives -1 and "$80000000" gives the smallest
    // 32-bit value.
    return static_cast<std::int32_t>(pattern);
  }

  // Decimal: accumulate the magnitude and stop as soon as it leaves 32 bits.
  constexpr std::uint64_t kLimit = 2147483648u;  // magnitude of INT32_MIN
  std::uint64_t magnitude = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the next multiplication starts from at most 2147483648 and
    // cannot overflow 64 bits, however long the text is.
    if (magnitude > kLimit) return std::nullopt;
  }
  // The limit itself fits only with a minus: "-2147483648" is a number here, "2147483648" is not.
  if (!negative && magnitude == kLimit) return std::nullopt;
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(value);
}

Text IntToText(std::int32_t value) {
  return Text(IntText(value).View());
}

IntText::IntText(std::int32_t value) {
  // Two digits at a time from the back: views render millions of numbers.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Negated as unsigned, because the magnitude of -2147483648 has no signed 32-bit form.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::size_t at = digits_.size();
  // For -1234 the loop runs once, putting "34" at places 9 and 10 and leaving 12. The step after
  // it puts "12" at 7 and 8, the minus goes to 6, and first_ becomes 6.
  while (magnitude >= 100) {
    const std::uint32_t pair = magnitude % 100 * 2;
    magnitude /= 100;
    digits_[--at] = kPairs[pair + 1];
    digits_[--at] = kPairs[pair];
  }
  // What is left is below 100. A single digit is written alone so that no leading zero appears,
  // and the value 0 still gives "0".
  if (magnitude >= 10) {
    digits_[--at] = kPairs[magnitude * 2 + 1];
    digits_[--at] = kPairs[magnitude * 2];
  } else {
    digits_[--at] = static_cast<char>('0' + magnitude);
  }
  if (value < 0) digits_[--at] = '-';
  first_ = at;
}

Text RowText(std::initializer_list<std::string_view> fields) {
  Text row;
  AppendRowText(row, fields);
  return row;
}

// The fields must not view `out` itself, since the resize may move its bytes before they are
// copied. An empty field keeps its separator: "A", "" and "B" take 2 + 2 bytes, with two carriage
// returns between the letters.
void AppendRowText(Text& out, std::initializer_list<std::string_view> fields) {
  // Without this the unsigned size() - 1 below would wrap round to a huge size.
  if (fields.size() == 0) return;
  // One resize and plain copies: views render millions of rows.
  std::size_t size = fields.size() - 1;
  for (std::string_view f : fields) size += f.size();
  const std::size_t at = out.size();
  out.resize(at + size);
  char* p = out.data() + at;
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) *p++ = '\r';
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!f.empty()) std::memcpy(p, f.data(), f.size());
    p += f.size();
    first = false;
  }
}

std::optional<char32_t> CharOfCp1251(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char16_t c = kHighHalf[byte - 0x80];
  if (c == 0) return std::nullopt;
  return c;
}

std::optional<unsigned char> Cp1251OfChar(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  // А..я lie in one run at 0xC0..0xFF: most text never reaches the search.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
  // Finds the signs and the letters outside the main run: 0x0401 stands at index 0x28 and gives
  // 0xA8. The 0 that marks 0x98 cannot match, as c is at least 0x80 by now.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}
