#pragma once

// The data behind a StringGrid: the headings and the text of every data row.
// A row keeps its text as one run of bytes in a shared arena and is cut into
// cells only when a cell is asked for, so a million rows cost little more
// than their bytes. Model row r is grid row r + 1 (grid row 0 is the heading
// row, shown as the horizontal header).

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Memory.h"
#include "Parallel.h"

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

class StringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = RowLines::kMaxLines;

  explicit StringGridModel(QObject* parent = nullptr);

  // Grid rows, the heading row included (at least 1).
  int RowCount() const { return dataRows_ + 1; }
  // Takes rows < 1 as 1; rows that go are forgotten, new rows are empty.
  void SetRowCount(int rows);

  void SetHeading(int col, const QString& text);
  QString Heading(int col) const;

  // Grid row `row` (1..RowCount()-1); other rows are ignored. The views hear
  // of the change once per turn of the event loop (see FlushChanges), so a
  // loop over every row costs no signal per row; data() is current at once.
  void SetRowText(int row, std::string_view text);
  // Emits the one dataChanged owed for the rows SetRowText wrote since the
  // last one. Runs by itself from the event loop; anyone may call it sooner.
  void FlushChanges();
  // Gives every data row the text `source` appends for it (index 0 is grid
  // row 1), as SetRowText would, with one dataChanged for all rows. `out` may
  // already hold other rows' texts: the source appends and leaves them be.
  // From kRowsPerPart * 2 rows on, the rows are made in parts on several
  // threads at once, so the source must then only read what it shows and
  // must not change the grid. If `source` throws, the rows before the first
  // row it failed on show their new text and the others are empty.
  using RowTextSource = std::function<void(std::int32_t index, std::string& out)>;
  static constexpr std::size_t kRowsPerPart = std::size_t{1} << 15;
  void SetAllRowTexts(const RowTextSource& source);
  // The cell's bytes as shown: an empty line gives " ", a column without a
  // line gives "". Empty outside the grid.
  std::string_view CellBytes(int col, int row) const;
  // Decoded; row 0 gives the heading.
  QString Cell(int col, int row) const;

  // Bytes the arenas hold, live and dead (for measurements).
  std::size_t ArenaBytes() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // Copies the live rows into a fresh arena once dead bytes outweigh them.
  void CompactIfWasteful();
  std::string_view StoredText(int dataRow) const;

  // A row's place: the arena in the top bits, the byte offset below.
  static constexpr int kArenaShift = 56;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kArenaShift) - 1;
  static std::uint64_t Place(std::size_t arena, std::size_t offset) {
    return (std::uint64_t{arena} << kArenaShift) | offset;
  }
  // The bytes at a place.
  char* BytesAt(std::uint64_t place) {
    return arenas_[place >> kArenaShift].data() + (place & kOffsetMask);
  }
  const char* BytesAt(std::uint64_t place) const {
    return arenas_[place >> kArenaShift].data() + (place & kOffsetMask);
  }
  using Arenas = std::array<LargeVector<char>, kMaxParts>;

  std::array<QString, kColumns> headings_;
  int dataRows_ = 0;
  // Per written data row (index = grid row - 1): where its text lies (see
  // Place). Rows at or beyond offsets_.size() are empty.
  LargeVector<std::uint64_t> offsets_;
  LargeVector<std::uint32_t> lengths_;
  // Texts of rows made in parts lie in one arena per part, so the parts never
  // wait for each other; single rows go to the first.
  Arenas arenas_;
  std::size_t deadBytes_ = 0;
  // Data rows written since the last dataChanged; first > last when none.
  int changedFirst_ = 0;
  int changedLast_ = -1;
  bool flushPosted_ = false;
};
