#pragma once

#include <cstdint>

#include "Text.h"

// One car on offer. The constructor capitalises brand and condition, but only
// when both are given; the properties store what they are given unchanged.
class Avto {
 public:
  Avto(Text brand, std::int32_t year, Text condition, std::int32_t price);

  const Text& PMarka() const { return Brand; }
  void PMarka(Text value) { Brand = std::move(value); }
  std::int32_t PGod() const { return Year; }
  void PGod(std::int32_t value) { Year = value; }
  const Text& PSostoianie() const { return Condition; }
  void PSostoianie(Text value) { Condition = std::move(value); }
  std::int32_t PCena() const { return Price; }
  void PCena(std::int32_t value) { Price = value; }

 private:
  // The two numbers side by side: no padding after each, so a million cars
  // take 8 MB less.
  Text Brand;
  Text Condition;
  std::int32_t Year;
  std::int32_t Price;
};
