#include "StringGrid.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "Memory.h"
#include "StringGridModel.h"

namespace {

constexpr std::array<int, StringGrid::kColumns> kColumnWidths = {23, 100, 100, 100, 100};

// One notch of an ordinary mouse wheel.
constexpr int kWheelStep = 120;

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
  setModel(model_);
  setEditTriggers(NoEditTriggers);
  setSortingEnabled(false);
  setWordWrap(false);
  // A cell too narrow for its text shows the text's start, cut at the cell's
  // edge: row numbers past 99 in the narrow first column stay readable.
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  setDragDropMode(NoDragDrop);
  // Moves of the current cell scroll it into view explicitly; a drag scrolls
  // as the mouse leaves the rows.
  setAutoScroll(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(ScrollPerItem);
  setSelectionMode(ContiguousSelection);

  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(kRowHeight);
  rows->setSectionResizeMode(QHeaderView::Fixed);

  // The heading row: always in view, never selected, never resized or moved.
  QHeaderView* heading = horizontalHeader();
  heading->setSectionsClickable(false);
  heading->setSectionsMovable(false);
  heading->setHighlightSections(false);
  heading->setStretchLastSection(false);
  heading->setMinimumSectionSize(1);
  heading->setSectionResizeMode(QHeaderView::Fixed);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setFixedHeight(kRowHeight);
  for (int col = 0; col < kColumns; ++col) {
    heading->resizeSection(col, kColumnWidths[static_cast<std::size_t>(col)]);
  }

  SetRowSelect(false);
  model_->SetRowCount(2);
  ClampCells();
  SyncView();
}

StringGrid::~StringGrid() = default;

void StringGrid::SetRowSelect(bool rowSelect) {
  rowSelect_ = rowSelect;
  setSelectionBehavior(rowSelect ? SelectRows : SelectItems);
  setTabKeyNavigation(!rowSelect);
  if (rowSelect) {
    current_.col = 0;
    far_.col = 0;
  }
  SyncView();
}

int StringGrid::RowCount() const {
  return model_->RowCount();
}

void StringGrid::SetRowCount(int rows) {
  rows = std::max(rows, 1);
  if (rows > kMaxRowCount) throw std::length_error("Too many rows for the grid");
  if (rows == RowCount()) return;
  CheckRoomForRows(rows);
  const int lastDataRow = rows - 1;
  if (lastDataRow >= 1 && current_.row > lastDataRow) {
    // The current row goes away: the grid moves it to the new last row and
    // reports that like any other move. A refusal cannot keep a row that goes.
    bool canSelect = true;
    emit SelectCell(current_.col, lastDataRow, canSelect);
  }
  const int before = current_.row;
  model_->SetRowCount(rows);
  ClampCells();
  if (current_.row != before) far_ = current_;
  SyncView();
}

void StringGrid::CheckRoomForRows(int rows) const {
  if (rows <= RowCount()) return;
  EnsureMemoryAvailable(static_cast<std::size_t>(rows - RowCount()) * kViewBytesPerRow);
}

void StringGrid::SetHeading(int col, const QString& text) {
  model_->SetHeading(col, text);
}

QString StringGrid::Heading(int col) const {
  return model_->Heading(col);
}

void StringGrid::SetRowText(int row, std::string_view text) {
  model_->SetRowText(row, text);
}

void StringGrid::SetAllRows(int rows, const RowTextSource& source) {
  SetRowCount(rows);
  model_->SetAllRowTexts(source);
}

QString StringGrid::Cell(int col, int row) const {
  return model_->Cell(col, row);
}

int StringGrid::CurrentRow() const {
  return current_.row;
}

bool StringGrid::AskToSelect(CellPos target) {
  bool canSelect = true;
  emit SelectCell(target.col, target.row, canSelect);
  // The handler may have changed the grid under the move.
  return canSelect && target.row >= 1 && target.row < RowCount();
}

void StringGrid::MoveCurrentTo(CellPos target, bool extend) {
  if (target.row < 1 || target.row >= RowCount()) return;
  if (target.row == current_.row && target.col == current_.col) return;
  if (!AskToSelect(target)) return;
  current_ = target;
  if (!extend) far_ = target;
  ClampCells();
  SyncView();
  scrollTo(model_->index(current_.row - 1, current_.col));
}

int StringGrid::VisibleRows() const {
  return std::max(1, viewport()->height() / kRowHeight);
}

void StringGrid::ClampCells() {
  const int dataRows = RowCount() - 1;
  for (CellPos* cell : {&current_, &far_}) {
    if (dataRows == 0) {
      cell->row = 0;
    } else {
      // A grid that gets its first data row shows it as current at once; only
      // a user's move is reported.
      cell->row = std::clamp(cell->row, 1, dataRows);
    }
    cell->col = rowSelect_ ? 0 : std::clamp(cell->col, 0, kColumns - 1);
  }
}

void StringGrid::SyncView() {
  QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return;
  if (current_.row < 1) {
    selection->clear();
    return;
  }
  const int top = std::min(current_.row, far_.row) - 1;
  const int bottom = std::max(current_.row, far_.row) - 1;
  const int left = rowSelect_ ? 0 : std::min(current_.col, far_.col);
  const int right = rowSelect_ ? kColumns - 1 : std::max(current_.col, far_.col);
  selection->setCurrentIndex(model_->index(current_.row - 1, current_.col),
                             QItemSelectionModel::NoUpdate);
  selection->select(QItemSelection(model_->index(top, left), model_->index(bottom, right)),
                    QItemSelectionModel::ClearAndSelect);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  event->accept();
  lastPressTime_ = event->timestamp();
  dragging_ = false;
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  const CellPos target{index.row() + 1, rowSelect_ ? 0 : index.column()};
  if ((event->modifiers() & Qt::ShiftModifier) && current_.row >= 1) {
    // Shift+click moves the far end of the block; the current row stays.
    far_ = target;
    SyncView();
    dragging_ = true;
    return;
  }
  // A click reports its row even when that row is already current.
  if (!AskToSelect(target)) return;
  current_ = far_ = target;
  ClampCells();
  SyncView();
  dragging_ = true;
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_ || !(event->buttons() & Qt::LeftButton) || current_.row < 1) return;
  const QPoint pos = event->position().toPoint();
  const int height = viewport()->height();
  const int lastRow = RowCount() - 2;  // model row of the last data row
  int row;
  if (pos.y() < 0) {
    // Above the rows: scroll up one row per move.
    row = std::max(0, rowAt(0) - 1);
  } else if (pos.y() >= height) {
    const int bottom = rowAt(height - 1);
    row = bottom < 0 ? lastRow : std::min(lastRow, bottom + 1);
  } else {
    row = rowAt(pos.y());
    if (row < 0) row = lastRow;
  }
  int col = columnAt(pos.x());
  if (col < 0) col = pos.x() < 0 ? 0 : kColumns - 1;
  // Dragging moves the far end of the block; the current row stays.
  far_ = CellPos{row + 1, col};
  ClampCells();
  SyncView();
  scrollTo(model_->index(far_.row - 1, far_.col));
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a click like the first. Where the
  // platform has already sent that press as a press, it is not taken twice.
  if (event->timestamp() == lastPressTime_) {
    event->accept();
    return;
  }
  mousePressEvent(event);
}

StringGrid::CellPos StringGrid::KeyTarget(const QKeyEvent& event) const {
  const int lastRow = RowCount() - 1;
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  CellPos target = current_;
  switch (event.key()) {
    case Qt::Key_Up:
      target.row -= 1;
      break;
    case Qt::Key_Down:
      target.row += 1;
      break;
    case Qt::Key_PageUp:
      target.row -= VisibleRows();
      break;
    case Qt::Key_PageDown:
      target.row += VisibleRows();
      break;
    case Qt::Key_Home:
      if (rowSelect_ || ctrl) target.row = 1;
      if (!rowSelect_) target.col = 0;
      break;
    case Qt::Key_End:
      if (rowSelect_ || ctrl) target.row = lastRow;
      if (!rowSelect_) target.col = kColumns - 1;
      break;
    case Qt::Key_Left:
      if (!rowSelect_) target.col -= 1;
      break;
    case Qt::Key_Right:
      if (!rowSelect_) target.col += 1;
      break;
    case Qt::Key_Tab:
      if (++target.col == kColumns) {
        target.col = 0;
        target.row += 1;
      }
      return target;  // may leave the grid: the caller hands the focus on
    case Qt::Key_Backtab:
      if (--target.col < 0) {
        target.col = kColumns - 1;
        target.row -= 1;
      }
      return target;
    default:
      break;
  }
  target.row = std::clamp(target.row, 1, lastRow);
  target.col = std::clamp(target.col, 0, kColumns - 1);
  return target;
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right: {
      event->accept();
      if (current_.row < 1) return;
      MoveCurrentTo(KeyTarget(*event), (event->modifiers() & Qt::ShiftModifier) != 0);
      return;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const CellPos target = KeyTarget(*event);
      if (rowSelect_ || current_.row < 1 || target.row < 1 || target.row >= RowCount()) {
        // Past the first or the last cell Tab leaves the grid.
        event->ignore();
        return;
      }
      event->accept();
      MoveCurrentTo(target, false);
      return;
    }
    default:
      break;
  }
  if (event->matches(QKeySequence::Copy)) {
    QTableView::keyPressEvent(event);
    return;
  }
  // Nothing else is for the grid (no typing, no select-all): let the window
  // have it, so Enter and Escape still reach its buttons.
  event->ignore();
}

void StringGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (current_.row < 1) return;
  const int delta = event->angleDelta().y();
  // Restart counting when the wheel turns the other way.
  if ((delta > 0) != (wheelDelta_ > 0)) wheelDelta_ = 0;
  wheelDelta_ += delta;
  const int steps = wheelDelta_ / kWheelStep;
  if (steps == 0) return;
  wheelDelta_ -= steps * kWheelStep;
  // Turning the wheel away from the user moves towards the first row.
  const int lastRow = RowCount() - 1;
  const CellPos target{std::clamp(current_.row - steps, 1, lastRow), current_.col};
  MoveCurrentTo(target, false);
}

void StringGrid::keyboardSearch(const QString& /*search*/) {
  // Typing does not move the current row.
}
