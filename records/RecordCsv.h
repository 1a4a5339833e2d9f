#pragma once

// Converts between the two record-file formats and their CSV form.
//
// CSV side: UTF-8, a header line naming the four fields in record order
// (cars: brand,year,condition,price; requests: phone,brand,condition,budget),
// then one line per record. Integers are plain decimal (an optional "-",
// digits) within the signed 32-bit range.
//
// Record side: the layout of RecordLayout.h; texts in Windows-1251, the bytes
// of a slot after its text are zero.

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

enum class RecordKind { Car, Request };

// ---- streaming ------------------------------------------------------------
// The forms the tool uses: they read the input a piece at a time and write
// each record or line as soon as it is converted, so memory stays the same
// whatever the size of the input. The rules are those of the whole-text forms
// below; the first fault in reading order is the one reported.

enum class StreamStatus {
  Done,
  BadInput,     // a fault in the input; `error` names it
  ReadFailed,   // the input stream failed (a read error, not the end)
  WriteFailed,  // the output stream failed; the conversion stopped there
};

struct StreamOutcome {
  StreamStatus status = StreamStatus::Done;
  std::string error;  // BadInput: "line 7, field brand: ..." or "record 3, field ...: ..."
};

// Takes each note (a thing worth knowing that is not a fault) as it is found.
using NoteSink = std::function<void(std::string note)>;

// Bytes read from the input at a time.
inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// Unless the outcome is Done, the output holds part of a conversion and the
// caller discards it; notes already given then no longer matter either.
StreamOutcome RecordsFromCsv(RecordKind kind, std::istream& csv, std::ostream& records,
                             const NoteSink& note, std::size_t chunk = kStreamChunk);
StreamOutcome RecordsToCsv(RecordKind kind, std::istream& records, std::ostream& csv,
                           const NoteSink& note, std::size_t chunk = kStreamChunk);

// ---- whole texts ------------------------------------------------------------

struct Conversion {
  std::string output;                // empty when there is an error
  std::vector<std::string> notes;    // things worth knowing that are not faults; none on error
  std::optional<std::string> error;  // "line 7, field brand: ..." or "record 3, field ...: ..."
};

// Every text must be representable in Windows-1251, hold no control
// character (a code below 32) and fit its slot; every integer must be decimal
// and in range. The first fault is reported and no output is produced.
Conversion RecordsFromCsv(RecordKind kind, std::string_view csv);

// A length byte above its slot's capacity is cut at the end of the slot, as
// the loaders do, and noted; a trailing part shorter than one record is
// ignored, as the loaders do, and noted. A text byte without a character in
// Windows-1251 (0x98) is an error: a CSV made from it could not give the same
// bytes back. A control character in a text is written to the CSV as it is
// and noted, since the CSV will not convert back until it is removed.
Conversion RecordsToCsv(RecordKind kind, std::string_view records);

// The header line of a kind, with its LF.
std::string CsvHeader(RecordKind kind);
