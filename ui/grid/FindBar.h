#pragma once

// The find box of a grid (Ctrl+F): a small bar at the grid's bottom edge,
// below its rows (the grid keeps that room free while the bar shows, so the
// bar hides no row). Typing looks for the text at once, from the current row
// on; Enter or F3 goes to the next row that holds it, Shift+F3 to the one
// before, round past either end with a note saying so; "Не найдено" shows in
// the bar itself. Escape closes it and gives the grid the focus back. A row
// found becomes current exactly as a click on it would make it (SelectCell
// first).

#include <QFrame>

#include "GridSearch.h"

class QLabel;
class QLineEdit;
class QToolButton;
class StringGrid;

class FindBar : public QFrame {
  Q_OBJECT

 public:
  // Lies on the grid's parent, over the grid; hidden until Open.
  FindBar(StringGrid* grid, const QString& accessibleName);

  // Shows the bar over the grid with the focus in its field, its text
  // selected for overtyping.
  void Open();
  void Close();
  void setVisible(bool visible) override;

  // Goes to the next (previous) row holding the field's text; `includeCurrent`
  // lets the current row itself count (typing), else the search starts past it.
  void Find(FindDirection direction, bool includeCurrent);

  static QString NotFoundText() { return QStringLiteral("Не найдено"); }
  static QString WrappedForwardText() { return QStringLiteral("Продолжено с начала"); }
  static QString WrappedBackwardText() { return QStringLiteral("Продолжено с конца"); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceOverGrid();

  StringGrid* grid_;
  QLineEdit* field_;
  QLabel* note_;
  QToolButton* close_;
};
