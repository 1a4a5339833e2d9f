/*
 * Writes a fuzzer's bytes to a scratch file, loads it with the real loader and compares the
 * resulting list, record by record, with a second decoding made here straight from the bytes. The
 * recipe checks first expand their input into a whole file and then run the same comparison. An
 * empty string means success all the way up; the first difference ends the check and comes back as
 * text.
 */
#include "LoadCheck.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "FileRecipe.h"
#include "GetFail.h"
#include "Kolvaren.h"
#include "Text.h"

namespace {

// One file in a private temporary directory, rewritten for every input and
// removed with the directory when the process ends normally.
class ScratchFile {
 public:
  // In memory (/dev/shm) where there is one: a disk file system makes every
  // run many times slower.
  ScratchFile() {
    for (const std::filesystem::path& base :
         {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path()}) {
      // mkdtemp overwrites the X's in place, so each base needs a fresh, writable string.
      std::string pattern = base / "kolvaren-fuzz-XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        dir_ = pattern;
        path_ = dir_ + "/records";
        return;
      }
    }
    throw std::runtime_error("no scratch directory");
  }
  ~ScratchFile() {
    // With an error code a failed removal is dropped; an exception leaving a destructor would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A copy's destructor would remove the directory while the other object still uses it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Write(std::span<const std::uint8_t> bytes) const {
    // Mode "wb" truncates, so a short input leaves nothing of a longer one before it.
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + path_);
    // An empty input may come without any storage: nothing to hand to fwrite.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The file is closed before either result is judged: a short write must not leak the handle,
    // and buffered bytes may fail only on closing.
    if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + path_);
    return path_;
  }

 private:
  std::string dir_;
  std::string path_;
};

const std::string& WriteScratch(std::span<const std::uint8_t> bytes) {
  // Made on the first call and then shared, so each call overwrites the file of the one before.
  static const ScratchFile scratch;
  return scratch.Write(bytes);
}

// The format decoded the plain way, apart from the storage layer's own code:
// a length byte, at most size - 1 characters of the slot.
Text Slot(const std::uint8_t* slot, std::size_t size) {
  // A length byte of 200 in a 24-byte slot gives 23 characters.
  const std::size_t length = std::min<std::size_t>(slot[0], size - 1);
  return Text(reinterpret_cast<const char*>(slot + 1), length);
}

std::int32_t Int32(const std::uint8_t* p) {
  // Little-endian, joined as unsigned so that the top byte may reach the sign bit: FF FF FF FF
  // gives -1.
  const std::uint32_t value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                              std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(value);
}

template <typename List, typename Load>
std::string LoadInto(List& list, std::span<const std::uint8_t> bytes, Load load) {
  // Only the loader's input/output error becomes a broken rule; a scratch file that cannot be
  // written still throws std::runtime_error.
  try {
    if (load(list, WriteScratch(bytes), {}) != LoadResult::Loaded) return "the file did not open";
  } catch (const InOutError& e) {
    return std::string("input/output error: ") + e.what();
  }
  return {};
}

template <typename Check>
std::string CheckRecipe(std::span<const std::uint8_t> recipe, const RecipeFormat& format,
                        Check check) {
  const std::vector<std::uint8_t> file = ExpandRecipe(recipe, format);
  std::string problem = check(file);
  if (problem.empty()) return problem;
  // A car file of 130 bytes is reported as 2 records and 18 bytes more.
  return "a file of " + std::to_string(file.size() / format.recordSize) + " records and " +
         std::to_string(file.size() % format.recordSize) + " bytes more: " + problem;
}

std::string Mismatch(std::size_t record, const Text& got, const Text& expected) {
  return "record " + std::to_string(record) + " reads back as [" + got + "], not [" + expected +
         "]";
}

}  // namespace

std::string CheckCarFile(std::span<const std::uint8_t> bytes) {
  // Brand slot at 0, year at 24, condition slot at 28, price at 52.
  constexpr std::size_t kRecord = 56;
  // Two full texts, two numbers as long as -2147483648, and 3 bytes between the four fields.
  constexpr std::size_t kLongestRow = 23 + 23 + 11 + 11 + 3;
  // Starts with three blank cars, so a load that kept them would show in the count, even for an
  // empty file.
  Kolvaren list(3);
  if (std::string problem = LoadInto(list, bytes, LoadCars); !problem.empty()) return problem;
  // An incomplete record at the end is not counted and is no fault.
  const std::size_t records = bytes.size() / kRecord;
  if (static_cast<std::size_t>(list.GetCount()) != records) {
    return "loaded " + std::to_string(list.GetCount()) + " records of " + std::to_string(records);
  }
  for (std::size_t k = 0; k < records; ++k) {
    const std::uint8_t* r = bytes.data() + k * kRecord;
    Text brand = Slot(r, 24);
    Text condition = Slot(r + 28, 24);
    CapitalizeWhenBothGiven(brand, condition);
    const Text expected =
        RowText({brand, IntToText(Int32(r + 24)), condition, IntToText(Int32(r + 52))});
    const Text got = list.CarText(static_cast<std::int32_t>(k));
    if (got.size() > kLongestRow) return "record " + std::to_string(k) + " is longer than a record";
    if (got != expected) return Mismatch(k, got, expected);
  }
  return {};
}

std::string CheckRequestFile(std::span<const std::uint8_t> bytes) {
  // Phone slot at 0, brand at 21, condition at 42, budget at 64.
  constexpr std::size_t kRecord = 68;
  Kolvaren2 list(3);
  if (std::string problem = LoadInto(list, bytes, LoadRequests); !problem.empty()) return problem;
  const std::size_t records = bytes.size() / kRecord;
  if (static_cast<std::size_t>(list.GetCount()) != records) {
    return "loaded " + std::to_string(list.GetCount()) + " records of " + std::to_string(records);
  }
  for (std::size_t k = 0; k < records; ++k) {
    const std::uint8_t* r = bytes.data() + k * kRecord;
    const auto index = static_cast<std::int32_t>(k);
    const Text phone = Slot(r, 21);
    Text brand = Slot(r + 21, 21);
    Text condition = Slot(r + 42, 22);
    CapitalizeWhenBothGiven(brand, condition);
    // Each slot's size less its length byte.
    if (list.RequestBrand(index).size() > 20 || list.RequestCondition(index).size() > 21) {
      return "record " + std::to_string(k) + " has a text longer than its slot";
    }
    const Text expected = RowText({phone, brand, condition, IntToText(Int32(r + 64))});
    const Text got = list.RequestText(index);
    if (got != expected) return Mismatch(k, got, expected);
    // The single-field reads take another path than the row text, so they are compared on their
    // own.
    if (list.RequestBrand(index) != brand || list.RequestCondition(index) != condition ||
        list.RequestBudget(index) != Int32(r + 64)) {
      return "record " + std::to_string(k) + " disagrees with its own row text";
    }
  }
  return {};
}

std::string CheckCarRecipe(std::span<const std::uint8_t> recipe) {
  return CheckRecipe(recipe, CarRecipeFormat(), CheckCarFile);
}

std::string CheckRequestRecipe(std::span<const std::uint8_t> recipe) {
  return CheckRecipe(recipe, RequestRecipeFormat(), CheckRequestFile);
}
