#pragma once

// The data behind a StringGrid: the headings and the text of every data row.
// The rows either come from a row source, which makes a row's text from
// records the source keeps alive, only when one of its cells is asked for (a
// view of a million records costs nothing per row), or are written one by
// one: then a row keeps its text as one run of bytes in a shared arena. Either
// way a text is cut into cells only when a cell is asked for. Model row r is grid row r + 1 (grid
// row 0 is the heading row, shown as the horizontal header).

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Memory.h"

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

// Rows made on demand from records: data row `index` (0-based, below count)
// has the text append(records.get(), index, out) appends to `out`. The
// records must not change while the source is kept; the shared ownership
// keeps them alive.
struct RowSource {
  using Append = void (*)(const void* records, std::int32_t index, std::string& out);
  std::shared_ptr<const void> records;
  std::int32_t count = 0;
  Append append = nullptr;
};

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
  // Gives the first source.count data rows the texts the source makes for
  // them, the others none, replacing every text written before, with one
  // dataChanged for all rows. Rows beyond the row count are not shown; rows
  // the count loses later are forgotten as written ones are. A row written
  // afterwards (SetRowText) shows its own text. Costs nothing per row.
  void SetRowSource(RowSource source);
  // The records of the source the rows come from; null when none.
  const void* SourceRecords() const { return source_.records.get(); }
  // The cell's bytes as shown: an empty line gives " ", a column without a
  // line gives "". Empty outside the grid. For a row made by the row source,
  // the bytes stay valid until the grid changes or another row's cell is
  // asked for.
  std::string_view CellBytes(int col, int row) const;
  // Decoded; row 0 gives the heading.
  QString Cell(int col, int row) const;

  // The whole text of grid row `row` (1..RowCount()-1) before it is cut into
  // cells (SplitRowText cuts it as the cells show it): its bytes where the
  // grid keeps them, or made into `scratch` and viewed there. Empty outside
  // the grid. Unlike the cells, it keeps nothing inside the model, so several
  // threads may read rows at once while the grid does not change; the bytes
  // stay valid until the grid or `scratch` changes. For reading every row
  // (find, copy, print) without a QString per cell.
  std::string_view RowTextBytes(int row, std::string& scratch) const;

  // Bytes the arena holds, live and dead (for measurements).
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
  // The text of a data row: made by the source, written, or none.
  std::string_view RowText(int dataRow) const;
  void ForgetMadeRows() const;
  // Owes the views a dataChanged for data row row - 1 (see FlushChanges).
  void NoteChanged(int row);

  std::array<QString, kColumns> headings_;
  int dataRows_ = 0;
  // Per written data row (index = grid row - 1): where its text starts in
  // the arena, and its length. Rows at or beyond offsets_.size() are empty.
  LargeVector<std::uint64_t> offsets_;
  LargeVector<std::uint32_t> lengths_;
  // The texts of the written rows; those written over are dead bytes until
  // the arena is compacted.
  LargeVector<char> arena_;
  std::size_t deadBytes_ = 0;
  // Data rows written since the last dataChanged; first > last when none.
  int changedFirst_ = 0;
  int changedLast_ = -1;
  bool flushPosted_ = false;

  RowSource source_;
  // Rows written over the source's (data row -> its kept bytes).
  std::map<int, std::string> writtenOverSource_;
  // The last rows the source made, by data row modulo their number: a view
  // asks for every cell of a row in turn, and repaints the same rows.
  struct MadeRow {
    int dataRow = -1;
    std::string text;
  };
  mutable std::array<MadeRow, 64> made_;
};
