/*
 * Splits CSV text into rows of fields that carry their line numbers, and builds single CSV lines
 * for output. Reading is one forward pass: a Reader keeps the position, the line count and the
 * growing table, and its row loop hands each field to a quoted or a plain scanner. The first fault
 * is stored in the table and ends the pass. Writing keeps no state between lines.
 */
#include "Csv.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  CsvTable Read() {
    if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
    while (at_ < text_.size() && !table_.error) ReadRow();
    // Moves the table out, so a Reader serves for one call.
    return std::move(table_);
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }
  bool AtLineEnd() const { return !AtEnd() && (Peek() == '\n' || Peek() == '\r'); }

  // Steps over LF, CRLF or a lone CR and counts the line.
  void SkipLineEnd() {
    if (Peek() == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  void Fail(std::size_t line, std::size_t field, std::string message) {
    table_.error = CsvError{line, field, std::move(message)};
  }

  void ReadRow() {
    CsvRow row{{}, line_};
    bool lastQuoted = false;
    while (true) {
      CsvField field{{}, line_};
      const std::size_t position = row.fields.size() + 1;
      lastQuoted = !AtEnd() && Peek() == '"';
      // On a fault the half-read row is dropped, so the table holds complete rows only.
      if (lastQuoted ? !ReadQuoted(field, position) : !ReadPlain(field, position)) return;
      row.fields.push_back(std::move(field));
      if (AtEnd()) break;
      // A comma promises another field even at the end of the text: "a," gives two fields, the
      // second empty.
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      SkipLineEnd();
      break;
    }
    // A line holding just a pair of quotes also gives one empty field; the flag keeps it as a row,
    // while a blank line is dropped.
    const bool emptyLine = row.fields.size() == 1 && row.fields[0].text.empty() && !lastQuoted;
    if (!emptyLine) table_.rows.push_back(std::move(row));
  }

  bool ReadPlain(CsvField& field, std::size_t position) {
    while (!AtEnd() && Peek() != ',' && !AtLineEnd()) {
      if (Peek() == '"') {
        Fail(line_, position,
             "a quote inside an unquoted field; enclose the field in quotes and double the quote");
        return false;
      }
      field.text += Peek();
      ++at_;
    }
    return true;
  }

  bool ReadQuoted(CsvField& field, std::size_t position) {
    ++at_;  // the opening quote
    while (true) {
      if (AtEnd()) {
        // Reports the line where the field opened, since line_ has moved on to the end of the
        // text.
        Fail(field.line, position, "the quoted field is not closed before the end of the file");
        return false;
      }
      if (AtLineEnd()) {
        // Kept as written, so CRLF inside a text stays CRLF.
        const std::size_t from = at_;
        SkipLineEnd();
        field.text += text_.substr(from, at_ - from);
        continue;
      }
      if (Peek() != '"') {
        field.text += Peek();
        ++at_;
        continue;
      }
      ++at_;
      // A quote directly after a quote stands for one literal quote; otherwise the first one
      // closed the field.
      if (!AtEnd() && Peek() == '"') {
        field.text += '"';
        ++at_;
        continue;
      }
      if (AtEnd() || Peek() == ',' || AtLineEnd()) return true;
      Fail(line_, position, "only a comma or the end of the line may follow a closing quote");
      return false;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  CsvTable table_;
};

bool NeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

CsvTable ReadCsv(std::string_view text) {
  return Reader(text).Read();
}

std::string CsvLine(std::span<const std::string> fields) {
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
