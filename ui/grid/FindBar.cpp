/*
 * Searches a grid's text from a small bar laid over the widget that holds the grid. Edits in the
 * field and the Enter and F3 keys all end in Find, which asks FindRow for a matching cell and
 * moves the grid there with ClickCell. No search position is kept here: each search starts from
 * the grid's current row. Showing and hiding pass through setVisible, which also sets the room the
 * grid keeps free, so Open shows the bar before placing it.
 */
#include "FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <limits>

#include "ErrorReport.h"
#include "StringGrid.h"

namespace {

constexpr int kBarHeight = 26;
constexpr int kBarWidth = 300;

}  // namespace

FindBar::FindBar(StringGrid* grid, const QString& accessibleName)
    : QFrame(grid->parentWidget()),
      grid_(grid),
      field_(new QLineEdit(this)),
      note_(new QLabel(this)),
      close_(new QToolButton(this)) {
  setObjectName(grid->objectName() + QStringLiteral("FindBar"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setAccessibleName(accessibleName);
  field_->setObjectName(QStringLiteral("FindField"));
  field_->setAccessibleName(QStringLiteral("Найти"));
  field_->setPlaceholderText(QStringLiteral("Найти"));
  // Like every box of the window, no limit on the text's length.
  field_->setMaxLength(std::numeric_limits<int>::max());
  // The filter sees a key press before the field does, so Enter, F3 and Escape can be taken over
  // while typing goes on as usual.
  field_->installEventFilter(this);
  note_->setObjectName(QStringLiteral("FindNote"));
  note_->setAccessibleName(QStringLiteral("Итог поиска"));
  close_->setObjectName(QStringLiteral("FindClose"));
  close_->setText(QStringLiteral("✕"));
  close_->setAccessibleName(QStringLiteral("Закрыть поиск"));
  close_->setToolTip(QStringLiteral("Закрыть поиск (Escape)"));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(4);
  row->addWidget(field_, 1);
  row->addWidget(note_);
  row->addWidget(close_);

  // textEdited reports only the user's edits, not setText. The current row counts, so a longer
  // text stays on a row that still holds it.
  connect(field_, &QLineEdit::textEdited, this,
          [this] { Guarded([this] { Find(FindDirection::Forward, true); }); });
  connect(close_, &QToolButton::clicked, this, &FindBar::Close);
  hide();
}

void FindBar::PlaceOverGrid() {
  // In the room the grid keeps below its rows, clear of the scroll bar.
  const QWidget* rows = grid_->viewport();
  const QRect area(grid_->mapTo(parentWidget(), rows->geometry().topLeft()), rows->size());
  const int width = std::min(kBarWidth, area.width());
  // QRect::right() is the last column inside, hence the + 1: an area from x 10, 400 wide, has
  // right() 409, and a bar 300 wide starts at 110 and ends flush at 409.
  setGeometry(area.right() + 1 - width, area.bottom() + 1, width, kBarHeight);
}

void FindBar::setVisible(bool visible) {
  grid_->KeepRoomBelow(visible ? kBarHeight : 0);
  QFrame::setVisible(visible);
}

void FindBar::Open() {
  show();
  PlaceOverGrid();
  raise();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void FindBar::Close() {
  hide();
  note_->clear();
  if (grid_->isEnabled()) grid_->setFocus(Qt::OtherFocusReason);
}

void FindBar::Find(FindDirection direction, bool includeCurrent) {
  const FoldedNeedle needle = FoldedNeedle::Typed(field_->text());
  if (needle.Empty()) {
    note_->clear();
    return;
  }
  const bool forward = direction == FindDirection::Forward;
  int from = grid_->CurrentRow();
  // Counting the current row in means starting just before it.
  if (includeCurrent && from > 0) {
    from = forward ? from - 1 : from + 1;
    // With RowCount() 11, current row 5 gives 4 forward or 6 backward; row 10 backward gives 11,
    // past the last grid row, and becomes 0.
    if (from >= grid_->RowCount()) from = 0;
  }
  const std::optional<FoundCell> found =
      FindRow(grid_->Rows(), grid_->RowCount() - 1, needle, from, direction);
  if (!found) {
    note_->setText(NotFoundText());
    return;
  }
  note_->setText(!found->wrapped ? QString()
                 : forward       ? WrappedForwardText()
                                 : WrappedBackwardText());
  // The click may leave another row current, so the row is compared again before scrolling.
  grid_->ClickCell(found->row, found->col);
  // A row found far away shows in the middle, with rows around it.
  if (grid_->CurrentRow() == found->row) {
    grid_->ScrollToCell(found->row, found->col, StringGrid::PositionAtCenter);
  }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_ || event->type() != QEvent::KeyPress) {
    return QFrame::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3: {
      // Shift+F3 goes back; Enter always forward.
      const bool back = key->key() == Qt::Key_F3 && (key->modifiers() & Qt::ShiftModifier);
      Guarded(
          [this, back] { Find(back ? FindDirection::Backward : FindDirection::Forward, false); });
      return true;
    }
    case Qt::Key_Escape:
      Close();
      return true;
    default:
      return QFrame::eventFilter(watched, event);
  }
}
