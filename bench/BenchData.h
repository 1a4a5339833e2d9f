#pragma once

// Files of realistic records for the benchmarks, made here so that every run
// measures the same bytes without shipping large files.

#include <cstdint>
#include <string>

#include "Text.h"

// A car file of `count` records (deterministic content). Brands are spread
// evenly over kBrandCount values, so a request naming one brand matches about
// 1% of the cars; a sixth of the cars have each of six conditions.
inline constexpr int kBrandCount = 100;
enum class CarTexts {
  kShort,     // brands and conditions of at most 15 bytes
  kLong,      // brands and conditions of 16 to 23 bytes, as dealers write them
  kDistinct,  // short conditions, and every car a brand of its own
};
void WriteCarFile(const std::string& path, std::int32_t count, CarTexts texts = CarTexts::kShort);
// "short", "long" or "distinct"; kShort for anything else.
CarTexts CarTextsNamed(const std::string& name);
// Requests whose brands and conditions are the cars' of the same kind.
void WriteRequestFile(const std::string& path, std::int32_t count,
                      CarTexts texts = CarTexts::kShort);

// A brand that occurs in the car files; conditions and prices never equal
// kNoCondition and kNoPrice.
Text SomeBrand(CarTexts texts = CarTexts::kShort);
// One of the six conditions, spread evenly over the cars (a sixth of them).
Text SomeCondition(CarTexts texts = CarTexts::kShort);
inline const Text kNoCondition = "\xed\xe5\xf2";  // "нет" in Windows-1251
inline constexpr std::int32_t kNoPrice = -1;

// Scratch directory for the files, removed at exit.
std::string BenchDir();
