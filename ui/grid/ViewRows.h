#pragma once

// The rows a grid shows for a list's view, and find's quick look through
// them. Rather than make every row's text (as GridSearch.h does for any row
// source), find marks each distinct text of the view's store once: does it
// hold the needle, and is it plain (no CR, LF or NUL). A row then compares
// its texts' marks, and its numbers' digits only when the needle could be in
// digits: a plain row's cells are exactly its fields, so its first field that
// holds the needle gives the column. A row with a text that is not plain is
// cut into cells otherwise (a NUL ends it, a line break makes more cells, the
// sixth goes), so its text is made and looked through as before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GridSearch.h"
#include "RecordList.h"
#include "RowSource.h"
#include "Text.h"
#include "TextStore.h"

// A row's text: its number, a CR, then the text of the record at its index
// (none past the records).
template <typename View>
void AppendRow(const View& view, std::int32_t index, std::string& out) {
  out += IntText(index + 1).View();
  out += '\r';
  view.AppendRowText(index, out);
}

// A mark per text of a store, by id.
enum TextMark : std::uint8_t {
  kTextHoldsNeedle = 1,
  kTextNotPlain = 2,  // holds a CR, LF or NUL
};
// Every text of `texts` marked for `needle`, on several threads when there
// are many. Throws std::bad_alloc when the marks cannot be had.
std::vector<std::uint8_t> MarkTexts(const TextStore& texts, const FoldedNeedle& needle);

// Find's look through the rows of `view` (see RowSource); `view` and
// `needle` must outlive it. Empty when the marks cannot be had: find then
// makes every row's text.
template <typename View>
RowSource::RowLook LookThrough(const View& view, const FoldedNeedle& needle) {
  std::shared_ptr<const std::vector<std::uint8_t>> marks;
  try {
    marks = std::make_shared<const std::vector<std::uint8_t>>(MarkTexts(view.Texts(), needle));
  } catch (const std::bad_alloc&) {
    return {};
  }
  return [&view, &needle, marks = std::move(marks), digits = needle.CouldBeInNumber()](
             std::int32_t index, std::string& scratch) -> std::optional<int> {
    if (digits && needle.In(IntText(index + 1).View())) return 0;
    // Past the view's records a row holds its number alone.
    if (index < 0 || index >= view.Count()) return std::nullopt;
    const auto fields = view.RowFields(index);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const RowField& field = fields[f];
      const int col = static_cast<int>(f) + 1;
      if (field.isNumber) {
        if (digits && needle.In(IntText(field.number).View())) return col;
        continue;
      }
      const std::uint8_t mark = (*marks)[field.text];
      if ((mark & kTextNotPlain) != 0) {
        // This text cuts the row into cells otherwise: as the grid does.
        scratch.clear();
        AppendRow(view, index, scratch);
        return needle.FindInRow(scratch);
      }
      if ((mark & kTextHoldsNeedle) != 0) return col;
    }
    return std::nullopt;
  };
}

// A view's rows, made when the grid draws them. The grid keeps the list's
// view of its records for as long as it shows them.
template <typename View>
RowSource RowsOf(std::shared_ptr<const View> view, std::int32_t count) {
  const RowSource::Append append = [](const void* from, std::int32_t index, std::string& out) {
    AppendRow(*static_cast<const View*>(from), index, out);
  };
  const RowSource::Find find = [](const void* from, const FoldedNeedle& needle) {
    return LookThrough(*static_cast<const View*>(from), needle);
  };
  return RowSource{std::move(view), count, append, find};
}
