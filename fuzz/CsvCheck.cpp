/*
 * Puts arbitrary bytes through the CSV reader and the record conversions and returns a text naming
 * the first broken rule, or an empty one. CheckCsv tries the reader alone first, then the cars,
 * then the requests, and stops at the first problem. No expected results are stored: each check
 * compares one conversion with another of the same data, either done in pieces or taken there and
 * back.
 */
#include "CsvCheck.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "Csv.h"
#include "RecordCsv.h"

namespace {

// Gathers what the streaming conversion hands out bit by bit, so that it can be compared with the
// Conversion made in one go. Notes keep their order, which the comparison includes.
struct Streamed {
  StreamOutcome outcome;
  std::string output;
  std::vector<std::string> notes;
};

// The tool's own path, with the input handed over `chunk` bytes at a time.
Streamed StreamFromCsv(RecordKind kind, std::string_view csv, std::size_t chunk) {
  std::istringstream in{std::string(csv)};
  std::ostringstream out;
  Streamed result;
  result.outcome = RecordsFromCsv(
      kind, in, out, [&](std::string note) { result.notes.push_back(std::move(note)); }, chunk);
  result.output = std::move(out).str();
  return result;
}

// Takes the same bytes twice, first as CSV text and then as a record file; the second half runs
// even when the first ended in a well-named fault.
std::string CheckKind(RecordKind kind, std::string_view bytes) {
  const std::string name = kind == RecordKind::Car ? "cars: " : "requests: ";
  const std::size_t recordSize = kind == RecordKind::Car ? 56 : 68;

  // As CSV.
  const Conversion whole = RecordsFromCsv(kind, bytes);
  // Pieces of 1 to 7 bytes, never 0: an input of 10 bytes is read 4 at a time. The size depends
  // only on the input's length, so a failure repeats with the same input.
  const Streamed pieces = StreamFromCsv(kind, bytes, 1 + bytes.size() % 7);
  if (whole.error) {
    // Both ways must stop with the same message. Output and notes from before the fault are not
    // compared.
    if (pieces.outcome.status != StreamStatus::BadInput || pieces.outcome.error != *whole.error) {
      return name + "read in pieces, the fault differs: " + pieces.outcome.error;
    }
    if (!whole.error->starts_with("line ") || whole.error->find(", field ") == std::string::npos) {
      return name + "the fault names no line and field: " + *whole.error;
    }
  } else {
    if (pieces.outcome.status != StreamStatus::Done || pieces.output != whole.output ||
        pieces.notes != whole.notes) {
      return name + "read in pieces, the conversion differs";
    }
    if (whole.output.size() % recordSize != 0) return name + "not a whole number of records";
    // From here the records made are the reference, not the input's CSV text, which may differ
    // from the dump.
    const Conversion dump = RecordsToCsv(kind, whole.output);
    if (dump.error) return name + "the records made do not dump: " + *dump.error;
    if (!dump.notes.empty()) return name + "the records made dump with a note: " + dump.notes[0];
    const Conversion back = RecordsFromCsv(kind, dump.output);
    if (back.error) return name + "the dump does not convert back: " + *back.error;
    if (back.output != whole.output) return name + "the dump converts back to other bytes";
  }

  // As a record file.
  const Conversion dump = RecordsToCsv(kind, bytes);
  if (dump.error) {
    if (!dump.error->starts_with("record ") || dump.error->find(", field ") == std::string::npos) {
      return name + "the dump's fault names no record and field: " + *dump.error;
    }
    // Bytes that are no valid record file are an allowed outcome once the fault names its place,
    // and there is no dump to take further.
    return {};
  }
  if (!dump.output.starts_with(CsvHeader(kind))) return name + "the dump has no header line";
  for (const std::string& note : dump.notes) {
    // This goes by the wording of the note: were it changed, such files would go on to the round
    // trip below.
    if (note.find("control character") != std::string::npos) return {};
  }
  const Conversion back = RecordsFromCsv(kind, dump.output);
  if (back.error) return name + "the dump of a record file does not convert: " + *back.error;
  // The dumps are compared, not the record bytes, so bytes that do not show in a dump may differ.
  if (RecordsToCsv(kind, back.output).output != dump.output) {
    return name + "the records made from a dump dump differently";
  }
  return {};
}

std::string CheckReader(std::string_view bytes) {
  // A fault in this first reading is not a problem in itself: the rows the table holds are still
  // checked. Only the second reading must be free of faults.
  const CsvTable table = ReadCsv(bytes);
  std::string written;
  for (const CsvRow& row : table.rows) {
    std::vector<std::string> fields;
    for (const CsvField& field : row.fields) fields.push_back(field.text);
    written += CsvLine(fields);
  }
  const CsvTable again = ReadCsv(written);
  if (again.error) return "csv: rows written again do not read: " + again.error->message;
  // The counts are compared before the contents, here and for the fields below, because the loops
  // index both tables with the first one's sizes.
  if (again.rows.size() != table.rows.size()) return "csv: rows written again read as other rows";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& a = table.rows[r].fields;
    const auto& b = again.rows[r].fields;
    if (a.size() != b.size()) return "csv: a row written again has other fields";
    for (std::size_t f = 0; f < a.size(); ++f) {
      if (a[f].text != b[f].text) return "csv: a field written again reads differently";
    }
  }
  return {};
}

}  // namespace

std::string CheckCsv(std::span<const std::uint8_t> bytes) {
  // A view with an explicit length, so zero bytes in the input count as data and do not end it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::string problem = CheckReader(text); !problem.empty()) return problem;
  for (const RecordKind kind : {RecordKind::Car, RecordKind::Request}) {
    if (std::string problem = CheckKind(kind, text); !problem.empty()) return problem;
  }
  return {};
}
