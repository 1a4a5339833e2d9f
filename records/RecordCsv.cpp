/*
 * Turns CSV text into fixed-size binary records and back, for two record kinds that share one
 * table-driven path. A constant table per kind gives the column names, text capacities and a pair
 * of encode and decode functions, and both directions work through it with a four-element array
 * indexed by column. Towards records, a row is read, parsed field by field, checked, encoded and
 * written; towards CSV, whole records are decoded from a buffer, converted to UTF-8 and written as
 * lines. Faults end a conversion, while notes go to the caller's sink and let it run on. Output is
 * written as the input is read, so a conversion that stops early leaves the earlier rows in the
 * output stream.
 */
#include "RecordCsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <sstream>

#include "Csv.h"
#include "RecordLayout.h"
#include "Text.h"
#include "Utf8Cp1251.h"

namespace {

// One field of either sort; the column's FieldFormat::isText tells which member counts.
// storedLength is filled by decoding a text field and is not used by the encoders.
struct Value {
  std::string text;              // Windows-1251 bytes of a text field
  std::int32_t number = 0;       // an integer field
  std::size_t storedLength = 0;  // the length byte as found in a record file
};
using Values = std::array<Value, 4>;

// One CSV column. The capacity counts Windows-1251 bytes, one per character, and is 0 and unread
// for an integer.
struct FieldFormat {
  std::string_view name;
  bool isText;
  std::size_t capacity;  // characters, for a text field
};

// Everything that differs between the record kinds. The order of `fields` is at once the CSV
// column order and the index into Values, so encode, decode and the two indexes below must change
// with it.
struct Format {
  std::array<FieldFormat, 4> fields;
  std::size_t brand;  // which fields the loaders capitalise
  std::size_t condition;
  std::size_t recordSize;
  // Both functions take a bare pointer and rely on recordSize bytes being there.
  void (*encode)(const Values&, std::byte* record);
  Values (*decode)(const std::byte* record);
};

// Keeps the raw length byte, which stands at the slot's offset, beside the text read, so that
// RecordsToCsv can report a length above the slot's capacity.
template <TextSlot slot, std::size_t N>
Value TextValue(std::span<const std::byte, N> record) {
  return {ReadTextSlot<slot>(record), 0, std::to_integer<std::size_t>(record[slot.offset])};
}

template <IntField field, std::size_t N>
Value IntValue(std::span<const std::byte, N> record) {
  return {{}, ReadInt32Le<field>(record), 0};
}

// The indexes follow the columns of kCarFormat: 0 brand, 1 year, 2 condition, 3 price. Swapping
// two of the same sort would still compile and would exchange the fields in the record.
void EncodeCar(const Values& v, std::byte* out) {
  using R = CarFileRecord;
  std::span<std::byte, R::kSize> record(out, R::kSize);
  WriteTextSlot<R::Brand>(record, v[0].text);
  WriteInt32Le<R::Year>(record, v[1].number);
  WriteTextSlot<R::Condition>(record, v[2].text);
  WriteInt32Le<R::Price>(record, v[3].number);
}

// The inverse of EncodeCar; the braces must list the fields in column order.
Values DecodeCar(const std::byte* in) {
  using R = CarFileRecord;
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

// The 0 and 2 after the columns are the positions of brand and condition within them.
constexpr Format kCarFormat{{{{"brand", true, CarFileRecord::Brand.Capacity()},
                              {"year", false, 0},
                              {"condition", true, CarFileRecord::Condition.Capacity()},
                              {"price", false, 0}}},
                            0,
                            2,
                            CarFileRecord::kSize,
                            EncodeCar,
                            DecodeCar};

// The phone comes first here, so brand is column 1; condition is column 2 in both formats.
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
  return kind == RecordKind::Car ? kCarFormat : kRequestFormat;
}

// Without a line end, as messages quote it too: for cars it is "brand,year,condition,price".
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
  // Counted in bytes of UTF-8, not in characters.
  constexpr std::size_t kMost = 60;
  std::string shown = "'";
  std::size_t end = utf8.size();
  if (end > kMost) {
    // utf8[end] is the first byte left out. While that is a continuation byte, the cut would split
    // a character, so it moves back: a two-byte character at offsets 59 and 60 moves the end to 59
    // and is left out whole. The test for 0 stops the loop on text made of nothing but
    // continuation bytes.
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
      shown += "\\x" + HexBytes(utf8.substr(i, 1)).substr(2);
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (end < utf8.size()) shown += "...";
  return shown + "'";
}

// Where the first byte below 32 is, or npos. In UTF-8 and in Windows-1251
// alike such a byte is always a character of its own.
std::size_t FirstControl(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up, Cyrillic letters among them, would
  // be negative and count as below 0x20.
  const auto control = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return control == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(control - text.begin());
}

// An optional "-" and decimal digits; leading zeros allowed.
std::optional<std::string> ParseDecimal(std::string_view text, std::int32_t& value) {
  std::string_view digits = text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (text.empty()) return "is empty; a whole number is needed";
  // The sign is taken off for this test only. A lone "-" leaves no digits and is refused, as are
  // "+5", " 5" and "1.0".
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return Shown(text) + " is not a whole decimal number";
  }
  std::int64_t wide = 0;
  // Parsed in 64 bits so that a value just outside 32 bits can still be compared: 2147483648 fits
  // `wide` and fails on the maximum, while a number of thirty digits fails through `error`. "007"
  // gives 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
  if (error != std::errc() || end != text.data() + text.size() ||
      wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return Shown(text) + " is out of range (-2147483648 to 2147483647)";
  }
  value = static_cast<std::int32_t>(wide);
  return std::nullopt;
}

// Returns the message of the first fault, or nothing on success; `value` is changed only on
// success. Conversion comes first because the later checks count characters, and the converted
// text has one byte for each.
std::optional<std::string> ParseText(std::string_view utf8, std::size_t capacity, Value& value) {
  Cp1251Conversion converted = Utf8ToCp1251(utf8);
  if (converted.failure) {
    const Cp1251Failure& failure = *converted.failure;
    if (failure.reason == Cp1251Failure::Reason::InvalidUtf8) {
      return "not valid UTF-8 (" + HexBytes(failure.sequence) + " at byte " +
             std::to_string(failure.offset + 1) + " of the field)";
    }
    return Shown(failure.sequence) + " cannot be written in Windows-1251";
  }
  // The position found is a character number, unlike the byte offset in the UTF-8 message above.
  if (const std::size_t at = FirstControl(converted.text); at != std::string::npos) {
    return Shown(utf8) + " holds the control character " + HexBytes(converted.text.substr(at, 1)) +
           " (character " + std::to_string(at + 1) +
           "); a text may not hold tabs, line breaks or other codes below 32, which the "
           "program's tables cannot show";
  }
  // Measured after conversion: five Cyrillic letters are ten bytes in UTF-8 but take five here.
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
  // Runs to the longer of the two lists, so that both a missing and a surplus name are met. For
  // cars, three right names fail at i = 3 with "price" missing, and a fifth name fails at i = 4 as
  // field 5. Names must match exactly, in order and in case.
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
  // Copies, so that the note only foretells the change: the record gets the text as it stands in
  // the CSV.
  Text newBrand = brand;
  Text newCondition = condition;
  CapitalizeWhenBothGiven(newBrand, newCondition);
  if (newBrand == brand && newCondition == condition) return std::nullopt;
  return "line " + std::to_string(line) +
         ": the program capitalises brand and condition when loading: it will read " +
         Shown(Cp1251ToUtf8(newBrand).text) + " and " + Shown(Cp1251ToUtf8(newCondition).text);
}

}  // namespace

std::string CsvHeader(RecordKind kind) {
  return HeaderNames(FormatOf(kind)) + "\n";
}

// Stops at the first fault. Records of the rows before it have then been written already, so the
// caller has to discard the output unless the outcome is Done.
StreamOutcome RecordsFromCsv(RecordKind kind, std::istream& csv, std::ostream& records,
                             const NoteSink& note, std::size_t chunk) {
  const Format& format = FormatOf(kind);
  const std::size_t count = format.fields.size();
  // One field beyond the format is enough to tell a line that has too many.
  CsvReader reader(csv, count + 1, chunk);
  const auto fault = [](std::string error) {
    return StreamOutcome{StreamStatus::BadInput, std::move(error)};
  };
  // Meant for use after Next() returned false, which alone does not tell a normal end from a fault
  // or a broken stream.
  const auto ended = [&]() -> StreamOutcome {
    if (reader.ReadFailed()) return {StreamStatus::ReadFailed, {}};
    if (const auto& error = reader.Error()) {
      return fault(Where("line", error->line, FieldName(format, error->field)) + error->message);
    }
    return {};
  };

  CsvRow row;
  // An input without any row, empty or of blank lines only, has no header to check and ends here
  // with no records.
  if (!reader.Next(row)) return ended();
  if (auto error = CheckHeader(format, row)) return fault(std::move(*error));

  // Large enough for either kind; only the first recordSize bytes are encoded and written.
  std::array<std::byte, std::max(CarFileRecord::kSize, RequestFileRecord::kSize)> record{};
  while (reader.Next(row)) {
    // The first absent column is named: a car row of two fields is reported at "condition",
    // position 3.
    if (row.fields.size() < count) {
      return fault(Where("line", row.line, FieldName(format, row.fields.size() + 1)) +
                   "missing; each line holds the fields " + HeaderNames(format));
    }
    // The reader keeps one surplus field, so fields[count] exists here. Its own line is reported,
    // which can lie below row.line when an earlier quoted field spans several lines.
    if (row.fields.size() > count) {
      return fault(Where("line", row.fields[count].line, FieldName(format, count + 1)) +
                   "one field too many; each line holds the fields " + HeaderNames(format) +
                   " (enclose a text that holds a comma in quotes)");
    }
    Values values;
    for (std::size_t i = 0; i < count; ++i) {
      const FieldFormat& fieldFormat = format.fields[i];
      const CsvField& field = row.fields[i];
      auto error = fieldFormat.isText ? ParseText(field.text, fieldFormat.capacity, values[i])
                                      : ParseDecimal(field.text, values[i].number);
      // The line on which this field starts, not the row's.
      if (error) return fault(Where("line", field.line, fieldFormat.name) + *error);
    }
    if (auto capitalised = CapitalisationNote(format, values, row.line)) {
      note(std::move(*capitalised));
    }
    // The array is reused, so bytes that encode does not set would otherwise keep those of the
    // record before.
    record.fill(std::byte{0});
    format.encode(values, record.data());
    records.write(reinterpret_cast<const char*>(record.data()),
                  static_cast<std::streamsize>(format.recordSize));
    // Checked after each record, so that a long input is not parsed on for a dead output. Nothing
    // is flushed here: a buffered stream may still fail when the caller flushes it.
    if (!records) return {StreamStatus::WriteFailed, {}};
  }
  return ended();
}

// The header goes out even when no record follows. As in the other direction, rows written before
// a fault stay in the output.
StreamOutcome RecordsToCsv(RecordKind kind, std::istream& records, std::ostream& csv,
                           const NoteSink& note, std::size_t chunk) {
  const Format& format = FormatOf(kind);
  csv << CsvHeader(kind);
  if (!csv) return {StreamStatus::WriteFailed, {}};
  // Whole records at a time; only the end of the input leaves a part.
  const std::size_t span = std::max<std::size_t>(chunk / format.recordSize, 1) * format.recordSize;
  // With records of 100 bytes, a chunk of 250 gives a buffer of 200 and a chunk of 60 one of 100,
  // so no record is split between two reads.
  const std::unique_ptr<char[]> buffer(new char[span]);
  std::size_t number = 0;
  std::size_t rest = 0;
  std::array<std::string, 4> fields;
  while (rest == 0) {
    records.read(buffer.get(), static_cast<std::streamsize>(span));
    const auto size = static_cast<std::size_t>(records.gcount());
    // Only bad() counts as failure: a short read at the end of the input sets the fail bit as
    // well, and its bytes are still wanted.
    if (records.bad()) return {StreamStatus::ReadFailed, {}};
    if (size == 0) break;
    // Non-zero only when the input ends inside a record, as a read stops short of `span` only at
    // the end or on failure. With 100-byte records, 150 bytes give one record and a rest of 50,
    // and the loop ends.
    rest = size % format.recordSize;
    for (std::size_t at = 0; at + format.recordSize <= size; at += format.recordSize) {
      ++number;
      const Values values = format.decode(reinterpret_cast<const std::byte*>(buffer.get() + at));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldFormat& fieldFormat = format.fields[i];
        if (!fieldFormat.isText) {
          fields[i] = std::to_string(values[i].number);
          continue;
        }
        // Built on call, so that records without anything to report cost no message text.
        const auto where = [&] { return Where("record", number, fieldFormat.name); };
        if (values[i].storedLength > fieldFormat.capacity) {
          note(where() + "length byte " + std::to_string(values[i].storedLength) +
               " is above the field's " + std::to_string(fieldFormat.capacity) +
               " characters; the text is cut at the end of its slot, as the program reads it");
        }
        Cp1251Conversion converted = Cp1251ToUtf8(values[i].text);
        // Unlike the odd length above, this ends the conversion: the byte has no UTF-8 form to
        // write.
        if (converted.failure) {
          return {StreamStatus::BadInput,
                  where() + "byte " + HexBytes(converted.failure->sequence) + " at character " +
                      std::to_string(converted.failure->offset + 1) +
                      " has no character in Windows-1251"};
        }
        // Looked for in the stored bytes, where an offset is also a character position.
        if (const std::size_t control = FirstControl(values[i].text);
            control != std::string::npos) {
          note(where() + "holds the control character " +
               HexBytes(values[i].text.substr(control, 1)) + " (character " +
               std::to_string(control + 1) +
               "); it goes into the CSV as it is, but a text holding it does not convert back");
        }
        fields[i] = std::move(converted.text);
      }
      csv << CsvLine(fields);
      if (!csv) return {StreamStatus::WriteFailed, {}};
    }
    // A short read was the last one; this spares another read that would bring nothing.
    if (size < span) break;
  }
  // An input shorter than one record gives the header line and this note.
  if (rest != 0) {
    note("the last " + std::to_string(rest) + " bytes are less than one " +
         std::to_string(format.recordSize) +
         "-byte record and were ignored, as the program ignores them");
  }
  return {};
}

namespace {

// The whole-text forms run the streaming ones over strings. A string stream
// fails only when its string cannot grow.
template <typename Stream>
Conversion Whole(Stream stream, std::string_view input) {
  // The string stream holds a copy of the input, so memory here grows with its size, unlike in the
  // streaming forms.
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  Conversion result;
  const StreamOutcome outcome = stream(
      in, out, [&](std::string note) { result.notes.push_back(std::move(note)); },
      std::clamp<std::size_t>(input.size(), 1, kStreamChunk));
  switch (outcome.status) {
    case StreamStatus::Done:
      // Called on an rvalue, str() can hand over the buffer instead of copying it.
      result.output = std::move(out).str();
      break;
    case StreamStatus::BadInput:
      // After a fault the result holds the error alone: the notes are dropped and what `out` had
      // received is not passed on.
      result.notes.clear();
      result.error = outcome.error;
      break;
    case StreamStatus::ReadFailed:
    case StreamStatus::WriteFailed:
      throw std::bad_alloc();
  }
  return result;
}

}  // namespace

Conversion RecordsFromCsv(RecordKind kind, std::string_view csv) {
  // The lambda binds the kind and picks the streaming overload; the bare name of an overloaded
  // function could not be deduced as Whole's Stream.
  return Whole([kind](std::istream& in, std::ostream& out, const NoteSink& note,
                      std::size_t chunk) { return RecordsFromCsv(kind, in, out, note, chunk); },
               csv);
}

Conversion RecordsToCsv(RecordKind kind, std::string_view records) {
  return Whole([kind](std::istream& in, std::ostream& out, const NoteSink& note,
                      std::size_t chunk) { return RecordsToCsv(kind, in, out, note, chunk); },
               records);
}
