/*
 * Converts text between UTF-8 and Windows-1251 by way of Unicode code points, and prints bytes in
 * hexadecimal for messages. One constant table of the upper 128 bytes serves both directions: it
 * is indexed on the way to Unicode and searched on the way back. Each conversion takes one
 * character at a time and stops at the first it cannot carry over, recording the reason, the
 * offset and the bytes; the result's text then holds what was converted before that point.
 */
#include "Utf8Cp1251.h"

#include <array>
#include <cstdint>
#include <cstdio>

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

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+0416 splits into 0x10 and 0x16, which gives the bytes 0xD0 0x96.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Success has to be judged by length, because a character of 0 with length 1 is a valid NUL.
struct Decoded {
  char32_t character;
  std::size_t length;  // 0 when the bytes at the position are not UTF-8
};

// One character at `at`, which must lie inside `text`.
Decoded DecodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;  // the smallest code point this length may carry
  if (lead < 0x80) return {lead, 1};
  // 0xC0 and 0xC1 are left out, as they could only begin a needlessly long form of an ASCII
  // character. Bytes 0x80 to 0xBF never begin a character and end up in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is refused before the loop would read past it.
  if (text.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    // Each further byte adds six bits: 0xD0 0x96 starts with 0x10 and becomes 0x400 plus 0x16,
    // which is U+0416.
    c = (c << 6) | (next & 0x3F);
  }
  // The lead byte alone does not settle validity. 0xE0 0x80 0xAF has the right shape but carries
  // 0x2F, below the 0x800 that three bytes must reach; surrogates and values above 0x10FFFF are
  // refused as well.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

}  // namespace

std::optional<char32_t> CharOfCp1251(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char16_t c = kHighHalf[byte - 0x80];
  if (c == 0) return std::nullopt;
  return c;
}

std::optional<unsigned char> Cp1251OfChar(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  // The position in the table gives the byte: U+0416 is found at index 0x46 and becomes 0xC6.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] != 0 && kHighHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

Cp1251Conversion Utf8ToCp1251(std::string_view utf8) {
  Cp1251Conversion result;
  // Each character takes at least one byte in UTF-8 and exactly one here, so the text never
  // outgrows this.
  result.text.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Decoded decoded = DecodeUtf8(utf8, at);
    if (decoded.length == 0) {
      // No length is known for a broken sequence, so just the byte where decoding began is
      // recorded.
      result.failure =
          Cp1251Failure{Cp1251Failure::Reason::InvalidUtf8, at, std::string(utf8.substr(at, 1))};
      return result;
    }
    const auto byte = Cp1251OfChar(decoded.character);
    if (!byte) {
      result.failure = Cp1251Failure{Cp1251Failure::Reason::NotInCp1251, at,
                                     std::string(utf8.substr(at, decoded.length))};
      return result;
    }
    result.text += static_cast<char>(*byte);
    at += decoded.length;
  }
  return result;
}

Cp1251Conversion Cp1251ToUtf8(std::string_view cp1251) {
  Cp1251Conversion result;
  // Two bytes per character suffice for Cyrillic; a few signs such as U+20AC take three, and the
  // string then grows if it must.
  result.text.reserve(cp1251.size() * 2);
  for (std::size_t at = 0; at < cp1251.size(); ++at) {
    const auto c = CharOfCp1251(static_cast<unsigned char>(cp1251[at]));
    if (!c) {
      result.failure = Cp1251Failure{Cp1251Failure::Reason::UnassignedByte, at,
                                     std::string(cp1251.substr(at, 1))};
      return result;
    }
    AppendUtf8(result.text, *c);
  }
  return result;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (char b : bytes) {
    char hex[8];
    // Going through unsigned char keeps a byte such as 0x98 from being widened as a negative
    // number where char is signed. Each byte then prints as four characters, which fit the buffer
    // with their terminator.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(b)));
    if (!out.empty()) out += ' ';
    out += hex;
  }
  return out;
}
