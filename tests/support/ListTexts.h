#pragma once

// The Row texts of a list's records, in order, for comparing whole lists.

#include <cstdint>
#include <vector>

#include "Kolvaren.h"
#include "Text.h"

inline std::vector<Text> CarTexts(const Kolvaren& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back(list.CarText(i));
  return rows;
}

inline std::vector<Text> SelectionTexts(const Kolvaren& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetSelectionCount(); ++i) rows.push_back(list.SelectionText(i));
  return rows;
}

inline std::vector<Text> RequestTexts(const Kolvaren2& list) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) rows.push_back(list.RequestText(i));
  return rows;
}

// The records of a view a list handed out.
template <typename View>
std::vector<Text> TextsOf(const View& view) {
  std::vector<Text> rows;
  for (std::int32_t i = 0; i < view.Count(); ++i) {
    Text row;
    view.AppendRowText(i, row);
    rows.push_back(row);
  }
  return rows;
}
