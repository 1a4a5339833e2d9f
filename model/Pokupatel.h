#pragma once

#include <cstdint>

#include "Text.h"

// One buyer request. Like a car, its constructor capitalises brand and
// condition only when both are given; the telephone is never changed.
class Potrebitel {
 public:
  Potrebitel(Text phone, Text brand, Text condition, std::int32_t budget);

  const Text& PMarka() const { return Brand; }
  void PMarka(Text value) { Brand = std::move(value); }
  const Text& PTelefon() const { return Phone; }
  void PTelefon(Text value) { Phone = std::move(value); }
  const Text& PSostoianie() const { return Condition; }
  void PSostoianie(Text value) { Condition = std::move(value); }
  std::int32_t PCena() const { return Budget; }
  void PCena(std::int32_t value) { Budget = value; }

 private:
  Text Phone;
  Text Brand;
  Text Condition;
  std::int32_t Budget;
};
