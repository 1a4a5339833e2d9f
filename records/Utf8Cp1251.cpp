/*
 * Converts text between UTF-8 and Windows-1251 one character at a time, with a Unicode code point
 * as the step between. Utf8ToCp1251 decodes with DecodeUtf8 and looks up the byte; Cp1251ToUtf8
 * looks up the character and encodes it with AppendUtf8. Both stop at the first problem and return
 * its offset and bytes, with the text converted so far still in the result.
 */
#include "Utf8Cp1251.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

// Splits the code point into groups of six bits, lowest group last. U+0416 takes two bytes: 0x416
// >> 6 is 0x10, giving 0xD0, and the low bits 0x16 give 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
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
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of characters below
  // 0x80.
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
  // The subtraction cannot wrap, since `at` lies inside the text.
  if (text.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule out every bad form: E0 9F BF decodes to 0x7FF, below the
  // 0x800 that three bytes must carry, and F4 90 80 80 gives 0x110000.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

}  // namespace

Cp1251Conversion Utf8ToCp1251(std::string_view utf8) {
  Cp1251Conversion result;
  // Each character becomes one byte, so the output never outgrows this.
  result.text.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Decoded decoded = DecodeUtf8(utf8, at);
    if (decoded.length == 0) {
      // Only the first byte is reported, as a malformed sequence has no reliable length.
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
  // Two bytes per character is an estimate; the euro sign needs three, and the string then grows
  // as needed.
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
    // Going through unsigned char keeps a byte such as 0xC3 from being sign-extended to 0xFFFFFFC3
    // where char is signed.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(b)));
    if (!out.empty()) out += ' ';
    out += hex;
  }
  return out;
}
