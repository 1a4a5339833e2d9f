#include "Avtomobil.h"

#include <utility>

Avto::Avto(Text brand, std::int32_t year, Text condition, std::int32_t price)
    : Brand(std::move(brand)), Year(year), Condition(std::move(condition)), Price(price) {
  if (!Brand.empty() && !Condition.empty()) {
    CapitalizeFirstInPlace(Brand);
    CapitalizeFirstInPlace(Condition);
  }
}
