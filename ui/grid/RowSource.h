#pragma once

// The rows a grid shows: each row's text made from records only when it is
// drawn or read, and the cutting of a row text into the cells of one row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class FoldedNeedle;

// A row text cut into the cells of one row: lines break at CR, LF or CR LF, a
// NUL ends the text, a break at the very end makes no further line, and lines
// beyond the last column are dropped.
struct RowLines {
  static constexpr int kMaxLines = 5;

  std::array<std::string_view, kMaxLines> line{};
  int count = 0;
  // Bytes of the text that the kept lines (with their breaks) take; splitting
  // that prefix again gives the same lines.
  std::size_t used = 0;
};

RowLines SplitRowText(std::string_view text);

// What cell `col` of a row cut into `lines` shows: an empty line gives " ",
// a column without a line gives "".
std::string_view CellOf(const RowLines& lines, int col);

// Rows made on demand from records: data row `index` (0-based, below count)
// has the text append(records.get(), index, out) appends to `out`. The
// records must not change while the source is kept; the shared ownership
// keeps them alive.
//
// A source may also offer find a quicker look than making every row's text:
// find(records.get(), needle) gives a RowLook whose answer for each data row
// is the one needle.FindInRow gives on that row's text, or an empty RowLook
// when it has none for this needle. A RowLook may be called from several
// threads at once, and only while the source and the needle are kept.
struct RowSource {
  using Append = void (*)(const void* records, std::int32_t index, std::string& out);
  // The column of the first shown cell of data row `index` that holds the
  // needle; `scratch` for a row text it may have to make.
  using RowLook = std::function<std::optional<int>(std::int32_t index, std::string& scratch)>;
  using Find = RowLook (*)(const void* records, const FoldedNeedle& needle);
  std::shared_ptr<const void> records;
  std::int32_t count = 0;
  Append append = nullptr;
  Find find = nullptr;

  // The text of data row `index`, made into `scratch` and viewed there; empty
  // past the rows the source makes. Keeps nothing, so several threads may
  // read rows at once. Throws std::bad_alloc when the text cannot be had.
  std::string_view Text(std::int32_t index, std::string& scratch) const;
};
