#pragma once

// The record-file layer: files of fixed-size records opened by name, read one
// whole record at a time. The loaders read through the RecordFile interface;
// the system implementation works on the operating system's files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

// An input/output failure after the file was opened. The message belongs to
// the code: 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 106 "Invalid numeric input", any other "I/O error N".
class InOutError : public std::runtime_error {
 public:
  explicit InOutError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// A read that delivered less than one whole record.
inline constexpr int kReadBeyondEndOfFile = 100;

// The code an operating system error number (errno) is reported with:
//   ENOENT -> 2 "File not found"       ENAMETOOLONG -> 3 "Invalid filename"
//   EMFILE, ENFILE -> 4 "Too many open files"
//   EACCES, EPERM -> 5 "File access denied"
//   ENOSPC, EDQUOT (quota exhausted) -> 101 "Disk full"
//   any other -> 1000 + errno, "I/O error N"
// so that no number is taken for a message it does not mean (EIO, 5 on
// Linux, is "I/O error 1005", not "File access denied").
int InOutCode(int osError);

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Whether a whole record remains after the current position.
  virtual bool WholeRecordLeft() = 0;
  // Reads exactly one record into `record` (its size is the record size).
  virtual void Read(std::span<std::byte> record) = 0;
  // Reads records of `recordSize` bytes one after another into `records`
  // while there is room and a whole record is left, adding one to `count`
  // for each as it lands, so that after a failure `count` holds the records
  // read before it. Fails as WholeRecordLeft and Read do. This one goes
  // through them; the system file reads many records with one call.
  virtual void ReadRecords(std::span<std::byte> records, std::size_t recordSize,
                           std::size_t& count);
  virtual void Close() = 0;
  // How many whole records the file held when it was opened, for sizing the
  // list in advance; 0 when unknown. Only a hint: the file may change.
  virtual std::uint64_t RecordCountHint() const { return 0; }
};

// Opens an existing file for reading and writing; never creates one. nullptr
// when it cannot be opened, whatever the reason: an empty name, a name with a
// NUL byte or longer than kMaxFileNameChars characters, a missing file, a
// directory, no read or write permission, or a file whose permission bits let
// nobody write it or nobody read it (checked after the open, so it holds for
// root too). The file is closed when the returned object is destroyed, if
// Close was not called.
std::unique_ptr<RecordFile> OpenSystemRecordFile(const std::string& fileName,
                                                 std::size_t recordSize);

// Counted in characters: UTF-8 sequences, as Linux file names are UTF-8.
inline constexpr std::size_t kMaxFileNameChars = 259;

// How many whole records the system file layer reads ahead at a time.
std::size_t RecordsPerRefill(std::size_t recordSize);
