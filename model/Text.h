#pragma once

// The shared rules every layer uses for texts and numbers. A Text holds raw
// Windows-1251 bytes; the model never converts it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

using Text = std::string;

// Byte-wise order: unsigned byte values from the first byte, a proper prefix
// before the longer text. std::string's own comparison already works this way
// (char_traits<char> compares as unsigned char); this names the rule.
inline bool TextLess(std::string_view a, std::string_view b) {
  return a < b;
}

// Upper-cases the first byte by the fixed Windows-1251 table below; every other
// byte of the text stays as it is. Independent of the machine's locales.
Text CapitalizeFirst(Text text);
// The same without a copy where it changes nothing: `text` itself, or
// `scratch` holding the capitalised text.
std::string_view CapitalizeFirst(std::string_view text, std::string& scratch);

// The records' rule: a record made (a constructor, an append, a load) has its
// brand and condition capitalised only when both are given.
inline bool CapitalisesBoth(std::string_view brand, std::string_view condition) {
  return !brand.empty() && !condition.empty();
}
void CapitalizeWhenBothGiven(Text& brand, Text& condition);

// Windows-1251 upper-case form of one byte; bytes with no capital map to themselves.
unsigned char UpperCp1251(unsigned char byte);

// Parses an integer text: spaces (code 32) first, an optional sign, then
// decimal digits or a hexadecimal number after "$", "x", "X", "0x" or "0X",
// and nothing after. Returns no value when the text does not hold a number.
std::optional<std::int32_t> IntegerText(std::string_view text);

// Windows-1251 itself, fixed here so that no machine's locale changes it: the
// character of one byte (none for 0x98, the one byte without a character) and
// the byte of a character (none when the code page lacks it).
std::optional<char32_t> CharOfCp1251(unsigned char byte);
std::optional<unsigned char> Cp1251OfChar(char32_t c);

// Decimal digits, "-" for negative values, nothing else.
Text IntToText(std::int32_t value);

// The same digits without a heap allocation, for rendering many rows.
class IntText {
 public:
  explicit IntText(std::int32_t value);
  std::string_view View() const { return {digits_.data() + first_, digits_.size() - first_}; }

 private:
  std::array<char, 11> digits_{};  // "-2147483648" is the longest; filled from the back
  std::size_t first_ = 0;
};

// Fields joined by one carriage return each, nothing before or after.
Text RowText(std::initializer_list<std::string_view> fields);
// RowText appended to `out`.
void AppendRowText(Text& out, std::initializer_list<std::string_view> fields);
