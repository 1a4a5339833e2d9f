#pragma once

// The clerk's everyday commands on the window's grids, beside the designed
// ones: find (Ctrl+F), pick every row (Ctrl+A), copy (Ctrl+C, "Копировать")
// and print (Ctrl+P, "Печать…"). Ctrl+F opens the find box of the grid
// that has the focus, or else of the grid under the pointer; the others work on the grid with the
// focus, and the context menu on the grid it opens over. None of them changes what a designed
// command does: they read the rows the grid shows, and only find moves the current row (as a click
// would).

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class FindBar;
class QAction;
class QWidget;
class StringGrid;

class GridCommands : public QObject {
  Q_OBJECT

 public:
  struct Grid {
    StringGrid* grid;
    QString findName;                     // the find box's accessible name
    std::function<QString()> printTitle;  // the line atop each printed page
  };

  GridCommands(QWidget* window, std::vector<Grid> grids);

  void OpenFind();

 protected:
  // Ctrl+A on a grid picks every row; Shift+F10 opens its context menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    Grid grid;
    FindBar* findBar;
  };

  void AddGridActions(const Entry& entry);
  // The grid Ctrl+F opens the find box of now; null when none.
  StringGrid* FindTarget() const;
  static void OpenContextMenu(StringGrid& grid);

  QWidget* window_;
  std::vector<Entry> entries_;
};
