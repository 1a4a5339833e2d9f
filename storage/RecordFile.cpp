#include "RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "Parallel.h"

namespace {

std::string InOutMessage(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case kReadBeyondEndOfFile:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

// Read-ahead of about 64 KiB, always whole records.
constexpr std::size_t kRefillBytes = 64 * 1024;

// A large read of a regular file goes in pieces of at least this size side by
// side: the kernel's copy out of the page cache is the slowest step of a load
// on one core.
constexpr std::size_t kMinReadPerPart = std::size_t{1} << 20;

std::size_t CharCount(std::string_view utf8) {
  // Every byte except a continuation byte (10xxxxxx) starts a character.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Reads ahead whole records into a buffer. The end test takes the file's size
// afresh whenever the buffer holds no whole record, and the refill reads only
// as many records as that size promised, so a file that shrinks between the
// test and the read still ends in "Read beyond end of file".
class SystemRecordFile final : public RecordFile {
 public:
  SystemRecordFile(int fd, bool regular, std::size_t recordSize, std::uint64_t sizeAtOpen)
      : fd_(fd),
        regular_(regular),
        recordSize_(recordSize),
        recordCountHint_(sizeAtOpen / recordSize),
        buffer_(RecordsPerRefill(recordSize) * recordSize) {}
  ~SystemRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  SystemRecordFile(const SystemRecordFile&) = delete;
  SystemRecordFile& operator=(const SystemRecordFile&) = delete;

  bool WholeRecordLeft() override {
    if (Buffered() >= recordSize_) return true;
    knownSize_ = CurrentSize();
    return knownSize_ >= Position() && knownSize_ - Position() >= recordSize_;
  }

  void Read(std::span<std::byte> record) override {
    if (record.size() != recordSize_) throw std::invalid_argument("record of the wrong size");
    if (Buffered() < recordSize_) Refill();
    if (Buffered() < recordSize_) throw InOutError(kReadBeyondEndOfFile);
    std::memcpy(record.data(), buffer_.data() + begin_, recordSize_);
    begin_ += recordSize_;
  }

  // The records read ahead first; then, with the buffer empty, as many as the
  // file's size promises, read straight into `records`. The size is taken
  // afresh once the size last taken promises no more, so that a load in small
  // steps (between progress reports) does not ask for it at every step. What a short read leaves of
  // a record goes into the buffer for the end test and Read to go on from, as after a refill.
  void ReadRecords(std::span<std::byte> records, std::size_t recordSize,
                   std::size_t& count) override {
    if (recordSize != recordSize_) throw std::invalid_argument("record of the wrong size");
    std::byte* to = records.data();
    std::size_t room = records.size() / recordSize_;
    while (room > 0) {
      const std::size_t buffered = std::min(room, Buffered() / recordSize_);
      if (buffered > 0) {
        std::memcpy(to, buffer_.data() + begin_, buffered * recordSize_);
        begin_ += buffered * recordSize_;
        to += buffered * recordSize_;
        room -= buffered;
        count += buffered;
        continue;
      }
      if (Buffered() > 0) {
        // A part of a record is held: that record is finished as Read does.
        if (!WholeRecordLeft()) return;
        Read(std::span<std::byte>(to, recordSize_));
        to += recordSize_;
        --room;
        ++count;
        continue;
      }
      std::uint64_t left = knownSize_ > filePosition_ ? knownSize_ - filePosition_ : 0;
      if (left < recordSize_) {
        knownSize_ = CurrentSize();
        left = knownSize_ > filePosition_ ? knownSize_ - filePosition_ : 0;
      }
      const std::size_t promised =
          static_cast<std::size_t>(std::min<std::uint64_t>(left / recordSize_, room));
      if (promised == 0) return;
      int error = 0;
      const std::size_t got = ReadUpTo(to, promised * recordSize_, error);
      const std::size_t whole = got / recordSize_;
      count += whole;
      to += whole * recordSize_;
      room -= whole;
      if (whole < promised) {
        begin_ = 0;
        end_ = got - whole * recordSize_;
        std::memcpy(buffer_.data(), to, end_);
      }
      if (error != 0) throw InOutError(InOutCode(error));
      if (whole == 0) throw InOutError(kReadBeyondEndOfFile);
      if (whole < promised) return;
    }
  }

  std::uint64_t RecordCountHint() const override { return recordCountHint_; }

  void Close() override {
    // Linux releases the descriptor even when close reports an error, so it
    // is never closed twice.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) throw InOutError(InOutCode(errno));
  }

 private:
  std::size_t Buffered() const { return end_ - begin_; }
  std::uint64_t Position() const { return filePosition_ - Buffered(); }

  std::uint64_t CurrentSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw InOutError(InOutCode(errno));
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  void Refill() {
    // A part of a record left from a short read stays in front.
    std::memmove(buffer_.data(), buffer_.data() + begin_, Buffered());
    end_ = Buffered();
    begin_ = 0;
    const std::uint64_t left = knownSize_ > Position() ? knownSize_ - Position() : 0;
    const std::size_t records = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(left / recordSize_, 1, buffer_.size() / recordSize_));
    const std::size_t wanted = records * recordSize_;
    int error = 0;
    end_ += ReadUpTo(buffer_.data() + end_, wanted - end_, error);
    if (error != 0) throw InOutError(InOutCode(error));
  }

  // Reads into `to` until `bytes` arrived, the file ends or a read fails
  // (its errno in `error`); returns how many bytes came, which the position
  // counts. A regular file is read with pread at the position kept here, so
  // that pieces of one read can go side by side; any other file in order.
  std::size_t ReadUpTo(std::byte* to, std::size_t bytes, int& error) {
    const int parts = regular_ ? PartsFor(bytes, kMinReadPerPart) : 1;
    if (parts == 1) {
      const std::size_t done = ReadPiece(to, bytes, filePosition_, error);
      filePosition_ += done;
      return done;
    }
    struct Piece {
      std::size_t wanted = 0;
      std::size_t done = 0;
      int error = 0;
    };
    std::array<Piece, kMaxParts> pieces{};
    RunParts(parts, [&](int part) {
      const std::size_t begin = PartBegin(bytes, parts, part);
      Piece& piece = pieces[static_cast<std::size_t>(part)];
      piece.wanted = PartEnd(bytes, parts, part) - begin;
      piece.done = ReadPiece(to + begin, piece.wanted, filePosition_ + begin, piece.error);
    });
    // What came without a gap from the start, as one read in order would
    // have delivered it; the first piece that fell short ends it.
    std::size_t done = 0;
    for (int part = 0; part < parts; ++part) {
      const Piece& piece = pieces[static_cast<std::size_t>(part)];
      done += piece.done;
      if (piece.done < piece.wanted) {
        error = piece.error;
        break;
      }
    }
    filePosition_ += done;
    return done;
  }

  // Up to `bytes` into `to` from file position `at` (a regular file) or from
  // where the file stands (any other).
  std::size_t ReadPiece(std::byte* to, std::size_t bytes, std::uint64_t at, int& error) const {
    std::size_t done = 0;
    while (done < bytes) {
      const ssize_t got = regular_
                              ? ::pread(fd_, to + done, bytes - done, static_cast<off_t>(at + done))
                              : ::read(fd_, to + done, bytes - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  int fd_;
  bool regular_;
  std::size_t recordSize_;
  std::uint64_t recordCountHint_;
  std::vector<std::byte> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::uint64_t filePosition_ = 0;  // of the operating system's file, after the buffer
  std::uint64_t knownSize_ = 0;     // as the last end test found it
};

}  // namespace

void RecordFile::ReadRecords(std::span<std::byte> records, std::size_t recordSize,
                             std::size_t& count) {
  if (recordSize == 0) throw std::invalid_argument("a record size of 0");
  for (std::size_t at = 0; records.size() - at >= recordSize && WholeRecordLeft();
       at += recordSize) {
    Read(records.subspan(at, recordSize));
    ++count;
  }
}

InOutError::InOutError(int code) : std::runtime_error(InOutMessage(code)), code_(code) {}

// The operating system's error numbers that mean what one of the messages
// says keep that message's code; the rest are moved out of the way to
// 1000 + errno (EIO -> 1005, EBADF -> 1009), because on Linux many of them
// are small numbers that would otherwise read as a wrong message.
int InOutCode(int osError) {
  switch (osError) {
    case ENOENT:
      return 2;
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 101;
    default:
      return 1000 + osError;
  }
}

std::size_t RecordsPerRefill(std::size_t recordSize) {
  return std::max<std::size_t>(1, kRefillBytes / recordSize);
}

std::unique_ptr<RecordFile> OpenSystemRecordFile(const std::string& fileName,
                                                 std::size_t recordSize) {
  if (recordSize == 0) throw std::invalid_argument("a record size of 0");
  // A NUL byte would silently cut the name the operating system sees.
  if (fileName.empty() || fileName.find('\0') != std::string::npos ||
      CharCount(fileName) > kMaxFileNameChars) {
    return nullptr;
  }
  // Read and write access to an existing file; never created. O_NOCTTY keeps
  // a terminal named by mistake from becoming the program's controlling one.
  int fd = -1;
  do {
    fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;

  // Root may open any file whatever its permission bits. So that a load
  // behaves the same for every user, a file whose bits grant write access to
  // nobody counts as read-only, and one whose bits grant read access to
  // nobody as unreadable: neither can be opened.
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  constexpr mode_t kAnyRead = S_IRUSR | S_IRGRP | S_IROTH;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & kAnyWrite) == 0 || (st.st_mode & kAnyRead) == 0) {
    ::close(fd);
    return nullptr;
  }
  try {
    const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return std::make_unique<SystemRecordFile>(fd, S_ISREG(st.st_mode), recordSize, size);
  } catch (...) {
    ::close(fd);
    throw;
  }
}
