#pragma once

// CSV with RFC 4180 quoting: a field that holds a comma, a quote, CR or LF is
// enclosed in quotes, and a quote inside it is doubled. Lines end in LF or
// CRLF. The reader works on bytes; UTF-8 is checked field by field later, so
// a message can name the field.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CsvField {
  std::string text;
  std::size_t line;  // 1-based line on which the field starts
};

struct CsvRow {
  std::vector<CsvField> fields;
  std::size_t line;  // 1-based line on which the row starts
};

struct CsvError {
  std::size_t line;
  std::size_t field;  // 1-based position of the field in its row
  std::string message;
};

struct CsvTable {
  std::vector<CsvRow> rows;
  std::optional<CsvError> error;  // the first fault; rows then holds what came before it
};

// A UTF-8 byte order mark at the start is skipped. Empty lines hold no row.
// Faults: a quote inside an unquoted field, anything but a comma or a line
// end after a closing quote, a quoted field still open at the end.
CsvTable ReadCsv(std::string_view text);

// One row, quoted where needed, ending in LF.
std::string CsvLine(std::span<const std::string> fields);
