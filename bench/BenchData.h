#pragma once

// Files of realistic records for the benchmarks, made here so that every run
// measures the same bytes without shipping large files.

#include <cstdint>
#include <string>

#include "Text.h"

// A car file of `count` records (deterministic content). Brands are spread
// evenly over kBrandCount values, so a request naming one brand matches about
// 1% of the cars.
inline constexpr int kBrandCount = 100;
void WriteCarFile(const std::string& path, std::int32_t count);
void WriteRequestFile(const std::string& path, std::int32_t count);

// A brand that occurs in the car files; conditions and prices never equal
// kNoCondition and kNoPrice.
Text SomeBrand();
// One of the six conditions, spread evenly over the cars (a sixth of them).
Text SomeCondition();
inline const Text kNoCondition = "\xed\xe5\xf2";  // "нет" in Windows-1251
inline constexpr std::int32_t kNoPrice = -1;

// Scratch directory for the files, removed at exit.
std::string BenchDir();
