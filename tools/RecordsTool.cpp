/*
 * Runs the command line of the converter: it finds the command, reads the whole input into memory,
 * converts it, and then writes the result to a stream or puts it in place of the output file. Each
 * step must succeed before the next begins, and the output is touched only in the last one, so a
 * faulty input leaves an existing output file as it was. Messages go to err and converted bytes to
 * out, which keeps the two apart when the output is piped.
 */
#include "RecordsTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "RecordCsv.h"

namespace {

constexpr std::string_view kProgram = "kolvaren-records";

constexpr std::string_view kUsage =
    "Usage:\n"
    "  kolvaren-records cars-from-csv IN.csv OUT\n"
    "  kolvaren-records requests-from-csv IN.csv OUT\n"
    "  kolvaren-records cars-to-csv IN OUT.csv\n"
    "  kolvaren-records requests-to-csv IN OUT.csv\n"
    "  kolvaren-records --help\n"
    "\n"
    "Converts between the dealership program's record files (Cars.txt: 56-byte car\n"
    "records; Zapros.txt: 68-byte request records; texts in Windows-1251) and CSV\n"
    "(UTF-8, RFC 4180 quoting, a header line). OUT \"-\" writes to standard output.\n"
    "\n"
    "CSV header lines:\n"
    "  cars:     brand,year,condition,price\n"
    "  requests: phone,brand,condition,budget\n"
    "\n"
    "Texts must exist in Windows-1251 and fit their fields: car brand and condition\n"
    "23 characters; request phone and brand 20, condition 21. Numbers are whole\n"
    "decimal numbers from -2147483648 to 2147483647. On any error the tool names\n"
    "the line and the field, writes nothing and exits with status 1. The output may\n"
    "not be the input file.\n"
    "\n"
    "Dumping reads a record file as the program does: a length byte above its\n"
    "field's size is cut at the field's end and a trailing part shorter than one\n"
    "record is ignored (both noted on standard error). A text byte 0x98, which has\n"
    "no character in Windows-1251, is an error.\n";

struct Command {
  std::string_view name;
  RecordKind kind;
  bool fromCsv;
};

// The name settles both the record kind and the direction. The usage text is written by hand, so a
// change here has to be made there too.
constexpr std::array<Command, 4> kCommands{{
    {"cars-from-csv", RecordKind::Car, true},
    {"requests-from-csv", RecordKind::Request, true},
    {"cars-to-csv", RecordKind::Car, false},
    {"requests-to-csv", RecordKind::Request, false},
}};

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  std::error_code code;
  // On Linux a directory can be opened as a file and fails only when read, so it is ruled out
  // first. With the error code passed in, a missing path does not throw but goes on to the open
  // below, which reports it.
  if (std::filesystem::is_directory(path, code)) {
    error = path + ": is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened for reading (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    error = path + ": read error";
    return std::nullopt;
  }
  return std::move(bytes).str();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code code;
  // Compares the files themselves and not the spelling of the paths, so "./a" and "a", or a link
  // and its target, count as the same. An output that does not exist yet gives false.
  return std::filesystem::equivalent(a, b, code) && !code;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes, so the loop goes on with what is left. A call
    // interrupted by a signal is repeated with the same bytes.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  const std::filesystem::path target(path);
  std::filesystem::path directory = target.parent_path();
  // A bare name such as "out.csv" has no parent path and belongs to the current directory.
  if (directory.empty()) directory = ".";
  // Hidden, beside the target, so the rename stays within one file system.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string temp = (directory / hidden).string();
  // Replaces the six X characters within temp itself, so from here on temp names the file that was
  // really created.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": cannot create a file in " + directory.string() + " (" + std::strerror(errno) +
            ")";
    return false;
  }
  // mkstemp makes the file private; give it the mode a plain new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 the mode becomes 0644. The data is synced before the rename, so that after
  // a crash the target name does not stand for contents that never reached the disk.
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Kept at once, because the close and unlink calls below may change errno.
  int saved = errno;
  // The descriptor is closed in any case, but its error counts only when nothing failed earlier,
  // so the first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = path + ": cannot be written (" + std::strerror(saved) + ")";
  }
  return ok;
}

int RunRecordsTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (!args.empty() && args[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr || args.size() != 3) {
    if (args.empty()) {
      err << kProgram << ": a command is needed\n";
    } else if (command == nullptr) {
      err << kProgram << ": unknown command '" << args[0] << "'\n";
    } else {
      err << kProgram << ": " << command->name << " takes an input and an output file\n";
    }
    err << kUsage;
    return 2;
  }

  const std::string& input = args[1];
  const std::string& output = args[2];
  // Standard output is written as a stream and replaces no file, so "-" needs no comparison.
  if (output != "-" && SameFile(input, output)) {
    err << kProgram << ": " << output << ": refusing to overwrite the input file\n";
    return 1;
  }
  std::string error;
  const std::optional<std::string> bytes = ReadWholeFile(input, error);
  if (!bytes) {
    err << kProgram << ": " << error << "\n";
    return 1;
  }
  const Conversion conversion = command->fromCsv ? RecordsFromCsv(command->kind, *bytes)
                                                 : RecordsToCsv(command->kind, *bytes);
  if (conversion.error) {
    err << kProgram << ": " << input << ": " << *conversion.error << "\n"
        << kProgram << ": nothing was written\n";
    return 1;
  }
  // Printed before the output is written, so the notes appear even when that write then fails.
  for (const std::string& note : conversion.notes) {
    err << kProgram << ": note: " << input << ": " << note << "\n";
  }
  if (output == "-") {
    out.write(conversion.output.data(), static_cast<std::streamsize>(conversion.output.size()));
    // Pushes buffered bytes out now, so that a full disk or a similar fault shows in the stream
    // state before success is returned.
    out.flush();
    if (!out) {
      err << kProgram << ": standard output cannot be written\n";
      return 1;
    }
    return 0;
  }
  if (!WriteFileAtomically(output, conversion.output, error)) {
    err << kProgram << ": " << error << "\n";
    return 1;
  }
  return 0;
}
