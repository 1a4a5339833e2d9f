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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RecordKind { Car, Request };

struct Conversion {
  std::string output;                // empty when there is an error
  std::vector<std::string> notes;    // things worth knowing that are not faults
  std::optional<std::string> error;  // "line 7, field brand: ..." or "record 3, field ...: ..."
};

// Every text must be representable in Windows-1251 and fit its slot; every
// integer must be decimal and in range. The first fault is reported and no
// output is produced.
Conversion RecordsFromCsv(RecordKind kind, std::string_view csv);

// A length byte above its slot's capacity is cut at the end of the slot, as
// the loaders do, and noted; a trailing part shorter than one record is
// ignored, as the loaders do, and noted. A text byte without a character in
// Windows-1251 (0x98) is an error: a CSV made from it could not give the same
// bytes back.
Conversion RecordsToCsv(RecordKind kind, std::string_view records);

// The header line of a kind, with its LF.
std::string CsvHeader(RecordKind kind);
