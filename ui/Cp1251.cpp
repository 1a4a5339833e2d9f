/*
 * Converts between Windows-1251 bytes and QString, one byte per UTF-16 unit. Decoding puts a
 * replacement character where a byte has none, while encoding fails instead. The validator and the
 * encoder share one lookup, so input the validator accepts can be encoded.
 */
#include "Cp1251.h"

#include <optional>

#include "Text.h"

namespace {

// What a byte without a character shows.
constexpr char16_t kReplacement = 0xFFFD;

// The byte of a character, or -1 when Windows-1251 has none.
int ByteOf(char16_t c) {
  const std::optional<unsigned char> byte = Cp1251OfChar(c);
  return byte ? *byte : -1;
}

}  // namespace

QString FromCp1251(std::string_view bytes) {
  // The loop below writes each of these uninitialized characters exactly once.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    const std::optional<char32_t> c = CharOfCp1251(byte);
    *out++ = QChar(c ? static_cast<char16_t>(*c) : kReplacement);
  }
  return text;
}

std::optional<std::string> ToCp1251(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    const int byte = ByteOf(c.unicode());
    // One character without a byte rejects the whole text; no partial result is returned.
    if (byte < 0) return std::nullopt;
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

bool IsCp1251(QChar c) {
  return ByteOf(c.unicode()) >= 0;
}

QValidator::State Cp1251Validator::validate(QString& input, int& /*pos*/) const {
  for (QChar c : input) {
    if (!IsCp1251(c)) return Invalid;
  }
  // Empty input gets here too and is acceptable.
  return Acceptable;
}
