/*
 * Constructs a buyer request from texts passed by value.
 */
#include "Pokupatel.h"

#include <utility>

Potrebitel::Potrebitel(Text phone, Text brand, Text condition, std::int32_t budget)
    : Phone(std::move(phone)),
      Brand(std::move(brand)),
      Condition(std::move(condition)),
      Budget(budget) {
  // Takes the members, as the parameters are already moved from.
  CapitalizeWhenBothGiven(Brand, Condition);
}
