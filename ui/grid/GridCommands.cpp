/*
 * Gives each of the window's grids its copy, print and find commands and the keys that start them.
 * The constructor pairs every grid with a find box in entries_, adds the copy and print actions to
 * the grid, and puts a single find action on the window. Ctrl+A and Shift+F10 have no action:
 * eventFilter catches them before the grid sees them. Find must first choose its grid, which
 * FindTarget does from entries_.
 */
#include "GridCommands.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <utility>

#include "ErrorReport.h"
#include "FindBar.h"
#include "GridCopy.h"
#include "GridPrint.h"
#include "StringGrid.h"

GridCommands::GridCommands(QWidget* window, std::vector<Grid> grids)
    : QObject(window), window_(window) {
  for (Grid& grid : grids) {
    auto* bar = new FindBar(grid.grid, grid.findName);
    // The bar is made first because this line moves findName out of grid.
    entries_.push_back(Entry{std::move(grid), bar});
    AddGridActions(entries_.back());
  }
  auto* find = new QAction(QStringLiteral("Найти…"), window);
  find->setObjectName(QStringLiteral("FindAction"));
  find->setShortcut(QKeySequence::Find);
  // One shortcut for the whole window is enough, since FindTarget picks the grid when it fires.
  find->setShortcutContext(Qt::WindowShortcut);
  connect(find, &QAction::triggered, this, &GridCommands::OpenFind);
  window->addAction(find);
}

void GridCommands::AddGridActions(const Entry& entry) {
  StringGrid* grid = entry.grid.grid;
  const auto add = [grid](const QString& text, const QString& name, QKeySequence::StandardKey key,
                          auto run) {
    auto* action = new QAction(text, grid);
    action->setObjectName(name);
    action->setShortcut(key);
    // Every grid has its own Ctrl+C and Ctrl+P; tied to the focused widget, they do not clash with
    // those of another grid in the window.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, grid, [run] { Guarded(run); });
    grid->addAction(action);
  };
  add(QStringLiteral("Копировать"), QStringLiteral("CopyAction"), QKeySequence::Copy,
      [grid] { CopyPickedRows(*grid); });
  // The title function is copied into the lambda because entry refers into entries_, whose
  // elements move when a later push_back grows the vector. It is called at each print, not here.
  add(QStringLiteral("Печать…"), QStringLiteral("PrintAction"), QKeySequence::Print,
      [grid, title = entry.grid.printTitle, window = window_] {
        PrintGrid(*grid, title ? title() : QString(), window);
      });
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid->installEventFilter(this);
}

// Only the grids are watched.
bool GridCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  auto* grid = static_cast<StringGrid*>(watched);
  if (key->matches(QKeySequence::SelectAll)) {
    grid->SelectAllRows();
    return true;
  }
  // The modifiers must be exactly Shift: with Ctrl held too, the key goes on to the grid.
  if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
    OpenContextMenu(*grid);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void GridCommands::OpenContextMenu(StringGrid& grid) {
  // Shift+F10 opens the menu the Menu key opens, at the current cell when it
  // is in view.
  const QRect cell =
      grid.CurrentRow() >= 1 ? grid.CellRect(grid.CurrentRow(), grid.CurrentColumn()) : QRect();
  const QPoint inView = cell.isValid() && grid.viewport()->rect().contains(cell.center())
                            ? cell.center()
                            : grid.viewport()->rect().center();
  // The event is sent to the grid itself, so the point has to be in its coordinates, not the
  // viewport's.
  const QPoint at = grid.viewport()->mapTo(&grid, inView);
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, grid.mapToGlobal(at));
  QCoreApplication::sendEvent(&grid, &menu);
}

StringGrid* GridCommands::FindTarget() const {
  // Whether `widget` is `area` or lies within it.
  const auto in = [](const QWidget* widget, const QWidget* area) {
    return widget != nullptr && (widget == area || area->isAncestorOf(widget));
  };
  const QWidget* focus = QApplication::focusWidget();
  for (const Entry& entry : entries_) {
    StringGrid* grid = entry.grid.grid;
    // Focus inside a find box counts as focus on its grid, so Ctrl+F pressed there stays with that
    // grid wherever the pointer is. Disabled grids are passed over in both loops.
    if (grid->isEnabled() && (focus == grid || in(focus, entry.findBar))) return grid;
  }
  const QWidget* pointed = QApplication::widgetAt(QCursor::pos());
  for (const Entry& entry : entries_) {
    if (entry.grid.grid->isEnabled() && in(pointed, entry.grid.grid)) return entry.grid.grid;
  }
  return nullptr;
}

void GridCommands::OpenFind() {
  StringGrid* grid = FindTarget();
  if (grid == nullptr) return;
  // One find box at a time.
  for (const Entry& entry : entries_) {
    if (entry.grid.grid != grid) entry.findBar->hide();
  }
  for (const Entry& entry : entries_) {
    if (entry.grid.grid == grid) entry.findBar->Open();
  }
}
