#pragma once

// Helpers for the storage tests: record bytes built field by field, files in
// a private temporary directory, and a count of the open file descriptors.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Raw file bytes; std::string so that NUL bytes and literals mix freely.
using Bytes = std::string;

// A text slot of `size` bytes: the length byte as given (it may exceed the
// slot), then `chars`, then `fill` up to the slot's end. `chars` longer than
// the room after the length byte is cut, as it would not fit.
inline Bytes Slot(std::size_t size, unsigned lengthByte, std::string_view chars, char fill = '\0') {
  Bytes slot(size, fill);
  slot[0] = static_cast<char>(lengthByte);
  slot.replace(1, std::min(chars.size(), size - 1), chars.substr(0, size - 1));
  return slot;
}

// A well-formed slot: the length byte is the text's length.
inline Bytes Slot(std::size_t size, std::string_view text) {
  return Slot(size, static_cast<unsigned>(text.size()), text);
}

inline Bytes Int32Le(std::uint32_t value) {
  Bytes bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// A car record from its slot bytes and integer bytes, in file order.
inline Bytes CarBytes(const Bytes& brandSlot, const Bytes& year, const Bytes& conditionSlot,
                      const Bytes& price) {
  if (brandSlot.size() != 24 || year.size() != 4 || conditionSlot.size() != 24 ||
      price.size() != 4) {
    throw std::logic_error("car record fields of the wrong size");
  }
  return brandSlot + year + conditionSlot + price;
}

inline Bytes Car(std::string_view brand, std::int32_t year, std::string_view condition,
                 std::int32_t price) {
  return CarBytes(Slot(24, brand), Int32Le(static_cast<std::uint32_t>(year)), Slot(24, condition),
                  Int32Le(static_cast<std::uint32_t>(price)));
}

inline Bytes RequestBytes(const Bytes& phoneSlot, const Bytes& brandSlot,
                          const Bytes& conditionSlot, const Bytes& budget) {
  if (phoneSlot.size() != 21 || brandSlot.size() != 21 || conditionSlot.size() != 22 ||
      budget.size() != 4) {
    throw std::logic_error("request record fields of the wrong size");
  }
  return phoneSlot + brandSlot + conditionSlot + budget;
}

inline Bytes Request(std::string_view phone, std::string_view brand, std::string_view condition,
                     std::int32_t budget) {
  return RequestBytes(Slot(21, phone), Slot(21, brand), Slot(22, condition),
                      Int32Le(static_cast<std::uint32_t>(budget)));
}

// A fresh directory under the system's temporary directory, removed with
// everything in it (permissions restored first) when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvaren-storage-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `bytes` to `name` (relative to the directory, subdirectories made
  // as needed) and returns the full name.
  std::string Write(std::string_view name, const Bytes& bytes) const {
    const std::string full = *this / name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
  }

 private:
  std::string path_;
};

// Entries of /proc/self/fd, the directory stream's own included, so two
// counts taken the same way compare.
inline int OpenFdCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

// Fails the test when it leaves a file descriptor open, on whatever path.
class NoFdLeak : public ::testing::Test {
 protected:
  void SetUp() override { fdsBefore_ = OpenFdCount(); }
  void TearDown() override { EXPECT_EQ(OpenFdCount(), fdsBefore_) << "a file descriptor leaked"; }

 private:
  int fdsBefore_ = 0;
};

template <typename Param>
class NoFdLeakWithParam : public NoFdLeak, public ::testing::WithParamInterface<Param> {};

// The rows of a list, each as its row text.
template <typename List, typename RowFn>
std::vector<std::string> Rows(const List& list, RowFn row) {
  std::vector<std::string> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back((list.*row)(i));
  return rows;
}
