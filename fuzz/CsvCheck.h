#pragma once

// What any bytes given to the record tool must give, shared by the CSV
// fuzzer and the corpus replay. The bytes go through the tool's streaming
// conversions (records/RecordCsv.h) for both kinds of record.

#include <cstdint>
#include <span>
#include <string>

// Empty when every rule holds; otherwise the first broken rule. Rules, for
// cars and for requests alike:
// - read as CSV, the bytes convert the same whether read in small pieces or
//   whole; a fault names a line and a field;
// - on success the output is a whole number of records, which dump to CSV
//   without fault or note, and that CSV converts back to the same bytes;
// - read as a record file, the bytes dump to CSV or fail naming a record and
//   a field; unless a text holds a control character, that CSV converts
//   back, and dumping the result gives the same CSV again.
// The CSV reader on its own: every row it reads, written again with
// CsvLine, reads back as the same fields.
std::string CheckCsv(std::span<const std::uint8_t> bytes);
