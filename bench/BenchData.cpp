/*
 * Makes the benchmarks' input files from small tables of Windows-1251 texts and a pseudo-random
 * generator. Each of the two writers hands WriteRecords a function that fills one record in place;
 * WriteRecords owns the buffer, the generator and the output stream, and calls that function once
 * per record in file order. Brands and conditions come from the same tables in both kinds of file,
 * so requests name values that cars can have. The scratch directory is independent of the writers,
 * which write to whatever path they are given.
 */
#include "BenchData.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "RecordLayout.h"

namespace {

// Makes and models in Windows-1251: 20 makes x 5 models = kBrandCount brands.
constexpr std::array<std::string_view, 20> kMakes = {"\xcb\xe0\xe4\xe0",              // Лада
                                                     "\xc2\xee\xeb\xe3\xe0",          // Волга
                                                     "\xd3\xc0\xc7",                  // УАЗ
                                                     "\xcc\xee\xf1\xea\xe2\xe8\xf7",  // Москвич
                                                     "Toyota",
                                                     "Honda",
                                                     "Nissan",
                                                     "Kia",
                                                     "Hyundai",
                                                     "Skoda",
                                                     "Renault",
                                                     "Ford",
                                                     "Opel",
                                                     "Volkswagen",
                                                     "Mazda",
                                                     "Mitsubishi",
                                                     "Chevrolet",
                                                     "Audi",
                                                     "BMW",
                                                     "Lexus"};
// Each model starts with a space because Brand joins make and model with nothing between them.
constexpr std::array<std::string_view, 5> kModels = {" A", " B", " C", " D", " E"};
constexpr std::array<std::string_view, 6> kConditions = {
    "\xee\xf2\xeb\xe8\xf7\xed\xee\xe5",                           // отличное
    "\xf5\xee\xf0\xee\xf8\xe5\xe5",                               // хорошее
    "\xf1\xf0\xe5\xe4\xed\xe5\xe5",                               // среднее
    "\xf2\xf0\xe5\xe1\xf3\xe5\xf2 \xf0\xe5\xec\xee\xed\xf2\xe0",  // требует ремонта
    "\xef\xee\xf1\xeb\xe5 \xc4\xd2\xcf",                          // после ДТП
    "\xed\xee\xe2\xe0\xff"};                                      // новая

// The quotient picks the make and the remainder the model, so neighbouring numbers share a make.
// There is no range check: i must stay below kBrandCount.
Text Brand(std::size_t i) {
  return Text(kMakes[i / kModels.size()]) + Text(kModels[i % kModels.size()]);
}

// Streams the records in small batches, so that making a file adds nothing to
// the peak memory the benchmarks report.
template <std::size_t Size, typename Fill>
void WriteRecords(const std::string& path, std::int32_t count, Fill fill) {
  constexpr std::int32_t kBatch = 4096;
  std::vector<std::byte> bytes(kBatch * Size);
  // A new generator with a fixed seed for each call: a file does not depend on which files were
  // written before it, and a longer file starts with the records of a shorter one.
  std::mt19937 random(20261216);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int32_t done = 0; done < count;) {
    // The last batch may be short: 10,000 records go out as 4096, 4096 and 1808. A count of 0
    // skips the loop and leaves an empty file.
    const std::int32_t n = std::min(kBatch, count - done);
    for (std::int32_t i = 0; i < n; ++i) {
      fill(std::span<std::byte, Size>(bytes.data() + static_cast<std::size_t>(i) * Size, Size),
           random);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(static_cast<std::size_t>(n) * Size));
    done += n;
  }
  // A failed open, or a write failure the stream has met by now, stays set in its state, so the
  // loop needs no test of its own.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteCarFile(const std::string& path, std::int32_t count) {
  using R = CarFileRecord;
  WriteRecords<R::kSize>(
      path, count, [](std::span<std::byte, R::kSize> record, std::mt19937& random) {
        // The order of the draws is part of the file's content: moving or adding one changes the
        // values that follow. Years run from 1980 to 2024 and prices from 50,000 to 5,049,999.
        WriteTextSlot<R::Brand>(record, Brand(random() % kBrandCount));
        WriteInt32Le<R::Year>(record, static_cast<std::int32_t>(1980 + random() % 45));
        WriteTextSlot<R::Condition>(record, kConditions[random() % kConditions.size()]);
        WriteInt32Le<R::Price>(record, static_cast<std::int32_t>(50'000 + random() % 5'000'000));
      });
}

void WriteRequestFile(const std::string& path, std::int32_t count) {
  using R = RequestFileRecord;
  WriteRecords<R::kSize>(
      path, count, [](std::span<std::byte, R::kSize> record, std::mt19937& random) {
        char phone[21];
        // The generator's result type may be wider than unsigned int, which is what %u takes,
        // hence the cast. The padded widths give 16 characters, as in "+7 905 042-07-99", and fit
        // the buffer with the closing zero.
        const auto part = [&random](unsigned range) {
          return static_cast<unsigned>(random() % range);
        };
        std::snprintf(phone, sizeof phone, "+7 9%02u %03u-%02u-%02u", part(100), part(1000),
                      part(100), part(100));
        WriteTextSlot<R::Phone>(record, phone);
        WriteTextSlot<R::Brand>(record, Brand(random() % kBrandCount));
        WriteTextSlot<R::Condition>(record, kConditions[random() % kConditions.size()]);
        WriteInt32Le<R::Budget>(record, static_cast<std::int32_t>(50'000 + random() % 5'000'000));
      });
}

Text SomeCondition() {
  // As the cars hold it: loading capitalises the first letter.
  return CapitalizeFirst(Text(kConditions[1]));
}

Text SomeBrand() {
  // 42 / 5 is make 8 and 42 % 5 is model 2: "Hyundai C".
  return Brand(42);
}

std::string BenchDir() {
  // Made on first use and removed when the program ends.
  struct ScratchDir {
    std::string path;
    ScratchDir() {
      path = (std::filesystem::temp_directory_path() / "kolvaren-bench-XXXXXX").string();
      // mkdtemp writes the chosen name over the six X's in place, so path then holds the real
      // directory.
      if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a temp dir");
    }
    ~ScratchDir() {
      // The overload with an error code does not report a failed removal by throwing, which in a
      // destructor would end the program.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const ScratchDir dir;
  return dir.path;
}
