/*
 * Makes the car and request files the benchmarks load, and supplies texts to search for in them.
 * WriteCarFile and WriteRequestFile each pass WriteRecords a function that fills one record;
 * WriteRecords owns the random generator, the buffer and the output stream. Brands and conditions
 * are built from fixed tables by index, and SomeBrand and SomeCondition go through the same
 * helpers as the writers, so the search texts are spelled from the same source.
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
// The leading space parts model from make, and is where LongBrand puts its dashes.
constexpr std::array<std::string_view, 5> kModels = {" A", " B", " C", " D", " E"};
constexpr std::array<std::string_view, 6> kConditions = {
    "\xee\xf2\xeb\xe8\xf7\xed\xee\xe5",                           // отличное
    "\xf5\xee\xf0\xee\xf8\xe5\xe5",                               // хорошее
    "\xf1\xf0\xe5\xe4\xed\xe5\xe5",                               // среднее
    "\xf2\xf0\xe5\xe1\xf3\xe5\xf2 \xf0\xe5\xec\xee\xed\xf2\xe0",  // требует ремонта
    "\xef\xee\xf1\xeb\xe5 \xc4\xd2\xcf",                          // после ДТП
    "\xed\xee\xe2\xe0\xff"};                                      // новая

// The same six conditions as dealers write them at length.
constexpr std::array<std::string_view, 6> kLongConditions = {
    "\xd3\xe4\xee\xe2\xeb\xe5\xf2\xe2\xee\xf0\xe8\xf2\xe5\xeb\xfc\xed\xee\xe5",  // удовлетворительное
    "\xee\xf2\xeb\xe8\xf7\xed\xee\xe5, 1 \xe2\xeb\xe0\xe4\xe5\xeb\xe5\xf6",  // отличное, 1 владелец
    "\xf5\xee\xf0\xee\xf8\xe5\xe5, \xe1\xe5\xe7 \xc4\xd2\xcf",  // хорошее, без ДТП
    "\xf2\xf0\xe5\xe1\xf3\xe5\xf2 \xea\xf0\xe0\xf1\xea\xe8 \xea\xf3\xe7\xee\xe2\xe0",  // требует
                                                                                       // краски
                                                                                       // кузова
    "\xef\xee\xf1\xeb\xe5 \xc4\xd2\xcf, \xe2\xee\xf1\xf1\xf2.",  // после ДТП, восст.
    "\xed\xee\xe2\xe0\xff, \xe8\xe7 \xf1\xe0\xeb\xee\xed\xe0"};  // новая, из салона

// Takes i below kBrandCount; five neighbouring numbers share a make. 42 gives make 42 / 5 = 8 and
// model 42 % 5 = 2: "Hyundai C".
Text Brand(std::size_t i) {
  return Text(kMakes[i / kModels.size()]) + Text(kModels[i % kModels.size()]);
}

// 16 to 23 bytes: "Mercedes-Benz GLE 350" and the like.
Text LongBrand(std::size_t i) {
  Text brand = Brand(i) + " " + std::to_string(100 + i * 7);
  // Dashes after the make fill up short names: 42 gives "Hyundai C 394", 13 bytes, which becomes
  // "Hyundai--- C 394", 16 bytes.
  if (brand.size() < 16) brand.insert(brand.find(' '), 16 - brand.size(), '-');
  return brand.substr(0, 23);
}

// Every car a brand of its own: a make and the car's own number.
Text DistinctBrand(std::uint32_t car) {
  // The product wraps at 32 bits, and an odd factor maps different car numbers to different
  // products, so no brand repeats. Neighbours land far apart: car 1 gets 2654435761, car 2 gets
  // 1013904226.
  return Text(kMakes[car % kMakes.size()]) + " #" + std::to_string(car * 2654435761u);
}

Text BrandOf(CarTexts texts, std::size_t i) {
  return texts == CarTexts::kLong ? LongBrand(i) : Brand(i);
}

// Both tables have six entries, so one index below six serves either. The view points at a literal
// and stays valid.
std::string_view ConditionOf(CarTexts texts, std::size_t i) {
  return texts == CarTexts::kLong ? kLongConditions[i] : kConditions[i];
}

// Streams the records in small batches, so that making a file adds nothing to
// the peak memory the benchmarks report.
template <std::size_t Size, typename Fill>
void WriteRecords(const std::string& path, std::int32_t count, Fill fill) {
  constexpr std::int32_t kBatch = 4096;
  std::vector<std::byte> bytes(kBatch * Size);
  // A fixed seed, started afresh for each file: with the same texts, a smaller car file is the
  // beginning of a larger one.
  std::mt19937 random(20261216);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int32_t done = 0; done < count;) {
    // The last batch may be short: 10,000 records go out as 4096, 4096 and 1808. A count of zero
    // or less leaves an empty file.
    const std::int32_t n = std::min(kBatch, count - done);
    for (std::int32_t i = 0; i < n; ++i) {
      // The buffer is reused, so from the second batch on fill gets a slot that still holds an
      // older record and must overwrite it.
      fill(std::span<std::byte, Size>(bytes.data() + static_cast<std::size_t>(i) * Size, Size),
           random);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(static_cast<std::size_t>(n) * Size));
    done += n;
  }
  // A stream's failed state persists, so this one check also sees a failed open or an earlier
  // failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteCarFile(const std::string& path, std::int32_t count, CarTexts texts) {
  using R = CarFileRecord;
  // Built once, so that a record only copies a ready brand.
  std::array<Text, kBrandCount> brands;
  for (std::size_t i = 0; i < brands.size(); ++i) brands[i] = BrandOf(texts, i);
  std::uint32_t car = 0;
  WriteRecords<R::kSize>(
      path, count, [&](std::span<std::byte, R::kSize> record, std::mt19937& random) {
        // Drawn even for distinct brands, which don't use it: years, conditions and prices then
        // stay the same whichever texts are chosen.
        const std::size_t brand = random() % kBrandCount;
        WriteTextSlot<R::Brand>(
            record, texts == CarTexts::kDistinct ? DistinctBrand(car++) : brands[brand]);
        // Years run from 1980 to 2024.
        WriteInt32Le<R::Year>(record, static_cast<std::int32_t>(1980 + random() % 45));
        WriteTextSlot<R::Condition>(record, ConditionOf(texts, random() % kConditions.size()));
        // Prices run from 50,000 to 5,049,999, so none equals kNoPrice.
        WriteInt32Le<R::Price>(record, static_cast<std::int32_t>(50'000 + random() % 5'000'000));
      });
}

CarTexts CarTextsNamed(const std::string& name) {
  if (name == "long") return CarTexts::kLong;
  if (name == "distinct") return CarTexts::kDistinct;
  return CarTexts::kShort;
}

void WriteRequestFile(const std::string& path, std::int32_t count, CarTexts texts) {
  using R = RequestFileRecord;
  WriteRecords<R::kSize>(
      path, count, [texts](std::span<std::byte, R::kSize> record, std::mt19937& random) {
        char phone[21];
        const auto part = [&random](unsigned range) {
          return static_cast<unsigned>(random() % range);
        };
        // The ranges keep each group to its width, so the text has 16 characters and fits with its
        // terminator: parts 5, 42, 7 and 30 give "+7 905 042-07-30".
        std::snprintf(phone, sizeof phone, "+7 9%02u %03u-%02u-%02u", part(100), part(1000),
                      part(100), part(100));
        WriteTextSlot<R::Phone>(record, phone);
        WriteTextSlot<R::Brand>(record, BrandOf(texts, random() % kBrandCount));
        WriteTextSlot<R::Condition>(record, ConditionOf(texts, random() % kConditions.size()));
        WriteInt32Le<R::Budget>(record, static_cast<std::int32_t>(50'000 + random() % 5'000'000));
      });
}

Text SomeCondition(CarTexts texts) {
  // As the cars hold it: loading capitalises the first letter.
  return CapitalizeFirst(Text(ConditionOf(texts, 1)));
}

Text SomeBrand(CarTexts texts) {
  // The distinct brand is that of the 43rd record, as WriteCarFile counts cars from 0; a shorter
  // file doesn't hold it.
  return texts == CarTexts::kDistinct ? DistinctBrand(42) : BrandOf(texts, 42);
}

std::string BenchDir() {
  // Made on first use and removed when the program ends.
  struct ScratchDir {
    std::string path;
    ScratchDir() {
      path = (std::filesystem::temp_directory_path() / "kolvaren-bench-XXXXXX").string();
      // mkdtemp replaces the X's in place, so path then holds the real, unique name. If this
      // throws, dir stays unmade and the next call tries again.
      if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a temp dir");
    }
    ~ScratchDir() {
      // With an error code remove_all reports a failed removal instead of throwing, which in a
      // destructor would end the program.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const ScratchDir dir;
  return dir.path;
}
