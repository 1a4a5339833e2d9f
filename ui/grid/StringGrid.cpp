#include "StringGrid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "GridAccessible.h"
#include "Memory.h"
#include "StringGridModel.h"

namespace {

constexpr std::array<int, StringGrid::kColumns> kColumnWidths = {23, 100, 100, 100, 100};

// One notch of an ordinary mouse wheel.
constexpr int kWheelStep = 120;

// A tooltip shows a cell's text as it is, even one that looks like markup.
QString PlainTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

// Shows `text` at the pointer while it stays within `area` of `widget`, or
// hides the tooltip when the text fits.
void TipIfClipped(const QHelpEvent& event, QWidget* widget, const QRect& area, const QString& text,
                  int neededWidth) {
  if (text.isEmpty() || neededWidth <= area.width()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(event.globalPos(), PlainTip(text), widget, area);
}

// The cells' tooltips.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Only the cell under the pointer is measured, so any number of rows costs
    // the same.
    const QString text = index.isValid() ? index.data().toString() : QString();
    TipIfClipped(*event, view->viewport(), option.rect, text,
                 text.isEmpty() ? 0 : sizeHint(option, index).width());
    return true;
  }
};

// The heading row, with the same tooltips as the cells.
class HeadingView : public QHeaderView {
 public:
  explicit HeadingView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  bool viewportEvent(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QHeaderView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int section = logicalIndexAt(help->pos());
    if (section < 0 || model() == nullptr) {
      QToolTip::hideText();
      return true;
    }
    const QString text = model()->headerData(section, orientation()).toString();
    const QRect area(sectionViewportPosition(section), 0, sectionSize(section),
                     viewport()->height());
    TipIfClipped(*help, viewport(), area, text,
                 text.isEmpty() ? 0 : sectionSizeFromContents(section).width());
    return true;
  }
};

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
  InstallGridAccessibility();
  setHorizontalHeader(new HeadingView(this));
  setModel(model_);
  // The heading row highlights nothing, yet to draw a heading Qt asks whether
  // its column is selected, which walks every row of a block that spans the
  // column: 150 ms a frame at ten million rows. Its own selection stays empty.
  horizontalHeader()->setSelectionModel(new QItemSelectionModel(model_, this));
  setItemDelegate(new CellDelegate(this));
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
  const int top = TopDataRow();
  const bool wasWindowed = Windowed();
  model_->SetRowCount(rows);
  ClampCells();
  if (current_.row != before) far_ = current_;
  SyncView();
  if (Windowed()) {
    ShowTop(top);
  } else if (wasWindowed) {
    // The view holds every row again: laid out at once, placed by the bar.
    QTableView::updateGeometries();
    verticalScrollBar()->setValue(top);
    PlaceRowsAtScrollBar();
  }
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

void StringGrid::ShowRows(int rows, RowSource source) {
  SetRowCount(rows);
  model_->SetRowSource(std::move(source));
}

QString StringGrid::Cell(int col, int row) const {
  return model_->Cell(col, row);
}

int StringGrid::CurrentRow() const {
  return current_.row;
}

void StringGrid::ClickCell(int row, int col) {
  if (row < 1 || row >= RowCount()) return;
  const CellPos target{row, rowSelect_ ? 0 : std::clamp(col, 0, kColumns - 1)};
  if (Choose(target, target)) ScrollToCell(current_.row, current_.col);
}

StringGrid::RowRange StringGrid::SelectedRows() const {
  if (current_.row < 1) return {};
  if (allRowsSelected_) return {1, RowCount() - 1};
  return {std::min(current_.row, far_.row), std::max(current_.row, far_.row)};
}

void StringGrid::SelectAllRows() {
  if (current_.row < 1) return;
  allRowsSelected_ = true;
  SyncView();
}

bool StringGrid::ChooseCells(int col, int row, int farCol, int farRow) {
  if (!isEnabled()) return false;
  for (const CellPos cell : {CellPos{row, col}, CellPos{farRow, farCol}}) {
    if (cell.row < 1 || cell.row >= RowCount() || cell.col < 0 || cell.col >= kColumns) {
      return false;
    }
  }
  if (rowSelect_) col = farCol = 0;
  if (!Choose(CellPos{row, col}, CellPos{farRow, farCol})) return false;
  ScrollToCell(current_.row, current_.col);
  return true;
}

QModelIndex StringGrid::ViewIndex(int row, int col) const {
  const int viewRow = row - 1 - model_->WindowFirst();
  if (row < 1 || viewRow < 0 || viewRow >= model_->WindowRows()) return QModelIndex();
  return model_->index(viewRow, col);
}

int StringGrid::GridRowOfViewRow(int viewRow) const {
  return model_->WindowFirst() + viewRow + 1;
}

QRect StringGrid::CellRect(int row, int col) const {
  const QModelIndex index = ViewIndex(row, col);
  if (index.isValid() || model_->WindowRows() == 0) return visualRect(index);
  // Rows outside the window are placed as the rows in it are: all are alike.
  const QRect first = visualRect(model_->index(0, col));
  const long long y = first.y() + static_cast<long long>(row - GridRowOfViewRow(0)) * kRowHeight;
  // Far enough to lie off any screen, near enough to move by screen coordinates.
  const long long limit = std::numeric_limits<int>::max() / 2;
  return QRect(first.x(), static_cast<int>(std::clamp(y, -limit, limit)), first.width(),
               first.height());
}

int StringGrid::RowAtY(int y) const {
  const int viewRow = rowAt(y);
  return viewRow < 0 ? 0 : GridRowOfViewRow(viewRow);
}

void StringGrid::ScrollToCell(int row, int col, ScrollHint hint) {
  if (row < 1 || row >= RowCount()) return;
  if (!Windowed()) {
    scrollTo(ViewIndex(row, col), hint);
    return;
  }
  const int dataRow = row - 1;
  const int full = VisibleRows();
  int top = top_;
  switch (hint) {
    case EnsureVisible:
      if (dataRow < top) {
        top = dataRow;
      } else if (dataRow >= top + full) {
        top = dataRow - full + 1;
      }
      break;
    case PositionAtTop:
      top = dataRow;
      break;
    case PositionAtBottom:
      top = dataRow - full + 1;
      break;
    case PositionAtCenter:
      // As QTableView does: the rows above fill half the height, less the row's own.
      top = dataRow - std::max(0, (viewport()->height() / 2 - kRowHeight) / kRowHeight);
      break;
  }
  ShowTop(top);
  // The columns scroll as the view scrolls them; the rows stay.
  settingScrollBar_ = true;
  scrollTo(ViewIndex(row, col), EnsureVisible);
  settingScrollBar_ = false;
  ShowTop(top_);
}

StringGrid::Block StringGrid::Highlighted() const {
  if (current_.row < 1 || !isEnabled()) return {};
  const RowRange rows = SelectedRows();
  const bool wholeRows = rowSelect_ || allRowsSelected_;
  return Block{rows.first, rows.last, wholeRows ? 0 : std::min(current_.col, far_.col),
               wholeRows ? kColumns - 1 : std::max(current_.col, far_.col)};
}

void StringGrid::SetWindowLimit(int rows) {
  const int top = TopDataRow();
  model_->SetWindowLimit(rows);
  SyncView();
  if (Windowed()) ShowTop(top);
}

bool StringGrid::Windowed() const {
  return model_->WindowRows() < RowCount() - 1;
}

int StringGrid::TopDataRow() const {
  return Windowed() ? top_ : verticalScrollBar()->value();
}

void StringGrid::ShowTop(int top) {
  const int dataRows = RowCount() - 1;
  const int full = VisibleRows();
  top_ = std::clamp(top, 0, std::max(0, dataRows - full));
  const int first = model_->WindowFirst();
  const int shown = model_->WindowRows();
  // The rows in view and the one below, partly in view, lie in the window.
  const int end = std::min(top_ + full + 1, dataRows);
  if (top_ < first || end > first + shown) {
    movingWindow_ = true;
    model_->MoveWindow(top_ - (shown - full) / 2);
    SyncView();
    movingWindow_ = false;
  }
  FitScrollBar();
  PlaceRowsAtScrollBar();
}

void StringGrid::PlaceRowsAtScrollBar() {
  const QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() > 0 && bar->value() == bar->maximum()) {
    verticalHeader()->setOffsetToLastSection();
  } else {
    verticalHeader()->setOffsetToSectionPosition(bar->value() - model_->WindowFirst());
  }
  viewport()->update();
}

void StringGrid::FitScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const bool setting = settingScrollBar_;
  settingScrollBar_ = true;
  const int full = VisibleRows();
  bar->setRange(0, std::max(0, RowCount() - 1 - full));
  bar->setPageStep(full);
  bar->setSingleStep(1);
  bar->setValue(top_);
  settingScrollBar_ = setting;
}

void StringGrid::updateGeometries() {
  if (!Windowed()) {
    QTableView::updateGeometries();
    return;
  }
  // The view sets the bar for the rows it holds; the grid sets it back.
  settingScrollBar_ = true;
  QTableView::updateGeometries();
  settingScrollBar_ = false;
  ShowTop(top_);
}

void StringGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
  if (movingWindow_) {
    viewport()->update();
    return;
  }
  QTableView::dataChanged(topLeft, bottomRight, roles);
}

void StringGrid::scrollContentsBy(int dx, int dy) {
  if (!Windowed()) {
    QTableView::scrollContentsBy(dx, dy);
    return;
  }
  if (dx != 0) QTableView::scrollContentsBy(dx, 0);
  if (dy != 0 && !settingScrollBar_) ShowTop(verticalScrollBar()->value());
}

bool StringGrid::Choose(CellPos target, CellPos far) {
  if (!AskToSelect(target)) return false;
  noCurrentCell_ = false;
  current_ = target;
  far_ = far;
  ClampCells();
  SyncView();
  return true;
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
  noCurrentCell_ = false;
  current_ = target;
  if (!extend) far_ = target;
  ClampCells();
  SyncView();
  ScrollToCell(current_.row, current_.col);
}

int StringGrid::VisibleRows() const {
  return std::max(1, viewport()->height() / kRowHeight);
}

void StringGrid::ClampCells() {
  allRowsSelected_ = false;
  const int dataRows = RowCount() - 1;
  // The row that was current meant a record of the list shown before; rows
  // that come back mean other records, so none of them is current until the
  // user picks one.
  if (dataRows == 0) noCurrentCell_ = true;
  for (CellPos* cell : {&current_, &far_}) {
    if (dataRows == 0 || noCurrentCell_) {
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
  SyncSelection();
  // Assistive technology hears of what the grid shows, however the view holds it.
  const bool shown = current_.row >= 1 && isEnabled();
  const CellPos current = shown ? current_ : CellPos{};
  const Block block = Highlighted();
  if (current != reportedCurrent_) {
    reportedCurrent_ = current;
    ReportGridCurrentCell(*this);
  }
  if (block != reportedBlock_) {
    reportedBlock_ = block;
    ReportGridSelection(*this);
  }
}

void StringGrid::SyncSelection() {
  QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return;
  // A disabled grid shows no highlight: nothing in it can be chosen yet.
  if (current_.row < 1 || !isEnabled()) {
    selection->clear();
    return;
  }
  const Block block = Highlighted();
  // The view holds a window of the rows: it highlights what lies in it.
  const int first = GridRowOfViewRow(0);
  const int top = std::max(block.top, first) - first;
  const int bottom = std::min(block.bottom, first + model_->WindowRows() - 1) - first;
  selection->setCurrentIndex(ViewIndex(current_.row, current_.col), QItemSelectionModel::NoUpdate);
  if (top > bottom) {
    selection->clearSelection();
    return;
  }
  selection->select(
      QItemSelection(model_->index(top, block.left), model_->index(bottom, block.right)),
      QItemSelectionModel::ClearAndSelect);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  event->accept();
  lastPressTime_ = event->timestamp();
  dragging_ = false;
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  const CellPos target{GridRowOfViewRow(index.row()), rowSelect_ ? 0 : index.column()};
  if ((event->modifiers() & Qt::ShiftModifier) && current_.row >= 1) {
    // Shift+click moves the far end of the block; the current row stays.
    far_ = target;
    allRowsSelected_ = false;
    SyncView();
    dragging_ = true;
    return;
  }
  // A click reports its row even when that row is already current.
  if (!Choose(target, target)) return;
  dragging_ = true;
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_ || !(event->buttons() & Qt::LeftButton) || current_.row < 1) return;
  const QPoint pos = event->position().toPoint();
  const int height = viewport()->height();
  const int lastRow = RowCount() - 1;
  int row;
  if (pos.y() < 0) {
    // Above the rows: scroll up one row per move.
    row = std::max(1, RowAtY(0) - 1);
  } else if (pos.y() >= height) {
    const int bottom = RowAtY(height - 1);
    row = bottom < 1 ? lastRow : std::min(lastRow, bottom + 1);
  } else {
    row = RowAtY(pos.y());
    if (row < 1) row = lastRow;
  }
  int col = columnAt(pos.x());
  if (col < 0) col = pos.x() < 0 ? 0 : kColumns - 1;
  // Dragging moves the far end of the block; the current row stays.
  far_ = CellPos{row, col};
  ClampCells();
  SyncView();
  ScrollToCell(far_.row, far_.col);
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
      if (current_.row < 1) {
        // With no current cell, a key starts from the first one.
        MoveCurrentTo(CellPos{1, 0}, false);
        return;
      }
      MoveCurrentTo(KeyTarget(*event), (event->modifiers() & Qt::ShiftModifier) != 0);
      return;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      if (!rowSelect_ && current_.row < 1 && RowCount() > 1) {
        event->accept();
        MoveCurrentTo(CellPos{1, 0}, false);
        return;
      }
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
  if (current_.row < 1) {
    // Without a current row there is nothing to move: the wheel looks
    // through the rows, as the scroll bar does.
    QTableView::wheelEvent(event);
    event->accept();
    return;
  }
  event->accept();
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

void StringGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) SyncView();
}

void StringGrid::keyboardSearch(const QString& /*search*/) {
  // Typing does not move the current row.
}

void StringGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // Qt makes a cell current when the view shows none: the grid's stays.
  SyncSelection();
  ReportGridCurrentCell(*this);
}

void StringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // QTableView's own version only adds an accessibility event that names the
  // cell by QTableView's numbering of children.
  QAbstractItemView::currentChanged(current, previous);
}

void StringGrid::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  // QTableView's own version lists every selected cell for its accessibility
  // event: millions in a large block.
  QAbstractItemView::selectionChanged(selected, deselected);
}
