#pragma once

// A string grid that draws its own rows: five columns, a heading row that
// stays in view, and only the rows in view painted, straight from the row
// source (RowSource.h), so any number of rows costs what a few do and the
// grid keeps nothing per row. Cells hold Windows-1251 bytes. Rows are
// numbered as the user sees them: row 0 is the heading row, so RowCount()
// counts it. The vertical scroll bar counts rows (its value is the top data
// row; at its end the last row lies on the bottom edge), the horizontal one
// pixels.
//
// While the grid has a data row, one cell is current (at first row 1), except
// after the grid has fallen to its heading row alone: from then on no cell is
// current and nothing is highlighted, also when rows come back, until the user
// picks one (a click; or a key, which then makes the first data row's first
// cell current; the wheel meanwhile only scrolls). The grid raises SelectCell
// before the current cell moves onto a data row:
// - a left click on a data row, also on the row that is already current (each
//   press of a double click counts);
// - ChooseCells (assistive technology selecting a row, a column or a cell);
// - a key that moves the current cell (arrows, Page Up/Down, Home, End, with
//   or without Ctrl or Shift; Tab and Shift+Tab in cell mode) or a turn of
//   the wheel, when the current cell changes;
// - SetRowCount (or ShowRows) lowering the count below the current row while a
//   data row remains: raised for the new last row before the rows go; that
//   move happens whatever the handler answers.
// Never for Shift+click or dragging (they move the far end of the highlighted
// block; the current cell stays), the heading row, focus changes, enabling,
// a growing row count, or a disabled grid.
//
// A disabled grid highlights nothing (its current cell and block show again
// once it is enabled). A cell shows as much of its text as fits, with an
// ellipsis where it is cut; a cell or heading too narrow for its text shows
// the text as a tooltip, worked out for the cell under the pointer only.
// The grid with the keyboard focus marks its current cell (its row, when
// whole rows are picked) with a dotted frame in the highlighted text's colour.

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "RowSource.h"

class StringGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kColumns = RowLines::kMaxLines;
  static constexpr int kRowHeight = 20;

  explicit StringGrid(QWidget* parent = nullptr);

  // Whole rows (request grid) or cells, Tab moving between them (car grid).
  void SetRowSelect(bool rowSelect);
  bool RowSelect() const { return rowSelect_; }

  int RowCount() const { return dataRows_ + 1; }
  // At least 1 (the heading row); less is taken as 1. Rows that go are
  // forgotten; new rows are empty.
  void SetRowCount(int rows);

  // A heading cell of row 0.
  void SetHeading(int col, const QString& text);
  QString Heading(int col) const;

  // SetRowCount, then shows the rows `source` makes, each only when drawn or
  // read, at no cost per row; rows are cut into cells by SplitRowText.
  void ShowRows(int rows, RowSource source);
  // The rows shown, at most the data rows; rows past its count are empty.
  const RowSource& Rows() const { return source_; }

  // The decoded text of a cell (row 0: the heading); empty outside the grid
  // and for a row its source cannot make now.
  QString Cell(int col, int row) const;

  // Grid row of the current cell; 0 when there is none.
  int CurrentRow() const { return current_.row; }
  int CurrentColumn() const { return current_.col; }

  // As a left click on cell (row, col), then scrolls it into view; as
  // ChooseCells, a cell outside the grid or a disabled grid changes nothing.
  void ClickCell(int row, int col) { ChooseCells(col, row, col, row); }

  // Highlights every data row without moving the current cell or raising
  // SelectCell; any move ends it. The window gives it Ctrl+A.
  void SelectAllRows();

  // Where cell (row, col) is, or would be, drawn in the viewport; far rows
  // are placed off the viewport, never past what an int holds.
  QRect CellRect(int row, int col) const;
  // The data row drawn at height y of the viewport; 0 when none is.
  int RowAtY(int y) const;
  // The column drawn at x of the viewport; -1 when none is.
  int ColumnAtX(int x) const;
  // The heading row, above the viewport, and where heading `col` lies in it.
  QWidget* HeadingRow() const { return heading_; }
  QRect HeadingRect(int col) const;

  // Keeps `height` pixels below the rows free (a find box lies there): the
  // rows in view, and scrolling to a cell, are then those above it.
  void KeepRoomBelow(int height);

  enum ScrollHint { EnsureVisible, PositionAtCenter };
  // Scrolls cell (row, col) into view, or its row into the middle.
  void ScrollToCell(int row, int col, ScrollHint hint = EnsureVisible);

  // The highlighted block in grid rows and columns, the rows the user has
  // picked for copying; empty (bottom < top) while nothing is highlighted: no
  // current cell, or a disabled grid.
  struct Block {
    int top = 0;
    int bottom = -1;
    int left = 0;
    int right = -1;
    bool Contains(int row, int col) const {
      return top <= row && row <= bottom && left <= col && col <= right;
    }
    bool operator==(const Block&) const = default;
  };
  Block Highlighted() const;

  // For assistive technology: as a click on (col, row) and a Shift+click on
  // (farCol, farRow), then scrolls into view. False, changing nothing, when
  // the grid is disabled, a cell lies outside the grid or the handler refuses.
  bool ChooseCells(int col, int row, int farCol, int farRow);

 signals:
  // Raised before the current cell moves onto a data row (see the class
  // comment for exactly when); a handler may clear canSelect to refuse.
  // Connect directly: the flag is answered in place.
  void SelectCell(int col, int row, bool& canSelect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct CellPos {
    int row = 0;  // grid row; 0 while no cell is current
    int col = 0;
    bool operator==(const CellPos&) const = default;
  };

  // Raises SelectCell for `target`; when the handler agrees and the row is
  // still there, makes it current with the block's far end at `far` (or left
  // where it is).
  bool Choose(CellPos target, std::optional<CellPos> far);
  // A key's or the wheel's move to a data cell other than the current one,
  // then into view.
  void MoveCurrentTo(CellPos to, bool extend);
  void MoveFarEnd(CellPos far);
  int VisibleRows() const;
  // Keeps the current cell and the block's far end on data rows.
  void ClampCells();
  // Repaints; tells assistive technology of a changed current cell or block.
  void SyncView();
  void FitScrollBars();
  // How far down the rows lie: at the scroll bar's end the last row lies on
  // the bottom edge.
  int RowShift() const;
  // Data row `row` cut into cells; empty outside the data rows, and for a row
  // its source cannot make now (no memory) until asked again.
  RowLines RowCells(int row, std::string& scratch) const;
  // `bytes` as a cell `width` pixels wide shows them, ellipsis and all.
  QString Shown(std::string_view bytes, int width) const;
  void PaintHeading();
  // The tooltip of the cell under the pointer in `over` (the rows or the
  // heading row): its text, when the cell shows it cut.
  void ShowTip(const QHelpEvent& help, QWidget* over);

  std::array<QString, kColumns> headings_;
  QWidget* heading_;
  int dataRows_ = 1;
  RowSource source_;
  bool rowSelect_ = false;
  CellPos current_{1, 0};
  CellPos far_{1, 0};  // the other corner of the highlighted block
  bool allRowsSelected_ = false;
  bool dragging_ = false;
  quint64 lastPressTime_ = 0;
  int wheelDelta_ = 0;
  // What assistive technology last heard of: the current cell shown (row 0
  // for none) and the highlighted block.
  CellPos reportedCurrent_;
  Block reportedBlock_;
};
