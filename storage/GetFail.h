#pragma once

// Loads the two fixed-record file formats into the lists. Plain C++: the
// window shows the warning and the error report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Kolvaren.h"

// The warning shown when a file cannot be opened (UTF-8, for the window).
inline constexpr std::string_view kCannotOpenWarning = "Указанного файла нет";

enum class LoadResult {
  Loaded,      // the list now holds the file's whole records, in file order
  CannotOpen,  // the file could not be opened for reading and writing; list untouched
};

// An input/output failure after the file was opened. The list keeps the
// records appended before it; the file is closed.
class InOutError : public std::runtime_error {
 public:
  explicit InOutError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// The file name goes to the operating system unchanged. Throws InOutError
// after a successful open; std::bad_alloc when the list cannot grow.
LoadResult LoadCars(Kolvaren& list, const std::string& fileName);
LoadResult LoadRequests(Kolvaren2& list, const std::string& fileName);

// The record-file layer the loaders read through. The real one works on the
// operating system's files; tests install their own to fail on demand.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Whether a whole record remains after the current position.
  virtual bool WholeRecordLeft() = 0;
  // Reads exactly one record into `record` (its size is the record size).
  virtual void Read(std::span<std::byte> record) = 0;
  virtual void Close() = 0;
};

// Opens an existing file for reading and writing with the given record size;
// nullptr when it cannot be opened. Every other failure throws InOutError.
using RecordFileOpener =
    std::function<std::unique_ptr<RecordFile>(const std::string& fileName, std::size_t recordSize)>;

// Installs an opener (an empty one restores the real file layer); returns the previous one.
RecordFileOpener SetRecordFileOpener(RecordFileOpener opener);
