#pragma once

// CSV with RFC 4180 quoting: a field that holds a comma, a quote, CR or LF is
// enclosed in quotes, and a quote inside it is doubled. Lines end in LF, CRLF
// or a lone CR. The reader works on bytes; UTF-8 is checked field by field
// later, so a message can name the field.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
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

// The longest field the reader takes, in bytes. No field of a record file
// comes near it; the bound keeps a row's memory small whatever the input.
inline constexpr std::size_t kMaxCsvField = std::size_t{1} << 16;

// Reads rows one at a time from a stream, so that memory does not grow with
// the input. A UTF-8 byte order mark at the start is skipped. Empty lines hold
// no row. Faults: a quote inside an unquoted field, anything but a comma or a
// line end after a closing quote, a quoted field still open at the end, a
// field longer than kMaxCsvField.
class CsvReader {
 public:
  // `keep`: how many fields of a row are kept; the rest of a longer row is
  // still read and checked, then dropped. `chunk`: the bytes read from `in`
  // at a time. The stream must outlive the reader.
  explicit CsvReader(std::istream& in, std::size_t keep = SIZE_MAX,
                     std::size_t chunk = std::size_t{64} << 10);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next row; false at the end of the input, at the first fault (Error())
  // or when the stream fails (ReadFailed()). Once false, always false.
  bool Next(CsvRow& row);
  const std::optional<CsvError>& Error() const { return error_; }
  bool ReadFailed() const { return readFailed_; }

 private:
  bool Fill();
  bool AtEnd() { return at_ == size_ && !Fill(); }
  char Peek() const { return buffer_[at_]; }
  void SkipLineEnd();
  bool ReadRow(CsvRow& row);
  bool Append(CsvField& field, std::size_t position, const char* from, std::size_t count);
  bool ReadPlain(CsvField& field, std::size_t position);
  bool ReadQuoted(CsvField& field, std::size_t position);
  void Fail(std::size_t line, std::size_t field, std::string message);

  std::istream& in_;
  std::size_t keep_;
  std::size_t chunk_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool readFailed_ = false;
  std::size_t line_ = 1;
  std::optional<CsvError> error_;
};

struct CsvTable {
  std::vector<CsvRow> rows;
  std::optional<CsvError> error;  // the first fault; rows then holds what came before it
};

// The whole text at once, with the rules of CsvReader.
CsvTable ReadCsv(std::string_view text);

// One row, quoted where needed, ending in LF.
std::string CsvLine(std::span<const std::string> fields);
