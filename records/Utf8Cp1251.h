#pragma once

// UTF-8 <-> Windows-1251 for the record-file tool. The record files hold
// Windows-1251 bytes; the CSV side is UTF-8. Plain C++, no locale or iconv, so
// the result is the same on every machine.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Text.h"

// CharOfCp1251 and Cp1251OfChar, the code page itself, come from Text.h.

struct Cp1251Failure {
  enum class Reason {
    InvalidUtf8,     // the input is not well-formed UTF-8
    NotInCp1251,     // a well-formed character the code page lacks
    UnassignedByte,  // a Windows-1251 byte with no character (0x98)
  };
  Reason reason;
  std::size_t offset;    // where the offending bytes start in the input
  std::string sequence;  // the offending bytes as found in the input
};

struct Cp1251Conversion {
  std::string text;                      // the converted text, when there is no failure
  std::optional<Cp1251Failure> failure;  // the first problem found
};

// Strict UTF-8: overlong forms, surrogates, code points above U+10FFFF and
// cut-off sequences are failures.
Cp1251Conversion Utf8ToCp1251(std::string_view utf8);

Cp1251Conversion Cp1251ToUtf8(std::string_view cp1251);

// The bytes as "0xC3 0x28", for messages about bytes that are not characters.
std::string HexBytes(std::string_view bytes);
