#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// The output buffer of a replacement file.
constexpr std::size_t kFileBuffer = std::size_t{1} << 20;

// Linux's own bound on the links in one path.
constexpr int kMostLinks = 40;

std::string Reason(int error) {
  return std::string(" (") + std::strerror(error) + ")";
}

// The errno of a failed stream: its buffer's, or EIO when it failed without one.
int StreamError(const FdStreamBuf& buffer) {
  return buffer.Error() != 0 ? buffer.Error() : EIO;
}

bool WriteAll(int fd, const char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The temporary file a signal handler removes: set while one exists and is
// not yet renamed. A fixed array, as a handler may not allocate.
std::array<char, PATH_MAX> g_pendingTemp{};
volatile std::sig_atomic_t g_hasPendingTemp = 0;

void SetPendingTemp(const std::string& path) {
  if (path.size() >= g_pendingTemp.size()) return;
  g_hasPendingTemp = 0;
  std::memcpy(g_pendingTemp.data(), path.c_str(), path.size() + 1);
  g_hasPendingTemp = 1;
}

extern "C" void RemovePendingTemp(int signal) {
  if (g_hasPendingTemp != 0) ::unlink(g_pendingTemp.data());
  // The handler was reset to the default on entry (SA_RESETHAND).
  ::raise(signal);
}

// The file a path leads to after its last component's symbolic links; a
// dangling link gives the path it names. Links in the folders on the way are
// the kernel's to follow.
std::optional<std::filesystem::path> FollowLinks(const std::string& path, int& error) {
  std::filesystem::path current(path);
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code code;
    const std::filesystem::path next = std::filesystem::read_symlink(current, code);
    if (code) {
      error = code.value();
      return std::nullopt;
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  error = ELOOP;
  return std::nullopt;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingTemp;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// ---- FdStreamBuf ----------------------------------------------------------------

FdStreamBuf::FdStreamBuf(int fd, std::size_t size) : fd_(fd), buffer_(new char[size]), size_(size) {
  setp(buffer_.get(), buffer_.get() + size_);
}

FdStreamBuf::~FdStreamBuf() = default;

bool FdStreamBuf::Drain() {
  if (error_ != 0) return false;
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  if (!WriteAll(fd_, pbase(), pending, error_)) return false;
  setp(buffer_.get(), buffer_.get() + size_);
  return true;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int FdStreamBuf::sync() {
  return Drain() ? 0 : -1;
}

// ---- ReplacementFile ----------------------------------------------------------------

// Removed before it is forgotten, so that a signal in between finds at most
// a name that is gone already.
ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
  if (!temp_.empty()) g_hasPendingTemp = 0;
}

bool ReplacementFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  int code = 0;
  const std::optional<std::filesystem::path> target = FollowLinks(path, code);
  if (!target) {
    error = path + ": cannot be written" + Reason(code);
    return false;
  }
  target_ = target->string();

  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = path + ": is a directory";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = path + ": not a regular file; refusing to replace it";
      return false;
    }
    // The rename below would go past the file's own permissions, and root
    // passes every access check: a file nobody may write is refused by its bits.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      error = path + ": refusing to replace a read-only file (nobody has write permission)";
      return false;
    }
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      const int denied = errno;
      error = path + ": refusing to replace a file you may not write" + Reason(denied);
      return false;
    }
    existing_ = st;
  } else if (const int failed = errno; failed != ENOENT) {
    error = path + ": cannot be written" + Reason(failed);
    return false;
  }

  // Hidden, beside the target, so the rename stays within one file system.
  std::filesystem::path directory = target->parent_path();
  if (directory.empty()) directory = ".";
  // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + name.
  std::string hidden = ".";
  hidden += target->filename().string();
  hidden += ".XXXXXX";
  std::string temp = (directory / hidden).string();
  fd_ = ::mkstemp(temp.data());
  if (fd_ < 0) {
    const int failed = errno;
    error = path + ": cannot create a file in " + directory.string() + Reason(failed);
    return false;
  }
  temp_ = std::move(temp);
  SetPendingTemp(temp_);

  // mkstemp makes the file private: give it the target's mode and owner, or
  // the mode a plain new file gets. Who may not give a file away keeps it,
  // and then without the set-user and set-group bits.
  mode_t mode = 0;
  if (existing_) {
    mode = existing_->st_mode & 07777;
    if (::fchown(fd_, existing_->st_uid, existing_->st_gid) != 0) mode &= ~(S_ISUID | S_ISGID);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    const int failed = errno;
    error = path + ": cannot be written" + Reason(failed);
    return false;
  }
  buffer_ = std::make_unique<FdStreamBuf>(fd_, kFileBuffer);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

std::string ReplacementFile::WriteFailure() const {
  return path_ + ": cannot be written" + Reason(StreamError(*buffer_));
}

bool ReplacementFile::Commit(std::string& error) {
  stream_->flush();
  int code = *stream_ ? 0 : StreamError(*buffer_);
  if (code == 0 && ::fsync(fd_) != 0) code = errno;
  if (::close(fd_) != 0 && code == 0) code = errno;
  fd_ = -1;
  if (code == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) code = errno;
  if (code != 0) {
    error = path_ + ": cannot be written" + Reason(code);
    return false;
  }
  committed_ = true;
  g_hasPendingTemp = 0;
  return true;
}

// ---- ScratchFile ----------------------------------------------------------------

ScratchFile::ScratchFile(std::size_t bufferSize) : bufferSize_(bufferSize) {}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScratchFile::Open(std::string& error) {
  const char* tmpdir = std::getenv("TMPDIR");
  directory_ = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const std::string& directory = directory_;
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/.kolvaren-records.XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) {
    const int failed = errno;
    error = "cannot make a temporary file in " + directory + Reason(failed);
    return false;
  }
  buffer_ = std::make_unique<FdStreamBuf>(fd_, bufferSize_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

std::string ScratchFile::WriteFailure() const {
  return "the temporary file in " + directory_ + " cannot be written" +
         Reason(StreamError(*buffer_));
}

bool ScratchFile::CopyTo(std::ostream& out, std::string& error) {
  stream_->flush();
  if (!*stream_) {
    error = WriteFailure();
    return false;
  }
  int code = 0;
  if (::lseek(fd_, 0, SEEK_SET) != 0) code = errno;
  const std::unique_ptr<char[]> chunk(new char[bufferSize_]);
  while (code == 0 && out) {
    const ssize_t got = ::read(fd_, chunk.get(), bufferSize_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) code = errno;
    if (got <= 0) break;
    out.write(chunk.get(), got);
  }
  if (code != 0) {
    error = "a temporary file cannot be read back" + Reason(code);
    return false;
  }
  return true;
}
