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
#include "RecordFile.h"

// The warning shown when a file cannot be opened (UTF-8, for the window).
inline constexpr std::string_view kCannotOpenWarning = "Указанного файла нет";

enum class LoadResult {
  Loaded,      // the list now holds the file's whole records, in file order
  CannotOpen,  // the file could not be opened for reading and writing; list
               // untouched. The caller shows kCannotOpenWarning as a warning.
  Cancelled,   // the progress callback asked to stop: the list holds its
               // records from before the load again.
};

// Told now and then how far a load has got: the whole records read so far and
// how many the file held when it was opened (it may change meanwhile). It
// returns false to stop the load, which then ends with LoadResult::Cancelled
// and closes the file. It is called on the loading thread, at the start and
// after every kRecordsPerProgress records, and may throw: the load then
// ends as after a failed read.
using LoadProgress = std::function<bool(std::uint64_t read, std::uint64_t total)>;
inline constexpr std::size_t kRecordsPerProgress = 256;

// Records are read and appended this many at a time (fewer for a file that
// holds fewer): enough that waking the threads for each batch, about a third
// of a millisecond, is a small share of making it on every core.
inline constexpr std::size_t kRecordsPerBatch = std::size_t{1} << 18;

// The file name goes to the operating system unchanged. The loader works on
// the list through its own operations and never replaces it; the car list's
// selection is never touched. Only after a successful open is the list
// emptied: its records are set aside (SetAside) and every whole record is
// appended to the emptied list, in file order (read in batches, each made on
// every core); a trailing part shorter than a record is ignored. `progress`,
// when given, is told how far the load has got and may stop it: the records
// read are then dropped and those set aside put back (PutBack). On success
// and on every failure after the open the set-aside records are dropped.
// Throws InOutError after a successful open (the list keeps the records read
// before it); std::bad_alloc when the list cannot grow (it keeps the batches
// appended before). The file is closed on every way out; when closing
// follows an earlier error, the earlier one is thrown.
LoadResult LoadCars(Kolvaren& list, const std::string& fileName, const LoadProgress& progress = {});
LoadResult LoadRequests(Kolvaren2& list, const std::string& fileName,
                        const LoadProgress& progress = {});

// The record-file layer the loaders read through (RecordFile and InOutError
// are declared in RecordFile.h). The real one works on the operating system's
// files; tests install their own to fail on demand.
//
// Opens an existing file for reading and writing with the given record size;
// nullptr when it cannot be opened. Every other failure throws InOutError.
using RecordFileOpener =
    std::function<std::unique_ptr<RecordFile>(const std::string& fileName, std::size_t recordSize)>;

// Installs an opener (an empty one restores the real file layer); returns the
// previous one (empty while the real one was installed).
RecordFileOpener SetRecordFileOpener(RecordFileOpener opener);
