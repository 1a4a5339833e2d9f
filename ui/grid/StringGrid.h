#pragma once

// A string grid over a Qt item view: five columns, a heading row that stays
// in view, rows of text drawn on demand. Cells hold Windows-1251 bytes.
// Rows are numbered as the user sees them: row 0 is the heading row, so
// RowCount() counts it.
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
// once it is enabled). The item view holds a window of a long list's rows
// (StringGridModel.h); the grid moves it as it scrolls and works the scroll
// bar over every row itself, so nothing else need know of it. A cell or heading too narrow for its
// text shows the whole text as a tooltip, worked out for the cell under the pointer only.

#include <QTableView>
#include <cstddef>
#include <limits>
#include <string_view>

class StringGridModel;
struct RowSource;

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kColumns = 5;
  static constexpr int kRowHeight = 20;
  // Row positions are measured in pixels in an int: no more rows than fit.
  static constexpr int kMaxRowCount = std::numeric_limits<int>::max() / kRowHeight;

  explicit StringGrid(QWidget* parent = nullptr);
  ~StringGrid() override;

  // Whole-row selection (request grid) or cell selection with Tab moving
  // between cells (car grid).
  void SetRowSelect(bool rowSelect);

  int RowCount() const;
  // At least 1 (the heading row); less is taken as 1. Lowering it below the
  // current row moves the current row to the new last data row and raises
  // SelectCell for it first. More than kMaxRowCount throws std::length_error
  // and changes nothing; so does std::bad_alloc when the memory for the new
  // rows cannot be had (see CheckRoomForRows).
  void SetRowCount(int rows);

  // Throws std::bad_alloc unless the memory the item view keeps for each row
  // (kViewBytesPerRow) can be had for `rows` rows besides what the grid holds
  // now. The view cannot report running out of memory itself, so every
  // growth is checked beforehand. It is checked for every row, also those
  // beyond the view's window: how long a list fits under a memory limit does
  // not depend on how the view holds its rows.
  void CheckRoomForRows(int rows) const;
  // The view's row header keeps a small record per row, and copies its list
  // of them while it grows.
  static constexpr std::size_t kViewBytesPerRow = 24;

  // A heading cell of row 0.
  void SetHeading(int col, const QString& text);
  QString Heading(int col) const;

  // Sets the row count as SetRowCount does (the current row, SelectCell and
  // the memory check included; when that throws, nothing has changed), then
  // shows the rows `source` makes, each only when it is drawn or asked for,
  // at no cost per row. A row's text is cut into cells at CR, LF or CR LF; a
  // NUL ends it, an empty line puts a single space into its cell, lines
  // beyond the fifth are dropped.
  void ShowRows(int rows, RowSource source);

  // The decoded text of a cell (row 0: the heading); empty outside the grid.
  QString Cell(int col, int row) const;

  // Grid row of the current cell; 0 when there is none.
  int CurrentRow() const;
  int CurrentColumn() const { return current_.col; }

  // Makes cell (row, col) current exactly as a left click on it would: raises
  // SelectCell first, also for the row that is already current, and scrolls
  // it into view. A row outside the data rows is ignored; the column is 0 in
  // row-select mode.
  void ClickCell(int row, int col);

  // The data rows the user has picked for copying: those of the highlighted
  // block, or every row after SelectAllRows; {0, -1} when no cell is current.
  struct RowRange {
    int first = 0;
    int last = -1;
  };
  RowRange SelectedRows() const;
  // Highlights every data row without moving the current cell or raising
  // SelectCell; any move of the current cell or of the block ends it. The
  // grid's own keys never call it (the window gives it Ctrl+A).
  void SelectAllRows();

  // The rows as the grid shows them, for reading every row at once.
  const StringGridModel& Model() const { return *model_; }

  // The item view's index of cell (row, col); invalid outside the rows the
  // view holds now.
  QModelIndex ViewIndex(int row, int col) const;
  // The grid row that the item view's row `viewRow` shows.
  int GridRowOfViewRow(int viewRow) const;
  // Where cell (row, col) is, or would be, drawn in the viewport.
  QRect CellRect(int row, int col) const;
  // The data row drawn at height y of the viewport; 0 when none is.
  int RowAtY(int y) const;
  // Scrolls cell (row, col) into view as QTableView::scrollTo does.
  void ScrollToCell(int row, int col, ScrollHint hint = EnsureVisible);

  // The highlighted block in grid rows and columns; empty (bottom < top)
  // while nothing is highlighted: no current cell, or a disabled grid.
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

  // How many rows the item view holds at most (StringGridModel.h); for
  // trying a long list's window on a short one. At least the rows in view
  // and one more.
  void SetWindowLimit(int rows);

  // Makes (col, row) the current cell and (farCol, farRow) the far corner of
  // the highlighted block, as a click on the one and a Shift+click on the
  // other would: SelectCell is raised for (col, row) first, and the current
  // cell is scrolled into view. Changes nothing and answers false when the
  // grid is disabled, a cell lies outside the data rows or the columns, or
  // the handler refuses. For assistive technology, which selects without a
  // mouse.
  bool ChooseCells(int col, int row, int farCol, int farRow);

 signals:
  // Raised before the current cell moves onto a data row (see the class
  // comment for exactly when); a handler may clear canSelect to refuse.
  // Connect directly: the flag is answered in place.
  void SelectCell(int col, int row, bool& canSelect);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void focusInEvent(QFocusEvent* event) override;
  // Over a window of the rows the scroll bar counts every row: the grid sets
  // it, and scrolls by moving the window.
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  // A move of the window changes which rows the view holds, not their data:
  // only the rows are drawn again, and assistive technology hears nothing.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  // Assistive technology hears of the current cell and the highlighted block
  // from the grid's own accessible interface (GridAccessible.h), which numbers
  // its children otherwise than QTableView does.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  struct CellPos {
    int row = 0;  // grid row; 0 while there is no data row
    int col = 0;
    bool operator==(const CellPos&) const = default;
  };

  // Raises SelectCell for `target`; whether the move may go ahead onto a row
  // that (after the handler) still exists.
  bool AskToSelect(CellPos target);
  // Makes `target` current and `far` the block's other corner, as a click
  // does, once the handler has agreed.
  bool Choose(CellPos target, CellPos far);
  // Moves the current cell by the user's request; `extend` keeps the far end
  // of the highlighted block where it is.
  void MoveCurrentTo(CellPos target, bool extend);
  CellPos KeyTarget(const QKeyEvent& event) const;
  int VisibleRows() const;
  // Keeps the current cell and the block's far end on data rows.
  void ClampCells();
  // Shows the current cell and the block in the view (none while disabled),
  // and tells assistive technology when either has changed.
  void SyncView();
  // The view's part of SyncView: its current index and selection.
  void SyncSelection();
  // Whether the item view holds fewer rows than the grid has.
  bool Windowed() const;
  // The data row (0-based) at the top of the view.
  int TopDataRow() const;
  // Windowed: shows data row `top` at the top, moving the window when the
  // rows in view leave it.
  void ShowTop(int top);
  // Windowed: the scroll bar over every data row.
  void FitScrollBar();
  // Places the rows where the scroll bar stands: its value is the top data
  // row, except at its end, where the last row lies on the bottom edge as the
  // view places it.
  void PlaceRowsAtScrollBar();

  StringGridModel* model_;
  bool rowSelect_ = false;
  CellPos current_;
  CellPos far_;  // the other corner of the highlighted block
  // Set when the grid falls to its heading row; a user's move clears it.
  bool noCurrentCell_ = false;
  bool allRowsSelected_ = false;
  bool dragging_ = false;
  quint64 lastPressTime_ = 0;
  int wheelDelta_ = 0;
  // Windowed: the data row at the top of the view.
  int top_ = 0;
  // Set while the view sets the scroll bar for its window, or the grid sets
  // it: no scroll of the rows.
  bool settingScrollBar_ = false;
  // Set while the window moves.
  bool movingWindow_ = false;
  // What assistive technology last heard of: the current cell shown (row 0
  // for none) and the highlighted block.
  CellPos reportedCurrent_;
  Block reportedBlock_;
};
