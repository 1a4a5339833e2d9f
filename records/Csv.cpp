#include "Csv.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// A field that starts with the byte order mark is quoted too: at the start of
// a file the reader would take the mark for the file's own and drop it.
bool NeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos ||
         field.starts_with(kByteOrderMark);
}

}  // namespace

// The first read takes at least the byte order mark's three bytes, so that it
// can be recognised without looking beyond the buffer.
CsvReader::CsvReader(std::istream& in, std::size_t keep, std::size_t chunk)
    : in_(in),
      keep_(std::max<std::size_t>(keep, 1)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      capacity_(std::max(chunk_, kByteOrderMark.size())),
      buffer_(new char[capacity_]) {}

CsvReader::~CsvReader() = default;

bool CsvReader::Fill() {
  if (done_ || readFailed_) return false;
  in_.read(buffer_.get(), static_cast<std::streamsize>(started_ ? chunk_ : capacity_));
  at_ = 0;
  size_ = static_cast<std::size_t>(in_.gcount());
  if (size_ == 0 && in_.bad()) readFailed_ = true;
  return size_ > 0;
}

void CsvReader::Fail(std::size_t line, std::size_t field, std::string message) {
  error_ = CsvError{line, field, std::move(message)};
}

// Steps over LF, CRLF or a lone CR and counts the line.
void CsvReader::SkipLineEnd() {
  const char c = Peek();
  ++at_;
  if (c == '\r' && !AtEnd() && Peek() == '\n') ++at_;
  ++line_;
}

bool CsvReader::Append(CsvField& field, std::size_t position, const char* from, std::size_t count) {
  if (field.text.size() + count > kMaxCsvField) {
    Fail(field.line, position,
         "the field is longer than " + std::to_string(kMaxCsvField) +
             " bytes; no field of a record file comes near that");
    return false;
  }
  field.text.append(from, count);
  return true;
}

bool CsvReader::Next(CsvRow& row) {
  if (!started_) {
    const bool filled = Fill();
    started_ = true;
    if (filled && size_ >= kByteOrderMark.size() &&
        std::string_view(buffer_.get(), kByteOrderMark.size()) == kByteOrderMark) {
      at_ = kByteOrderMark.size();
    }
  }
  while (!done_ && !AtEnd()) {
    const bool read = ReadRow(row);
    if (readFailed_) {
      // A broken stream is not a fault of the text, and what was read of the
      // row is no row.
      error_.reset();
      break;
    }
    if (!read) break;
    if (!row.fields.empty()) return true;
  }
  done_ = true;
  return false;
}

// False at a fault. An empty line gives a row without fields; a line holding
// just "" is a row of one empty field.
bool CsvReader::ReadRow(CsvRow& row) {
  row.fields.clear();
  row.line = line_;
  bool quoted = false;
  std::size_t position = 1;
  for (;; ++position) {
    CsvField field{{}, line_};
    quoted = !AtEnd() && Peek() == '"';
    if (quoted ? !ReadQuoted(field, position) : !ReadPlain(field, position)) return false;
    if (row.fields.size() < keep_) row.fields.push_back(std::move(field));
    if (AtEnd()) break;
    if (Peek() == ',') {
      ++at_;
      continue;
    }
    SkipLineEnd();
    break;
  }
  if (position == 1 && !quoted && row.fields[0].text.empty()) row.fields.clear();
  return true;
}

bool CsvReader::ReadPlain(CsvField& field, std::size_t position) {
  while (!AtEnd()) {
    const char* begin = buffer_.get() + at_;
    const char* end = buffer_.get() + size_;
    const char* stop = begin;
    while (stop != end && *stop != ',' && *stop != '"' && !IsLineEnd(*stop)) ++stop;
    if (!Append(field, position, begin, static_cast<std::size_t>(stop - begin))) return false;
    at_ += static_cast<std::size_t>(stop - begin);
    if (stop == end) continue;
    if (*stop == '"') {
      Fail(line_, position,
           "a quote inside an unquoted field; enclose the field in quotes and double the quote");
      return false;
    }
    break;
  }
  return true;
}

bool CsvReader::ReadQuoted(CsvField& field, std::size_t position) {
  ++at_;  // the opening quote
  while (true) {
    if (AtEnd()) {
      Fail(field.line, position, "the quoted field is not closed before the end of the file");
      return false;
    }
    const char* begin = buffer_.get() + at_;
    const char* end = buffer_.get() + size_;
    const char* stop = begin;
    while (stop != end && *stop != '"' && !IsLineEnd(*stop)) ++stop;
    if (!Append(field, position, begin, static_cast<std::size_t>(stop - begin))) return false;
    at_ += static_cast<std::size_t>(stop - begin);
    if (stop == end) continue;
    const char c = *stop;
    ++at_;
    if (IsLineEnd(c)) {
      // Kept as written, so CRLF inside a text stays CRLF.
      if (!Append(field, position, &c, 1)) return false;
      if (c == '\r' && !AtEnd() && Peek() == '\n') {
        ++at_;
        if (!Append(field, position, "\n", 1)) return false;
      }
      ++line_;
      continue;
    }
    if (!AtEnd() && Peek() == '"') {
      ++at_;
      if (!Append(field, position, "\"", 1)) return false;
      continue;
    }
    if (AtEnd() || Peek() == ',' || IsLineEnd(Peek())) return true;
    Fail(line_, position, "only a comma or the end of the line may follow a closing quote");
    return false;
  }
}

CsvTable ReadCsv(std::string_view text) {
  std::istringstream in{std::string(text)};
  CsvReader reader(in, SIZE_MAX, std::clamp<std::size_t>(text.size(), 1, std::size_t{64} << 10));
  CsvTable table;
  for (CsvRow row; reader.Next(row);) table.rows.push_back(std::move(row));
  table.error = reader.Error();
  return table;
}

std::string CsvLine(std::span<const std::string> fields) {
  // A lone empty field written bare would make an empty line, which is no row.
  if (fields.size() == 1 && fields[0].empty()) return "\"\"\n";
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& field = fields[i];
    if (!NeedsQuotes(field)) {
      line += field;
      continue;
    }
    line += '"';
    for (char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += '\n';
  return line;
}
