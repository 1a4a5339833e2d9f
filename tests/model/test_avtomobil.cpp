/*
 * Checks how a car's constructor and setters treat its two texts and two numbers. The constructor
 * raises the first letter of brand and condition, but only when neither is empty; the setters
 * store what they are given. A table of cases drives the constructor rule, and separate tests
 * cover blank values, the setters and the independence of the stored texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "Avtomobil.h"

namespace {

struct CapitalCase {
  const char* name;
  Text brand;
  Text condition;
  Text storedBrand;
  // Texts are Windows-1251 bytes, so the table's Cyrillic capitals lie 0x20 below their small
  // letters (0xEB to 0xCB), except yo, 0x10 below (0xB8 to 0xA8).
  Text storedCondition;
};

// GoogleTest prints a failing parameter through this.
std::ostream& operator<<(std::ostream& os, const CapitalCase& c) {
  return os << c.name;
}

class AvtoCapitalisation : public ::testing::TestWithParam<CapitalCase> {};

TEST_P(AvtoCapitalisation, OnlyWhenBrandAndConditionAreBothGiven) {
  const CapitalCase& c = GetParam();
  const Avto car(c.brand, 2001, c.condition, 5000);
  EXPECT_EQ(car.PMarka(), c.storedBrand);
  EXPECT_EQ(car.PSostoianie(), c.storedCondition);
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Constructor, AvtoCapitalisation,
    ::testing::Values(CapitalCase{"Blank", "", "", "", ""},
                      CapitalCase{"BrandWithoutCondition", "audi", "", "audi", ""},
                      CapitalCase{"ConditionWithoutBrand", "", "good", "", "good"},
                      CapitalCase{"Both", "audi", "good", "Audi", "Good"},
                      CapitalCase{"OnlyFirstCharacter", "bmw x5", "needs work", "Bmw x5",
                                  "Needs work"},
                      CapitalCase{"DigitSpacePunctuationStay", "7up", " ok", "7up", " ok"},
                      CapitalCase{"PunctuationStays", ".ru", "-", ".ru", "-"},
                      CapitalCase{"AlreadyCapital", "Lada", "New", "Lada", "New"},
                      CapitalCase{"Cyrillic", "\xEB\xE0\xE4\xE0", "\xED\xEE\xE2\xE0\xFF",
                                  "\xCB\xE0\xE4\xE0", "\xCD\xEE\xE2\xE0\xFF"},  // лада, новая
                      CapitalCase{"CyrillicYo", "\xB8", "\xB8", "\xA8", "\xA8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvtoTest, BlankCarHoldsEmptyTextsAndZeros) {
  const Avto car("", 0, "", 0);
  EXPECT_EQ(car.PMarka(), "");
  EXPECT_EQ(car.PGod(), 0);
  EXPECT_EQ(car.PSostoianie(), "");
  EXPECT_EQ(car.PCena(), 0);
}

TEST(AvtoTest, PropertiesStoreValuesUnchanged) {
  Avto car("Audi", 2000, "Good", 100);
  // The condition is still "Good" here, so a setter applying the constructor's rule would give
  // "Lower"; clearing the condition first would hide that.
  car.PMarka("lower");
  car.PSostoianie("");
  car.PGod(-5);
  car.PCena(INT32_MIN);
  EXPECT_EQ(car.PMarka(), "lower");
  EXPECT_EQ(car.PSostoianie(), "");
  EXPECT_EQ(car.PGod(), -5);
  EXPECT_EQ(car.PCena(), INT32_MIN);
  car.PGod(0);
  car.PCena(0);
  EXPECT_EQ(car.PGod(), 0);
  EXPECT_EQ(car.PCena(), 0);
}

TEST(AvtoTest, KeepsItsOwnCopyOfTheCallersTexts) {
  Text brand = "audi";
  Text condition = "good";
  const Avto car(brand, 1, condition, 1);
  brand[0] = 'X';
  condition.clear();
  EXPECT_EQ(brand, "Xudi");  // the caller's text was not capitalised
  EXPECT_EQ(car.PMarka(), "Audi");
  EXPECT_EQ(car.PSostoianie(), "Good");
}

}  // namespace
