/*
 * Runs one conversion picked by a command name and reports it as an exit status. RunRecordsTool
 * wraps Run, which checks the command line, opens the input, sends the converted records to a
 * temporary output and collects notes in a NoteLog meanwhile. The order at the end matters: the
 * conversion must finish, then the notes are printed, and only then does the output reach its
 * destination. A failure at an earlier step therefore returns before the destination is touched.
 */
#include "RecordsTool.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "OutputFile.h"
#include "RecordCsv.h"
#include "Usage.h"

namespace {

constexpr std::string_view kProgram = "kolvaren-records";

constexpr std::string_view kUsage = kRecordsUsage;

struct Command {
  std::string_view name;
  RecordKind kind;
  // Picks the direction: true calls RecordsFromCsv, false RecordsToCsv.
  bool fromCsv;
};

constexpr std::array<Command, 4> kCommands{{
    {"cars-from-csv", RecordKind::Car, true},
    {"requests-from-csv", RecordKind::Request, true},
    {"cars-to-csv", RecordKind::Car, false},
    {"requests-to-csv", RecordKind::Request, false},
}};

// Notes are shown only once the whole conversion has succeeded, and a file of
// any size may give one for every line: the first ones wait in memory, the
// rest in a scratch file.
class NoteLog {
 public:
  // Collects lines until they reach kInMemory (262144 bytes), then moves the whole block to the
  // scratch file. With lines of 100 bytes the 2622nd brings the total to 262200 and causes the
  // first move. After a failed open later notes are dropped, and Print reports the stored error.
  void Add(const std::string& line) {
    if (failed_) return;
    memory_ += line;
    if (memory_.size() < kInMemory) return;
    if (!spill_) {
      spill_ = std::make_unique<ScratchFile>(std::size_t{64} << 10);
      if (!spill_->Open(error_)) {
        failed_ = true;
        return;
      }
    }
    spill_->Stream() << memory_;
    memory_.clear();
  }

  // False with `error` when the notes could not be kept.
  bool Print(std::ostream& err, std::string& error) {
    // The scratch file holds the older notes, so it is copied out before memory_, which keeps the
    // notes in the order they were found.
    if (!failed_ && spill_ && !spill_->CopyTo(err, error_)) failed_ = true;
    if (failed_) {
      error = "the notes cannot be kept: " + error_;
      return false;
    }
    err << memory_;
    return true;
  }

 private:
  static constexpr std::size_t kInMemory = std::size_t{256} << 10;
  std::string memory_;
  std::unique_ptr<ScratchFile> spill_;
  bool failed_ = false;
  std::string error_;
};

// Compares the files themselves, not the spelling of the paths, so a link to the input is
// recognised too. When the comparison fails, for instance because the output does not exist yet,
// the answer is false and the run goes on.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code code;
  return std::filesystem::equivalent(a, b, code) && !code;
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    // With no arguments the pointer stays null, which the check below relies on before it looks at
    // args[0].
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
  // Only the output name gives "-" a meaning; an input of "-" is opened as a file of that name.
  const bool toStandardOutput = output == "-";
  if (!toStandardOutput && SameFile(input, output)) {
    err << kProgram << ": " << output << ": refusing to overwrite the input file\n";
    return 1;
  }
  std::error_code code;
  if (std::filesystem::is_directory(input, code)) {
    err << kProgram << ": " << input << ": is a directory\n";
    return 1;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    // errno is saved before anything is printed, since stream output may change it.
    const int failed = errno;
    err << kProgram << ": " << input << ": cannot be opened for reading (" << std::strerror(failed)
        << ")\n";
    return 1;
  }

  // The output goes to a temporary file, renamed into place or, for standard
  // output, copied there only when everything converted.
  std::string error;
  ReplacementFile file;
  ScratchFile held(kStreamChunk);
  // Just one of the two is opened, and the same flag later decides which one is written, asked for
  // its failure and delivered.
  if (toStandardOutput ? !held.Open(error) : !file.Open(output, error)) {
    err << kProgram << ": " << (toStandardOutput ? "standard output: " : "") << error << "\n";
    return 1;
  }
  std::ostream& converted = toStandardOutput ? held.Stream() : file.Stream();
  NoteLog notes;
  const std::string notePrefix = std::string(kProgram) + ": note: " + input + ": ";
  // Each note becomes a full line naming the program and the input, ready to be printed unchanged.
  const auto note = [&](std::string text) { notes.Add(notePrefix + text + "\n"); };
  const StreamOutcome outcome = command->fromCsv
                                    ? RecordsFromCsv(command->kind, in, converted, note)
                                    : RecordsToCsv(command->kind, in, converted, note);
  switch (outcome.status) {
    case StreamStatus::Done:
      break;
    case StreamStatus::BadInput:
      err << kProgram << ": " << input << ": " << outcome.error << "\n"
          << kProgram << ": nothing was written\n";
      return 1;
    case StreamStatus::ReadFailed:
      err << kProgram << ": " << input << ": read error\n";
      return 1;
    case StreamStatus::WriteFailed:
      err << kProgram << ": "
          << (toStandardOutput ? "standard output: " + held.WriteFailure() : file.WriteFailure())
          << "\n";
      return 1;
  }
  // The notes come before the commit, so that notes which cannot be kept still stop the run while
  // the output path is unchanged.
  if (!notes.Print(err, error)) {
    err << kProgram << ": " << error << "\n" << kProgram << ": nothing was written\n";
    return 1;
  }
  if (!toStandardOutput) {
    if (!file.Commit(error)) {
      err << kProgram << ": " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (!held.CopyTo(out, error)) {
    err << kProgram << ": standard output: " << error << "\n";
    return 1;
  }
  // Buffered output may fail only when it is flushed, so the stream is tested afterwards and not
  // before.
  out.flush();
  if (!out) {
    err << kProgram << ": standard output cannot be written\n";
    return 1;
  }
  return 0;
}

}  // namespace

// The bad_alloc handler has to stand first, because std::exception is its base and would catch it
// too. Both handlers fall through to the common last message and status 1.
int RunRecordsTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Nothing reaches its destination before the end, and the temporary files
  // go with the unwinding, so running out of memory anywhere loses nothing.
  try {
    return Run(args, out, err);
  } catch (const std::bad_alloc&) {
    err << kProgram << ": out of memory\n";
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << "\n";
  }
  err << kProgram << ": nothing was written\n";
  return 1;
}
