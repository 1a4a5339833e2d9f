#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextStore.h"

namespace {

TEST(TextStore, HoldsTheEmptyTextFromTheStart) {
  const TextStore store;
  EXPECT_EQ(store.Count(), 1U);
  EXPECT_EQ(store[TextStore::kEmptyText], "");
  EXPECT_EQ(store.Find(""), TextStore::kEmptyText);
}

TEST(TextStore, EqualTextsGetOneIdAndDifferentTextsTheirOwn) {
  TextStore store;
  const std::vector<std::string> texts = {"Kia",
                                          "kia",
                                          "Kia ",
                                          std::string("Ki\0a", 4),
                                          std::string("Kia\0", 4),
                                          "\xc0",
                                          "\xc0\xc0",
                                          "Mercedes-Benz GLE 350",
                                          "Mercedes-Benz GLE 351",
                                          std::string(1 << 20, 'x')};
  std::vector<TextId> ids;
  for (const std::string& text : texts) ids.push_back(store.Intern(text));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(store.Intern(texts[i]), ids[i]) << i;
    EXPECT_EQ(store.Find(texts[i]), ids[i]) << i;
    EXPECT_EQ(store[ids[i]], texts[i]) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
  }
  EXPECT_EQ(store.Count(), texts.size() + 1);
  EXPECT_FALSE(store.Find("Opel").has_value());
}

// The table grows many times; every id keeps naming its text.
TEST(TextStore, IdsStayTheSameWhileTheStoreGrows) {
  TextStore store;
  std::vector<TextId> ids;
  for (int i = 0; i < 100'000; ++i) ids.push_back(store.Intern("brand " + std::to_string(i)));
  for (int i = 0; i < 100'000; i += 997) {
    EXPECT_EQ(store[ids[static_cast<std::size_t>(i)]], "brand " + std::to_string(i));
    EXPECT_EQ(store.Intern("brand " + std::to_string(i)), ids[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(store.Count(), 100'001U);
}

// A text's id as ShortTexts answers it, checked against the store: the
// capitalised form is stored with a mark in front, so that an answer for the
// wrong case names the wrong text.
std::string Stored(const std::string& text, bool capitalised) {
  return capitalised ? "^" + text : text;
}

std::string_view NamedBy(ShortTexts& met, TextStore& store, const std::string& text,
                         bool capitalised) {
  const TextId id =
      met.Find(text, capitalised, [&] { return store.Intern(Stored(text, capitalised)); });
  return store[id];
}

// Every size up to the longest the cache keys and one beyond: texts that
// differ in one byte only, wherever it is, must never share an answer.
class ShortTextsSizeTest : public testing::TestWithParam<int> {};

TEST_P(ShortTextsSizeTest, TellsApartTextsThatDifferInOneByte) {
  const auto size = static_cast<std::size_t>(GetParam());
  std::vector<std::string> texts = {std::string(size, 'a')};
  for (std::size_t i = 0; i < size; ++i) {
    texts.push_back(texts.front());
    texts.back()[i] = 'b';
  }
  TextStore store;
  ShortTexts met;
  // The second round is answered from what the first kept.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      for (const bool capitalised : {false, true}) {
        EXPECT_EQ(NamedBy(met, store, text, capitalised), Stored(text, capitalised))
            << "round " << round << ", text " << text;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortTextsSizeTest,
                         testing::Range(0, static_cast<int>(ShortTexts::kLongest) + 2));

// Far more texts than the cache has places: those that push each other out
// are interned again and still get their own ids.
TEST(ShortTexts, TextsThatTakeEachOthersPlaceKeepTheirIds) {
  TextStore store;
  ShortTexts met;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10'000; ++i) {
      const std::string text = "car " + std::to_string(i);
      EXPECT_EQ(NamedBy(met, store, text, i % 2 == 0), Stored(text, i % 2 == 0)) << text;
    }
  }
  EXPECT_EQ(store.Count(), 10'001U);
}

}  // namespace
