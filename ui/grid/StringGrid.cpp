#include "StringGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <utility>

#include "Cp1251.h"
#include "GridAccessible.h"

namespace {

// Where each column starts, and where the last one ends: widths 23 and 100.
constexpr std::array<int, StringGrid::kColumns + 1> kColumnX = {0, 23, 123, 223, 323, 423};
// One notch of an ordinary mouse wheel.
constexpr int kWheelStep = 120;
// Room between a cell's edge and its text, as item views leave it.
constexpr int kTextMargin = 3;
// A tooltip shows this much of a very long text: more is no help to read.
constexpr std::size_t kMaxTipBytes = 4096;

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent), heading_(new QWidget(this)) {
  InstallGridAccessibility();
  heading_->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(0, kRowHeight, 0, 0);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  FitScrollBars();
  SyncView();
}

void StringGrid::SetRowSelect(bool rowSelect) {
  rowSelect_ = rowSelect;
  if (rowSelect) current_.col = far_.col = 0;
  SyncView();
}

void StringGrid::SetRowCount(int rows) {
  rows = std::max(rows, 1);
  if (rows == RowCount()) return;
  const int lastDataRow = rows - 1;
  if (lastDataRow >= 1 && current_.row > lastDataRow) {
    // A refusal cannot keep a row that goes.
    bool canSelect = true;
    emit SelectCell(current_.col, lastDataRow, canSelect);
  }
  const int before = current_.row;
  dataRows_ = lastDataRow;
  source_.count = std::min(source_.count, dataRows_);
  ClampCells();
  if (current_.row != before) far_ = current_;
  FitScrollBars();
  SyncView();
}

void StringGrid::SetHeading(int col, const QString& text) {
  if (col < 0 || col >= kColumns) return;
  headings_[col] = text;
  heading_->update();
}

QString StringGrid::Heading(int col) const {
  return col >= 0 && col < kColumns ? headings_[col] : QString();
}

void StringGrid::ShowRows(int rows, RowSource source) {
  SetRowCount(rows);
  source_ = std::move(source);
  source_.count = source_.append != nullptr ? std::clamp(source_.count, 0, dataRows_) : 0;
  viewport()->update();
}

QString StringGrid::Cell(int col, int row) const {
  if (row == 0) return Heading(col);
  std::string scratch;
  try {
    return FromCp1251(CellOf(RowCells(row, scratch), col));
  } catch (...) {
    return QString();  // as a row that cannot be made: no memory to decode it
  }
}

void StringGrid::SelectAllRows() {
  if (current_.row < 1) return;
  allRowsSelected_ = true;
  SyncView();
}

bool StringGrid::ChooseCells(int col, int row, int farCol, int farRow) {
  const auto inGrid = [this](int r, int c) {
    return r >= 1 && r < RowCount() && c >= 0 && c < kColumns;
  };
  if (!isEnabled() || !inGrid(row, col) || !inGrid(farRow, farCol)) return false;
  if (rowSelect_) col = farCol = 0;
  if (!Choose(CellPos{row, col}, CellPos{farRow, farCol})) return false;
  ScrollToCell(current_.row, current_.col);
  return true;
}

int StringGrid::RowShift() const {
  const QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() == 0 || bar->value() < bar->maximum()) return 0;
  return viewport()->height() - VisibleRows() * kRowHeight;
}

QRect StringGrid::CellRect(int row, int col) const {
  if (row < 1 || row > dataRows_ || col < 0 || col >= kColumns) return QRect();
  // Measured from the top row in rows: absolute pixels of far rows overflow.
  const long long y =
      static_cast<long long>(row - 1 - verticalScrollBar()->value()) * kRowHeight + RowShift();
  // Far enough to lie off any screen, near enough to move by screen coordinates.
  const long long limit = std::numeric_limits<int>::max() / 2;
  // Under its heading, less the grid lines' last column and row of pixels.
  return HeadingRect(col)
      .adjusted(0, 0, -1, -1)
      .translated(0, static_cast<int>(std::clamp(y, -limit, limit)));
}

int StringGrid::RowAtY(int y) const {
  const long long below = static_cast<long long>(y) - RowShift();
  const long long rows = below >= 0 ? below / kRowHeight : -((kRowHeight - 1 - below) / kRowHeight);
  const long long index = verticalScrollBar()->value() + rows;
  return index >= 0 && index < dataRows_ ? static_cast<int>(index) + 1 : 0;
}

int StringGrid::ColumnAtX(int x) const {
  const int across = x + horizontalScrollBar()->value();
  for (int col = 0; col < kColumns; ++col) {
    if (across >= kColumnX[col] && across < kColumnX[col + 1]) return col;
  }
  return -1;
}

QRect StringGrid::HeadingRect(int col) const {
  if (col < 0 || col >= kColumns) return QRect();
  return QRect(kColumnX[col] - horizontalScrollBar()->value(), 0, kColumnX[col + 1] - kColumnX[col],
               kRowHeight);
}

void StringGrid::KeepRoomBelow(int height) {
  setViewportMargins(0, kRowHeight, 0, std::max(0, height));
}

void StringGrid::ScrollToCell(int row, int col, ScrollHint hint) {
  if (row < 1 || row >= RowCount()) return;
  const int dataRow = row - 1;
  const int full = VisibleRows();
  QScrollBar* bar = verticalScrollBar();
  int top = bar->value();
  if (hint == PositionAtCenter) {
    // The rows above fill half the height, less the row's own.
    top = dataRow - std::max(0, (viewport()->height() / 2 - kRowHeight) / kRowHeight);
  } else if (dataRow < top) {
    top = dataRow;
  } else if (dataRow >= top + full) {
    top = dataRow - full + 1;
  }
  bar->setValue(top);
  QScrollBar* across = horizontalScrollBar();
  col = std::clamp(col, 0, kColumns - 1);
  if (kColumnX[col] < across->value()) {
    across->setValue(kColumnX[col]);
  } else if (kColumnX[col + 1] > across->value() + viewport()->width()) {
    across->setValue(kColumnX[col + 1] - viewport()->width());
  }
}

StringGrid::Block StringGrid::Highlighted() const {
  if (current_.row < 1 || !isEnabled()) return {};
  if (allRowsSelected_) return Block{1, dataRows_, 0, kColumns - 1};
  return Block{std::min(current_.row, far_.row), std::max(current_.row, far_.row),
               rowSelect_ ? 0 : std::min(current_.col, far_.col),
               rowSelect_ ? kColumns - 1 : std::max(current_.col, far_.col)};
}

bool StringGrid::Choose(CellPos target, std::optional<CellPos> far) {
  bool canSelect = true;
  emit SelectCell(target.col, target.row, canSelect);
  // The handler may have changed the grid under the move.
  if (!canSelect || target.row >= RowCount()) return false;
  current_ = target;
  far_ = far.value_or(far_);
  ClampCells();
  SyncView();
  return true;
}

void StringGrid::MoveFarEnd(CellPos far) {
  far_ = far;
  ClampCells();
  SyncView();
}

int StringGrid::VisibleRows() const {
  return std::max(1, viewport()->height() / kRowHeight);
}

void StringGrid::ClampCells() {
  allRowsSelected_ = false;
  // The row that was current meant a record of the list shown before; rows
  // that come back mean other records, so none of them is current until the
  // user picks one.
  if (dataRows_ == 0) current_.row = 0;
  for (CellPos* cell : {&current_, &far_}) {
    cell->row = current_.row == 0 ? 0 : std::clamp(cell->row, 1, dataRows_);
    cell->col = rowSelect_ ? 0 : std::clamp(cell->col, 0, kColumns - 1);
  }
}

void StringGrid::SyncView() {
  viewport()->update();
  const CellPos current = current_.row >= 1 && isEnabled() ? current_ : CellPos{};
  const Block block = Highlighted();
  if (current != reportedCurrent_) {
    reportedCurrent_ = current;
    ReportGridChange(*this, QAccessible::Focus);
  }
  if (block != reportedBlock_) {
    reportedBlock_ = block;
    ReportGridChange(*this, QAccessible::Selection);
  }
}

void StringGrid::FitScrollBars() {
  const QRect rows = viewport()->geometry();
  heading_->setGeometry(rows.left(), rows.top() - kRowHeight, rows.width(), kRowHeight);
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, dataRows_ - VisibleRows()));
  bar->setPageStep(VisibleRows());
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, std::max(0, kColumnX[kColumns] - rows.width()));
  across->setPageStep(rows.width());
  across->setSingleStep(kRowHeight);
}

RowLines StringGrid::RowCells(int row, std::string& scratch) const {
  try {
    return SplitRowText(source_.Text(row - 1, scratch));
  } catch (...) {
    return RowLines{};
  }
}

QString StringGrid::Shown(std::string_view bytes, int width) const {
  if (bytes.empty() || width <= 0) return QString();
  // No character that shows is narrower than a pixel: a megabyte of text is
  // shaped as no more characters than the cell is pixels wide, and one more.
  return fontMetrics().elidedText(FromCp1251(bytes.substr(0, static_cast<std::size_t>(width) + 1)),
                                  Qt::ElideRight, width);
}

void StringGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QPalette& colours = palette();
  QStyleOption option;
  option.initFrom(this);
  const QColor lines = QColor::fromRgba(
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  const Block block = Highlighted();
  const int first = std::max(1, RowAtY(area.top()));
  const int below = RowAtY(area.bottom());
  const int last = below >= 1 ? below : dataRows_;
  const int right = kColumnX[kColumns] - horizontalScrollBar()->value() - 1;
  std::string scratch;
  int bottom = -1;
  for (int row = first; row >= 1 && row <= last; ++row) {
    const RowLines cells = RowCells(row, scratch);
    for (int col = 0; col < kColumns; ++col) {
      const QRect cell = CellRect(row, col);
      const bool lit = block.Contains(row, col);
      if (lit) painter.fillRect(cell, colours.brush(group, QPalette::Highlight));
      const QRect text = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
      const QString shown = Shown(CellOf(cells, col), text.width());
      if (shown.isEmpty()) continue;
      painter.setPen(colours.color(group, lit ? QPalette::HighlightedText : QPalette::Text));
      painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    bottom = CellRect(row, 0).bottom() + 1;
    painter.setPen(lines);
    painter.drawLine(0, bottom, right, bottom);
  }
  if (bottom < 0) return;
  painter.setPen(lines);
  for (int col = 1; col <= kColumns; ++col) {
    const int x = kColumnX[col] - horizontalScrollBar()->value() - 1;
    painter.drawLine(x, 0, x, bottom);
  }
  if (!hasFocus() || current_.row < first || current_.row > last || !isEnabled()) return;
  // A dotted frame in the highlighted text's colour, as desktop grids mark
  // their focused cell: styles' own focus frames are faint or missing on the
  // highlight (Fusion's, or Windows' when the focus came by a click).
  const QRect cell = CellRect(current_.row, current_.col);
  painter.setPen(QPen(colours.color(group, QPalette::HighlightedText), 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect((rowSelect_ ? cell.united(CellRect(current_.row, kColumns - 1)) : cell)
                       .adjusted(0, 0, -1, -1));
}

void StringGrid::PaintHeading() {
  QPainter painter(heading_);
  for (int col = 0; col < kColumns; ++col) {
    QStyleOptionHeader option;
    option.initFrom(heading_);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.state |= QStyle::State_Horizontal | QStyle::State_Raised;
    option.orientation = Qt::Horizontal;
    option.rect = HeadingRect(col);
    option.section = col;
    // Cut as a cell is cut, so that a heading too narrow shows it.
    const int room = option.rect.width() -
                     2 * heading_->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, heading_);
    option.text = heading_->fontMetrics().elidedText(headings_[col], Qt::ElideRight, room);
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.position = col == 0              ? QStyleOptionHeader::Beginning
                      : col == kColumns - 1 ? QStyleOptionHeader::End
                                            : QStyleOptionHeader::Middle;
    heading_->style()->drawControl(QStyle::CE_Header, &option, &painter, heading_);
  }
}

void StringGrid::ShowTip(const QHelpEvent& help, QWidget* over) {
  const int col = ColumnAtX(help.pos().x());
  QRect area;
  QString text;
  bool cut = false;
  if (over == heading_) {
    area = HeadingRect(col);
    text = Heading(col);
    const int room = area.width() - 2 * over->style()->pixelMetric(QStyle::PM_HeaderMargin);
    cut = over->fontMetrics().horizontalAdvance(text) > room;
  } else {
    const int row = RowAtY(help.pos().y());
    std::string scratch;
    const std::string_view bytes = CellOf(RowCells(row, scratch), col);
    area = CellRect(row, col);
    text = FromCp1251(bytes.substr(0, kMaxTipBytes));
    // Shown whole only when the cell shows all of it.
    cut = Shown(bytes, area.width() - 2 * kTextMargin) != text;
    if (bytes.size() > kMaxTipBytes) text += QStringLiteral("…");
  }
  if (text.isEmpty() || !cut) {
    QToolTip::hideText();
    return;
  }
  // The text as it is, even one that looks like markup.
  if (Qt::mightBeRichText(text)) {
    text = QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
  }
  QToolTip::showText(help.globalPos(), text, over, area);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != heading_) return QAbstractScrollArea::eventFilter(watched, event);
  if (event->type() == QEvent::Paint) PaintHeading();
  if (event->type() == QEvent::ToolTip) ShowTip(*static_cast<QHelpEvent*>(event), heading_);
  return event->type() == QEvent::Paint || event->type() == QEvent::ToolTip;
}

bool StringGrid::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  ShowTip(*static_cast<QHelpEvent*>(event), viewport());
  return true;
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  event->accept();
  lastPressTime_ = event->timestamp();
  dragging_ = false;
  const QPoint pos = event->position().toPoint();
  const int row = RowAtY(pos.y());
  const int col = ColumnAtX(pos.x());
  if (event->button() != Qt::LeftButton || row < 1 || col < 0) return;
  if (!viewport()->rect().contains(pos)) return;
  const CellPos target{row, rowSelect_ ? 0 : col};
  // Shift+click moves the far end of the block, the current cell staying; a
  // click reports its row even when that row is already current.
  if ((event->modifiers() & Qt::ShiftModifier) && current_.row >= 1) {
    MoveFarEnd(target);
  } else if (!Choose(target, target)) {
    return;
  }
  dragging_ = true;
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_ || !(event->buttons() & Qt::LeftButton) || current_.row < 1) return;
  const QPoint pos = event->position().toPoint();
  const int height = viewport()->height();
  // Past the top or the bottom edge the far end goes a row further each move,
  // and the view follows it; below the last row it is the last row.
  const int edge = pos.y() < 0 ? -1 : pos.y() >= height ? 1 : 0;
  const int row = RowAtY(edge < 0 ? 0 : edge > 0 ? height - 1 : pos.y());
  int col = ColumnAtX(pos.x());
  if (col < 0) col = pos.x() < 0 ? 0 : kColumns - 1;
  // Dragging moves the far end of the block; the current cell stays.
  MoveFarEnd(CellPos{row < 1 ? dataRows_ : row + edge, col});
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

void StringGrid::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  CellPos to = current_;
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      to.row += event->key() == Qt::Key_Up ? -1 : 1;
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      to.row = static_cast<int>(
          std::clamp(1LL * to.row + (event->key() == Qt::Key_PageUp ? -1 : 1) * VisibleRows(), 1LL,
                     std::max(1LL, 1LL * dataRows_)));
      break;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (rowSelect_ || ctrl) to.row = event->key() == Qt::Key_Home ? 1 : dataRows_;
      if (!rowSelect_) to.col = event->key() == Qt::Key_Home ? 0 : kColumns - 1;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (!rowSelect_) to.col += event->key() == Qt::Key_Left ? -1 : 1;
      break;
    case Qt::Key_Tab:
      if (++to.col == kColumns) to = CellPos{to.row + 1, 0};
      break;
    case Qt::Key_Backtab:
      if (--to.col < 0) to = CellPos{to.row - 1, kColumns - 1};
      break;
    default:
      // Nothing else is for the grid (no typing, no select-all): let the
      // window have it, so Enter and Escape still reach its buttons.
      event->ignore();
      return;
  }
  if (tab &&
      (rowSelect_ || (current_.row >= 1 && (to.row < 1 || to.row > dataRows_)) || dataRows_ == 0)) {
    // Past the first or the last cell Tab leaves the grid.
    event->ignore();
    return;
  }
  event->accept();
  if (current_.row < 1) {
    // With no current cell, a key starts from the first one.
    MoveCurrentTo(CellPos{1, 0}, false);
    return;
  }
  to.row = std::clamp(to.row, 1, dataRows_);
  to.col = std::clamp(to.col, 0, kColumns - 1);
  MoveCurrentTo(to, !tab && (event->modifiers() & Qt::ShiftModifier));
}

bool StringGrid::focusNextPrevChild(bool next) {
  // In cell mode Tab moves between cells first, and leaves past the last.
  if (!rowSelect_ && isEnabled()) {
    QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
    keyPressEvent(&key);
    if (key.isAccepted()) return true;
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void StringGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (current_.row < 1) {
    // Without a current row there is nothing to move: the wheel looks
    // through the rows, as the scroll bar does.
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  const int delta = event->angleDelta().y();
  // Restart counting when the wheel turns the other way.
  if ((delta > 0) != (wheelDelta_ > 0)) wheelDelta_ = 0;
  wheelDelta_ += delta;
  const int steps = wheelDelta_ / kWheelStep;
  if (steps == 0) return;
  wheelDelta_ -= steps * kWheelStep;
  // Turning the wheel away from the user moves towards the first row.
  const long long row = std::clamp(1LL * current_.row - steps, 1LL, 1LL * dataRows_);
  MoveCurrentTo(CellPos{static_cast<int>(row), current_.col}, false);
}

void StringGrid::MoveCurrentTo(CellPos to, bool extend) {
  if (to.row < 1 || to.row > dataRows_ || to == current_) return;
  if (Choose(to, extend ? std::nullopt : std::optional(to))) {
    ScrollToCell(current_.row, current_.col);
  }
}

void StringGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) SyncView();
  viewport()->update();
  heading_->update();
}

// The rows repaint for the focus mark: the frame's own repaint leaves them.
void StringGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  ReportGridChange(*this, QAccessible::Focus);
}

void StringGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void StringGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  FitScrollBars();
}

void StringGrid::scrollContentsBy(int dx, int /*dy*/) {
  viewport()->update();
  if (dx != 0) heading_->update();
}
