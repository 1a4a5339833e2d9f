/*
 * Moves the given texts into the members and capitalises those, since the parameters are already
 * moved from.
 */
#include "Pokupatel.h"

#include <utility>

Potrebitel::Potrebitel(Text phone, Text brand, Text condition, std::int32_t budget)
    : Phone(std::move(phone)),
      Brand(std::move(brand)),
      Condition(std::move(condition)),
      Budget(budget) {
  if (!Brand.empty() && !Condition.empty()) {
    CapitalizeFirstInPlace(Brand);
    CapitalizeFirstInPlace(Condition);
  }
}
