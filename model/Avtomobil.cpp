/*
 * Moves both texts into the car first, then capitalises the members, since the parameters are
 * moved from.
 */
#include "Avtomobil.h"

#include <utility>

Avto::Avto(Text brand, std::int32_t year, Text condition, std::int32_t price)
    : Brand(std::move(brand)), Condition(std::move(condition)), Year(year), Price(price) {
  CapitalizeWhenBothGiven(Brand, Condition);
}

static_assert(sizeof(Avto) == 2 * sizeof(Text) + 2 * sizeof(std::int32_t),
              "a car holds no padding");
