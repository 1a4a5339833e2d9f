/*
 * Converts car and request records between their fixed-size binary layout and CSV, in both
 * directions. A Format per record kind holds the field names, capacities and encode and decode
 * functions, so both conversions run one loop for either kind, with four Values in record order as
 * the form in between. From CSV, the text is parsed, the header checked, and each row is counted,
 * parsed and encoded in turn. From records, each one is decoded, its texts turned into UTF-8 and a
 * line built. Output is assigned only once the whole input has passed, so an error leaves it
 * empty.
 */
#include "RecordCsv.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "Csv.h"
#include "RecordLayout.h"
#include "Text.h"
#include "Utf8Cp1251.h"

namespace {

// The isText flag of the matching FieldFormat tells which member counts. storedLength stays 0 for
// integers and for values that come from CSV.
struct Value {
  std::string text;              // Windows-1251 bytes of a text field
  std::int32_t number = 0;       // an integer field
  std::size_t storedLength = 0;  // the length byte as found in a record file
};
using Values = std::array<Value, 4>;

struct FieldFormat {
  std::string_view name;
  bool isText;
  std::size_t capacity;  // characters, for a text field
};

// The order of fields must agree with the indices used in encode and decode, and with brand and
// condition, which are indices into the same four values.
struct Format {
  std::array<FieldFormat, 4> fields;
  std::size_t brand;  // which fields the loaders capitalise
  std::size_t condition;
  std::size_t recordSize;
  void (*encode)(const Values&, std::byte* record);
  Values (*decode)(const std::byte* record);
};

template <TextSlot slot, std::size_t N>
Value TextValue(std::span<const std::byte, N> record) {
  // The length byte is taken raw from the start of the slot, beside the text that ReadTextSlot
  // returns, so that RecordsToCsv can compare it with the capacity.
  return {ReadTextSlot<slot>(record), 0, std::to_integer<std::size_t>(record[slot.offset])};
}

template <IntField field, std::size_t N>
Value IntValue(std::span<const std::byte, N> record) {
  return {{}, ReadInt32Le<field>(record), 0};
}

void EncodeCar(const Values& v, std::byte* out) {
  using R = CarFileRecord;
  // The span takes its size from the layout and not from the pointer, so the caller must pass a
  // whole record; RecordsFromCsv grows its buffer before the call.
  std::span<std::byte, R::kSize> record(out, R::kSize);
  WriteTextSlot<R::Brand>(record, v[0].text);
  WriteInt32Le<R::Year>(record, v[1].number);
  WriteTextSlot<R::Condition>(record, v[2].text);
  WriteInt32Le<R::Price>(record, v[3].number);
}

Values DecodeCar(const std::byte* in) {
  using R = CarFileRecord;
  // Reads kSize bytes from a bare pointer; RecordsToCsv keeps to this by decoding whole records
  // only.
  std::span<const std::byte, R::kSize> record(in, R::kSize);
  return {TextValue<R::Brand>(record), IntValue<R::Year>(record), TextValue<R::Condition>(record),
          IntValue<R::Price>(record)};
}

void EncodeRequest(const Values& v, std::byte* out) {
  using R = RequestFileRecord;
  std::span<std::byte, R::kSize> record(out, R::kSize);
  WriteTextSlot<R::Phone>(record, v[0].text);
  WriteTextSlot<R::Brand>(record, v[1].text);
  WriteTextSlot<R::Condition>(record, v[2].text);
  WriteInt32Le<R::Budget>(record, v[3].number);
}

Values DecodeRequest(const std::byte* in) {
  using R = RequestFileRecord;
  std::span<const std::byte, R::kSize> record(in, R::kSize);
  return {TextValue<R::Phone>(record), TextValue<R::Brand>(record), TextValue<R::Condition>(record),
          IntValue<R::Budget>(record)};
}

constexpr Format kCarFormat{{{{"brand", true, CarFileRecord::Brand.Capacity()},
                              {"year", false, 0},
                              {"condition", true, CarFileRecord::Condition.Capacity()},
                              {"price", false, 0}}},
                            0,
                            2,
                            CarFileRecord::kSize,
                            EncodeCar,
                            DecodeCar};

// The phone comes first here, so brand has index 1, while in a car record it has index 0.
constexpr Format kRequestFormat{{{{"phone", true, RequestFileRecord::Phone.Capacity()},
                                  {"brand", true, RequestFileRecord::Brand.Capacity()},
                                  {"condition", true, RequestFileRecord::Condition.Capacity()},
                                  {"budget", false, 0}}},
                                1,
                                2,
                                RequestFileRecord::kSize,
                                EncodeRequest,
                                DecodeRequest};

const Format& FormatOf(RecordKind kind) {
  // Every kind but Car gets the request format, so a new kind needs its own branch here.
  return kind == RecordKind::Car ? kCarFormat : kRequestFormat;
}

std::string HeaderNames(const Format& format) {
  std::string names;
  for (const FieldFormat& field : format.fields) {
    if (!names.empty()) names += ',';
    names += field.name;
  }
  return names;
}

// The field's name, or its 1-based position when the row has more fields
// than the format.
std::string FieldName(const Format& format, std::size_t position) {
  if (position >= 1 && position <= format.fields.size()) {
    return std::string(format.fields[position - 1].name);
  }
  return std::to_string(position);
}

std::string Where(std::string_view unit, std::size_t number, std::string_view field) {
  return std::string(unit) + " " + std::to_string(number) + ", field " + std::string(field) + ": ";
}

// A UTF-8 value for a message: quoted, control characters made visible, and
// cut (on a character boundary) when long.
std::string Shown(std::string_view utf8) {
  constexpr std::size_t kMost = 60;
  std::string shown = "'";
  std::size_t end = utf8.size();
  if (end > kMost) {
    // Steps back while the first byte to be cut is a continuation byte. With a two-byte character
    // at offsets 59 and 60, end goes from 60 to 59 and the character is left out whole.
    end = kMost;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  }
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      // HexBytes gives "0x1B" for an escape byte; dropping its first two characters leaves "1B" to
      // follow the backslash and x.
      shown += "\\x" + HexBytes(utf8.substr(i, 1)).substr(2);
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (end < utf8.size()) shown += "...";
  return shown + "'";
}

// An optional "-" and decimal digits; leading zeros allowed.
std::optional<std::string> ParseDecimal(std::string_view text, std::int32_t& value) {
  std::string_view digits = text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (text.empty()) return "is empty; a whole number is needed";
  // Checks the text without its minus sign, so "-", "+5" and " 5" are refused here. What gets past
  // is a well-formed number, and the checks below can then fail only because of its size.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return Shown(text) + " is not a whole decimal number";
  }
  // Parsed in 64 bits so that 2147483648 is still read and can be compared with the 32-bit limits.
  // A number too long even for 64 bits comes back as an error code and gets the same message. The
  // caller's value is set only on success.
  std::int64_t wide = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
  if (error != std::errc() || end != text.data() + text.size() ||
      wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return Shown(text) + " is out of range (-2147483648 to 2147483647)";
  }
  value = static_cast<std::int32_t>(wide);
  return std::nullopt;
}

std::optional<std::string> ParseText(std::string_view utf8, std::size_t capacity, Value& value) {
  Cp1251Conversion converted = Utf8ToCp1251(utf8);
  if (converted.failure) {
    const Cp1251Failure& failure = *converted.failure;
    if (failure.reason == Cp1251Failure::Reason::InvalidUtf8) {
      return "not valid UTF-8 (" + HexBytes(failure.sequence) + " at byte " +
             std::to_string(failure.offset + 1) + " of the field)";
    }
    // Utf8ToCp1251 reports just two reasons, so here the sequence is one complete, valid character
    // that can be shown as text.
    return Shown(failure.sequence) + " cannot be written in Windows-1251";
  }
  // The length is measured after conversion, where each character is one byte. Twenty Cyrillic
  // letters take 40 bytes in UTF-8 but count as 20 here and fit a 20-character field.
  if (converted.text.size() > capacity) {
    return Shown(utf8) + " is " + std::to_string(converted.text.size()) +
           " characters long; the field holds at most " + std::to_string(capacity);
  }
  value.text = std::move(converted.text);
  return std::nullopt;
}

std::optional<std::string> CheckHeader(const Format& format, const CsvRow& header) {
  const std::string expected = " (expected the header line " + HeaderNames(format) + ")";
  const std::size_t count = format.fields.size();
  // Runs to the longer of the two lists, so the leftmost difference is reported, be it a wrong
  // name, a missing field or an extra one. The header "brand,year" for cars fails at the third
  // step, with condition missing.
  for (std::size_t i = 0; i < count || i < header.fields.size(); ++i) {
    const std::string where = Where("line", header.line, FieldName(format, i + 1));
    if (i >= header.fields.size()) return where + "missing from the header line" + expected;
    if (i >= count) return where + "one field too many in the header line" + expected;
    if (header.fields[i].text != format.fields[i].name) {
      return where + "found " + Shown(header.fields[i].text) + expected;
    }
  }
  return std::nullopt;
}

// The loaders capitalise brand and condition when both are given; matching
// compares exact bytes, so a lower-case first letter is worth a word.
std::optional<std::string> CapitalisationNote(const Format& format, const Values& values,
                                              std::size_t line) {
  const std::string& brand = values[format.brand].text;
  const std::string& condition = values[format.condition].text;
  if (brand.empty() || condition.empty()) return std::nullopt;
  const Text newBrand = CapitalizeFirst(brand);
  const Text newCondition = CapitalizeFirst(condition);
  if (newBrand == brand && newCondition == condition) return std::nullopt;
  // Both texts are shown even when only one changes. They are held in Windows-1251, so they go
  // back to UTF-8 for the message.
  return "line " + std::to_string(line) +
         ": the program capitalises brand and condition when loading: it will read " +
         Shown(Cp1251ToUtf8(newBrand).text) + " and " + Shown(Cp1251ToUtf8(newCondition).text);
}

}  // namespace

std::string CsvHeader(RecordKind kind) {
  return HeaderNames(FormatOf(kind)) + "\n";
}

Conversion RecordsFromCsv(RecordKind kind, std::string_view csv) {
  const Format& format = FormatOf(kind);
  Conversion result;
  const CsvTable table = ReadCsv(csv);
  if (table.error) {
    result.error = Where("line", table.error->line, FieldName(format, table.error->field)) +
                   table.error->message;
    return result;
  }
  // Empty text, or text of blank lines only, is no error: it gives an empty output and needs no
  // header.
  if (table.rows.empty()) return result;
  if (auto error = CheckHeader(format, table.rows.front())) {
    result.error = std::move(error);
    return result;
  }

  const std::size_t count = format.fields.size();
  std::string records;
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    const CsvRow& row = table.rows[r];
    // The first absent field is the one named: a car row with three fields gives position 4, which
    // is price.
    if (row.fields.size() < count) {
      result.error = Where("line", row.line, FieldName(format, row.fields.size() + 1)) +
                     "missing; each line holds the fields " + HeaderNames(format);
      return result;
    }
    if (row.fields.size() > count) {
      // Uses the line of the first surplus field, which can lie below the start of the row when a
      // quoted text spans several lines.
      result.error = Where("line", row.fields[count].line, FieldName(format, count + 1)) +
                     "one field too many; each line holds the fields " + HeaderNames(format) +
                     " (enclose a text that holds a comma in quotes)";
      return result;
    }
    Values values;
    for (std::size_t i = 0; i < count; ++i) {
      const FieldFormat& fieldFormat = format.fields[i];
      const CsvField& field = row.fields[i];
      auto error = fieldFormat.isText ? ParseText(field.text, fieldFormat.capacity, values[i])
                                      : ParseDecimal(field.text, values[i].number);
      if (error) {
        result.error = Where("line", field.line, fieldFormat.name) + *error;
        return result;
      }
    }
    if (auto note = CapitalisationNote(format, values, row.line)) {
      result.notes.push_back(std::move(*note));
    }
    const std::size_t at = records.size();
    // Growing with zeros first means that bytes the encoder leaves alone are zero. The resize may
    // move the buffer, so the record's address must be taken after it.
    records.resize(at + format.recordSize, '\0');
    format.encode(values, reinterpret_cast<std::byte*>(records.data() + at));
  }
  result.output = std::move(records);
  return result;
}

Conversion RecordsToCsv(RecordKind kind, std::string_view records) {
  const Format& format = FormatOf(kind);
  Conversion result;
  // The header comes first whatever the input, so an empty record file gives a CSV with the header
  // line alone.
  std::string csv = CsvHeader(kind);
  const std::size_t whole = records.size() / format.recordSize;
  for (std::size_t r = 0; r < whole; ++r) {
    const Values values =
        format.decode(reinterpret_cast<const std::byte*>(records.data() + r * format.recordSize));
    std::array<std::string, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldFormat& fieldFormat = format.fields[i];
      if (!fieldFormat.isText) {
        fields[i] = std::to_string(values[i].number);
        continue;
      }
      const std::string where = Where("record", r + 1, fieldFormat.name);
      // Only a note: the value still goes into the CSV with the text that decoding returned.
      if (values[i].storedLength > fieldFormat.capacity) {
        result.notes.push_back(where + "length byte " + std::to_string(values[i].storedLength) +
                               " is above the field's " + std::to_string(fieldFormat.capacity) +
                               " characters; the text is cut at the end of its slot, as the "
                               "program reads it");
      }
      Cp1251Conversion converted = Cp1251ToUtf8(values[i].text);
      if (converted.failure) {
        // Drops the notes gathered from earlier fields, so the error stands alone in the result.
        result.notes.clear();
        // In Windows-1251 one byte is one character, so the byte offset plus one is also the
        // character's position.
        result.error = where + "byte " + HexBytes(converted.failure->sequence) + " at character " +
                       std::to_string(converted.failure->offset + 1) +
                       " has no character in Windows-1251";
        return result;
      }
      fields[i] = std::move(converted.text);
    }
    csv += CsvLine(fields);
  }
  // The division above leaves out an incomplete last record. With 56-byte records, 120 bytes give
  // two rows and a rest of 8.
  if (const std::size_t rest = records.size() % format.recordSize; rest != 0) {
    result.notes.push_back("the last " + std::to_string(rest) + " bytes are less than one " +
                           std::to_string(format.recordSize) +
                           "-byte record and were ignored, as the program ignores them");
  }
  result.output = std::move(csv);
  return result;
}
