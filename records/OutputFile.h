#pragma once

// Where the record tool's output goes while it is being made: nothing of it
// reaches its destination until the whole conversion has succeeded.

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

// Writes to a file descriptor through a buffer of its own and remembers the
// first error. It never flushes by itself on destruction: output that was not
// finished on purpose is not worth writing.
class FdStreamBuf : public std::streambuf {
 public:
  FdStreamBuf(int fd, std::size_t size);
  ~FdStreamBuf() override;
  FdStreamBuf(const FdStreamBuf&) = delete;
  FdStreamBuf& operator=(const FdStreamBuf&) = delete;

  int Error() const { return error_; }  // errno of the first failed write, or 0

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  int error_ = 0;
};

// The replacement of one file: written to a temporary file beside its target
// and renamed over the target by Commit(), so a reader sees either the old file
// or the whole new one. Without a successful Commit() the temporary file is
// removed, also when an exception passes.
//
// A symbolic link is followed to the file it leads to, which is replaced while
// the link stays; a link that leads nowhere yet creates its target. A file
// that grants nobody write permission (checked on the mode bits, so root is
// refused too), a file the caller may not write, and anything but a regular
// file are refused. A replaced file keeps its permission bits, and its owner
// and group where the caller may give them.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // `path` as the user gave it; messages name it. False with `error` when
  // the target may not be replaced or no temporary file can be made.
  bool Open(const std::string& path, std::string& error);
  std::ostream& Stream() { return *stream_; }
  // After the stream failed: why, as "OUT: cannot be written (...)".
  std::string WriteFailure() const;
  bool Commit(std::string& error);

 private:
  std::string path_;    // as given
  std::string target_;  // after the links
  std::string temp_;
  int fd_ = -1;
  std::optional<struct stat> existing_;
  std::unique_ptr<FdStreamBuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
  bool committed_ = false;
};

// For main(): when SIGINT, SIGTERM or SIGHUP ends the process, the temporary
// file of the ReplacementFile being written (one at a time) is removed first;
// the process then ends as the signal would have ended it. A signal that was
// ignored when this was called stays ignored.
void RemoveTemporaryFileOnSignals();

// A file without a name in $TMPDIR (or /tmp), gone when it is closed: room for
// output that has to wait, such as standard output held back until the whole
// conversion succeeded.
class ScratchFile {
 public:
  explicit ScratchFile(std::size_t bufferSize);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False with `error` ("cannot make a temporary file in /tmp (...)").
  bool Open(std::string& error);
  std::ostream& Stream() { return *stream_; }
  // After the stream failed: why, as "the temporary file in /tmp cannot be
  // written (...)".
  std::string WriteFailure() const;
  // Everything written so far, to `out`. False with `error` when the file
  // fails; a failing `out` is left for the caller to see.
  bool CopyTo(std::ostream& out, std::string& error);

 private:
  std::size_t bufferSize_;
  std::string directory_;
  int fd_ = -1;
  std::unique_ptr<FdStreamBuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
};
