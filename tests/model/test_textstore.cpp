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

}  // namespace
