#pragma once

// Find in a grid: the next row whose cells hold a text, ignoring letter case
// (Latin and Cyrillic alike). Works on the rows' own Windows-1251 bytes, so a
// search through millions of rows makes no QString and splits a row into
// cells only where the text occurs; large grids are searched in parts on
// every core. A row source that knows its records may offer a quicker look
// with the same answers (RowSource::Find); rows are then not made at all.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

struct RowSource;

// A text to look for, folded once: every letter to its capital (the same
// Windows-1251 table the records' first letters use).
class FoldedNeedle {
 public:
  // Nothing can be found for a text Windows-1251 cannot hold, nor for one
  // holding a line break or a NUL (no cell holds either).
  explicit FoldedNeedle(std::string_view cp1251);
  // The text as typed.
  static FoldedNeedle Typed(const QString& text);

  bool Empty() const { return bytes_.empty(); }
  bool CanMatch() const { return canMatch_; }

  // The column (0-based) of the first cell of `rowText` (a whole row text,
  // see RowSource::Text) that holds the text, as the grid shows
  // the cells; none when no shown cell does.
  std::optional<int> FindInRow(std::string_view rowText) const;
  // Whether `bytes` hold the text anywhere, ignoring letter case: for one
  // cell's text, which holds no line break.
  bool In(std::string_view bytes) const { return CanMatch() && Earliest(bytes) < bytes.size(); }
  // Whether the text could be in a number's digits ("-" and 0-9 only).
  bool CouldBeInNumber() const { return couldBeInNumber_; }

 private:
  // Where the text first starts in `bytes`; bytes.size() when nowhere.
  std::size_t Earliest(std::string_view bytes) const;

  std::string bytes_;
  // The bytes whose capital is the text's first byte (the capital and its
  // small letter, or the one byte of a character without case): where the
  // text may start.
  std::string firstBytes_;
  bool canMatch_ = true;
  bool couldBeInNumber_ = false;
};

enum class FindDirection { Forward, Backward };

struct FoundCell {
  int row = 0;  // grid row (1..RowCount()-1)
  int col = 0;
  bool wrapped = false;  // passed the last (first) row and went on from the other end
};

// Looks through the `dataRows` data rows shown from `rows` (those past its
// count are empty) from the row after `from` (before
// it, going backward) to the end, then from the other end round to `from`
// itself, for the first row whose cells hold `needle`. `from` 0 starts before
// the first row (after the last one, going backward), so every row counts
// without wrapping. Rows as the grid shows them (cut at their fifth cell or a
// NUL); the empty text finds nothing. Throws std::bad_alloc when a row's text
// cannot be made.
std::optional<FoundCell> FindRow(const RowSource& rows, int dataRows, const FoldedNeedle& needle,
                                 int from, FindDirection direction);
