/*
 * Tests what the constructor of Potrebitel stores and what its properties read and write. The
 * constructor capitalises the first letter of brand and condition only when neither is empty,
 * while the phone goes in as it came. The property setters skip that step, so text set later stays
 * as given.
 */
#include <gtest/gtest.h>

#include <string>

#include "Pokupatel.h"

namespace {

struct RequestCase {
  const char* name;
  // The constructor's arguments; the line below holds what the getters must then return.
  Text phone, brand, condition;
  Text storedPhone, storedBrand, storedCondition;
};

// Lets GoogleTest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const RequestCase& c) {
  return os << c.name;
}

class PotrebitelCapitalisation : public ::testing::TestWithParam<RequestCase> {};

TEST_P(PotrebitelCapitalisation, BrandAndConditionOnlyWhenBothGivenNeverThePhone) {
  const RequestCase& c = GetParam();
  const Potrebitel request(c.phone, c.brand, c.condition, 100);
  EXPECT_EQ(request.PTelefon(), c.storedPhone);
  EXPECT_EQ(request.PMarka(), c.storedBrand);
  EXPECT_EQ(request.PSostoianie(), c.storedCondition);
}

// In the Cyrillic case \xE2 becomes \xC2, the capital 0x20 lower in Windows-1251, and the bytes
// after it stay.
INSTANTIATE_TEST_SUITE_P(
    Constructor, PotrebitelCapitalisation,
    ::testing::Values(
        RequestCase{"Blank", "", "", "", "", "", ""},
        RequestCase{"BrandWithoutCondition", "1", "audi", "", "1", "audi", ""},
        RequestCase{"ConditionWithoutBrand", "1", "", "good", "1", "", "good"},
        RequestCase{"PhoneNeverChanges", "call me", "audi", "good", "call me", "Audi", "Good"},
        RequestCase{"EmptyPhoneDoesNotStopIt", "", "audi", "good", "", "Audi", "Good"},
        RequestCase{"OnlyFirstCharacter", "x", "bmw x5", "as new", "x", "Bmw x5", "As new"},
        RequestCase{"NonLettersStay", "x", "4x4", " ok", "x", "4x4", " ok"},
        RequestCase{"Cyrillic", "\xF2\xE5\xEB", "\xE2\xE0\xE7", "\xE1\xF3", "\xF2\xE5\xEB",
                    "\xC2\xE0\xE7", "\xC1\xF3"}),  // тел, ваз, бу
    [](const auto& info) { return std::string(info.param.name); });

TEST(PotrebitelTest, BlankRequest) {
  const Potrebitel request("", "", "", 0);
  EXPECT_EQ(request.PTelefon(), "");
  EXPECT_EQ(request.PMarka(), "");
  EXPECT_EQ(request.PSostoianie(), "");
  EXPECT_EQ(request.PCena(), 0);
}

TEST(PotrebitelTest, PropertiesStoreValuesUnchanged) {
  Potrebitel request("1", "Audi", "Good", 1);
  request.PTelefon("abc");
  // The condition is still filled in here, yet bmw stays small: the setter does not apply the
  // constructor's rule.
  request.PMarka("bmw");
  request.PSostoianie("");
  request.PCena(-100);
  EXPECT_EQ(request.PTelefon(), "abc");
  EXPECT_EQ(request.PMarka(), "bmw");
  EXPECT_EQ(request.PSostoianie(), "");
  EXPECT_EQ(request.PCena(), -100);
}

TEST(PotrebitelTest, KeepsItsOwnCopyOfTheCallersTexts) {
  Text phone = "555";
  const Potrebitel request(phone, "a", "b", 1);
  // If the request held a reference to the caller's text, this change would show through.
  phone = "changed";
  EXPECT_EQ(request.PTelefon(), "555");
}

}  // namespace
