#pragma once

// The data behind a StringGrid: the headings and the text of every data row.
// The rows come from a row source, which makes a row's text from records the
// source keeps alive, only when one of its cells is asked for (a view of a
// million records costs nothing per row); the text is cut into cells then.
// Grid row 0 is the heading row, shown as the horizontal header. The item
// view holds at most WindowLimit() rows: a longer list shows it a window of
// that many consecutive data rows, which the grid moves as it scrolls (the
// view keeps a record per row it holds, so a hundred million rows would cost
// it more than a gigabyte). Model row r is grid row WindowFirst() + r + 1;
// while the list fits, WindowFirst() is 0.

#include <QAbstractTableModel>
#include <QString>
#include <algorithm>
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

  // The data row (0-based) the item view's first row shows, and how many
  // rows the view holds: all of them while they fit in the limit.
  int WindowFirst() const { return first_; }
  int WindowRows() const { return std::min(dataRows_, windowLimit_); }
  // Shows the window from data row `first` on (kept within the rows), with
  // one dataChanged for the window when it moves.
  void MoveWindow(int first);
  static constexpr int kWindowLimit = 1 << 20;
  int WindowLimit() const { return windowLimit_; }
  // At least 1; the window resets to the first rows.
  void SetWindowLimit(int rows);

  // Gives the first source.count data rows the texts the source makes for
  // them, the others none, with one dataChanged for all rows. Rows beyond
  // the row count are not shown; rows the count loses later are forgotten.
  // Costs nothing per row.
  void SetRowSource(RowSource source);
  // The cell's bytes as shown: an empty line gives " ", a column without a
  // line gives "". Empty outside the grid. For a row made by the row source,
  // the bytes stay valid until the grid changes or another row's cell is
  // asked for.
  std::string_view CellBytes(int col, int row) const;
  // Decoded; row 0 gives the heading.
  QString Cell(int col, int row) const;

  // The whole text of grid row `row` (1..RowCount()-1) before it is cut into
  // cells (SplitRowText cuts it as the cells show it), made into `scratch`
  // and viewed there. Empty outside the grid. Unlike the cells, it keeps nothing inside the model,
  // so several threads may read rows at once while the grid does not change; the bytes stay valid
  // until the grid or `scratch` changes. For reading every row (find, copy, print) without a
  // QString per cell.
  std::string_view RowTextBytes(int row, std::string& scratch) const;
  // The row source's quicker look for `needle` (see RowSource), taking data
  // rows 0..RowCount()-2 (none past the source's rows); empty when the
  // source offers none. Valid while the grid does not change and `needle` is kept.
  RowSource::RowLook QuickLook(const FoldedNeedle& needle) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // The text of a data row: made by the source, or none.
  std::string_view RowText(int dataRow) const;
  void ForgetMadeRows() const;

  // Sets the rows, the limit and the window's first row (kept within the
  // rows), telling the view of the rows it gains or loses.
  void Resize(int dataRows, int limit, int first);

  std::array<QString, kColumns> headings_;
  int dataRows_ = 0;
  int windowLimit_ = kWindowLimit;
  int first_ = 0;
  RowSource source_;
  // The last rows the source made, by data row modulo their number: a view
  // asks for every cell of a row in turn, and repaints the same rows.
  struct MadeRow {
    int dataRow = -1;
    std::string text;
  };
  mutable std::array<MadeRow, 64> made_;
};
