#include "GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <list>
#include <map>
#include <tuple>
#include <utility>

#include "StringGrid.h"

namespace {

// Cells, headings and row headers made for assistive technology and kept
// for the next question about them; the least recently used go first. Far
// more than the rows in view, far less than a long list.
constexpr std::size_t kMaxKeptItems = 4096;
// No screen shows more rows than this; the children stay few even on a
// very tall window.
constexpr int kMaxRowsInView = 512;
// Row lists answered with the selection hold at most this many rows (the
// first ones); the counts are always whole.
constexpr int kMaxListedRows = 100000;

enum class Kind { Cell, ColumnHeader, RowHeader };

int DataRows(const StringGrid& grid) {
  return grid.RowCount() - 1;
}

bool RowInGrid(const StringGrid& grid, int row) {
  return row >= 0 && row < DataRows(grid);
}

bool ColumnInGrid(const StringGrid& /*grid*/, int col) {
  return col >= 0 && col < StringGrid::kColumns;
}

// The data rows in view: the first and how many (0 when none).
std::pair<int, int> RowsInView(const StringGrid& grid) {
  if (DataRows(grid) == 0) return {0, 0};
  const int first = grid.RowAtY(0);
  if (first < 1) return {0, 0};
  int last = grid.RowAtY(grid.viewport()->height() - 1);
  if (last < 1) last = DataRows(grid);
  return {first - 1, std::clamp(last - first + 1, 0, kMaxRowsInView)};
}

// The highlighted block in table rows (grid row - 1) and columns.
StringGrid::Block Highlighted(const StringGrid& grid) {
  StringGrid::Block block = grid.Highlighted();
  block.top -= 1;
  block.bottom -= 1;
  return block;
}

// Whether the block holds whole rows of the grid, or whole columns.
bool HoldsWholeRows(const StringGrid::Block& block) {
  return block.left == 0 && block.right == StringGrid::kColumns - 1;
}

bool HoldsWholeColumns(const StringGrid::Block& block, const StringGrid& grid) {
  return block.top == 0 && block.bottom == DataRows(grid) - 1;
}

// Whether cell (row, col) of the table is the grid's current cell, shown as
// current (not while the grid is disabled).
bool IsCurrent(const StringGrid& grid, int row, int col) {
  return grid.isEnabled() && grid.CurrentRow() >= 1 && grid.CurrentRow() == row + 1 &&
         grid.CurrentColumn() == col;
}

// The selected cells, counted from the ranges.
struct SelectionCounts {
  long long cells = 0;
  int rows = 0;     // rows selected across every column
  int columns = 0;  // columns selected down every row
};

SelectionCounts CountSelection(const StringGrid& grid) {
  SelectionCounts counts;
  const StringGrid::Block block = Highlighted(grid);
  if (block.bottom < block.top) return counts;
  const int height = block.bottom - block.top + 1;
  const int width = block.right - block.left + 1;
  counts.cells = static_cast<long long>(width) * height;
  if (HoldsWholeRows(block)) counts.rows = height;
  if (HoldsWholeColumns(block, grid)) counts.columns = width;
  return counts;
}

class GridTable;

// A cell, a column heading or a row header. A cell asked for outside the
// table stands in for "nothing": Qt's bridge uses whatever a table returns
// for a cell without checking it, so a table never returns none.
class GridItem : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridItem(StringGrid* grid, Kind kind, int row, int col)
      : grid_(grid), kind_(kind), row_(row), col_(col) {}

  Kind ItemKind() const { return kind_; }
  int Row() const { return row_; }
  int Column() const { return col_; }
  const StringGrid* Grid() const { return grid_.data(); }

  // Whether the item names a place the grid has now.
  bool InGrid() const {
    if (grid_.isNull()) return false;
    switch (kind_) {
      case Kind::Cell:
        return RowInGrid(*grid_, row_) && ColumnInGrid(*grid_, col_);
      case Kind::ColumnHeader:
        return ColumnInGrid(*grid_, col_);
      case Kind::RowHeader:
        return RowInGrid(*grid_, row_);
    }
    return false;
  }

  bool isValid() const override { return InGrid(); }
  QObject* object() const override { return nullptr; }

  QWindow* window() const override {
    if (grid_.isNull()) return nullptr;
    return grid_->window()->windowHandle();
  }

  QAccessibleInterface* parent() const override {
    if (grid_.isNull()) return nullptr;
    return QAccessible::queryAccessibleInterface(grid_.data());
  }

  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !InGrid()) return QString();
    switch (kind_) {
      case Kind::Cell:
        return grid_->Cell(col_, row_ + 1);
      case Kind::ColumnHeader:
        return grid_->Heading(col_);
      case Kind::RowHeader:
        // Rows are numbered as the grid shows them, from 1.
        return QString::number(row_ + 1);
    }
    return QString();
  }

  void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

  QRect rect() const override {
    if (!InGrid()) return QRect();
    switch (kind_) {
      case Kind::Cell: {
        const QRect area = grid_->CellRect(row_ + 1, col_);
        return area.translated(grid_->viewport()->mapToGlobal(QPoint(0, 0)));
      }
      case Kind::ColumnHeader: {
        const QWidget* heading = grid_->HeadingRow();
        return grid_->HeadingRect(col_).translated(heading->mapToGlobal(QPoint(0, 0)));
      }
      case Kind::RowHeader:
        // The row headers are not drawn.
        return QRect();
    }
    return QRect();
  }

  QAccessible::Role role() const override {
    switch (kind_) {
      case Kind::Cell:
        return QAccessible::Cell;
      case Kind::ColumnHeader:
        return QAccessible::ColumnHeader;
      case Kind::RowHeader:
        return QAccessible::RowHeader;
    }
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!InGrid()) {
      state.invalid = true;
      state.invisible = true;
      return state;
    }
    const bool enabled = grid_->isEnabled();
    state.disabled = !enabled;
    if (kind_ == Kind::RowHeader) state.invisible = true;
    if (kind_ != Kind::Cell) return state;
    const auto [first, count] = RowsInView(*grid_);
    if (row_ < first || row_ >= first + count || !grid_->isVisible()) state.invisible = true;
    state.selectable = enabled;
    state.focusable = enabled;
    state.selected = Highlighted(*grid_).Contains(row_, col_);
    // Only the grid with the keyboard focus has a focused cell: its current one.
    state.focused = grid_->hasFocus() && IsCurrent(*grid_, row_, col_);
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface && kind_ == Kind::Cell) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  bool isSelected() const override { return kind_ == Kind::Cell && state().selected; }

  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override;

  int columnIndex() const override { return InGrid() ? col_ : -1; }
  int rowIndex() const override { return InGrid() ? row_ : -1; }
  int columnExtent() const override { return InGrid() ? 1 : 0; }
  int rowExtent() const override { return InGrid() ? 1 : 0; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  GridTable* Table() const;

  QPointer<StringGrid> grid_;
  Kind kind_;
  int row_;
  int col_;
};

// The grid itself: a widget with a table of the grid's data rows.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridTable(StringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

  ~GridTable() override {
    for (const auto& [key, kept] : kept_) QAccessible::deleteAccessibleInterface(kept.first);
  }

  StringGrid* Grid() const { return static_cast<StringGrid*>(widget()); }

  // The item of that kind at (row, col), made when not kept. A place outside
  // the grid gives the stand-in for nothing (see GridItem).
  QAccessibleInterface* Item(Kind kind, int row, int col) const {
    const Key key{static_cast<int>(kind), row, col};
    if (auto found = kept_.find(key); found != kept_.end()) {
      order_.splice(order_.end(), order_, found->second.second);
      if (QAccessibleInterface* item = QAccessible::accessibleInterface(found->second.first)) {
        return item;
      }
      order_.erase(found->second.second);
      kept_.erase(found);
    }
    auto* item = new GridItem(Grid(), kind, row, col);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(item);
    order_.push_back(key);
    kept_.emplace(key, std::make_pair(id, std::prev(order_.end())));
    // The newest items stay: a call of the bridge uses at most a few at once.
    while (kept_.size() > kMaxKeptItems) Forget(order_.front());
    return item;
  }

  QAccessibleInterface* CellItem(int row, int col) const {
    const StringGrid& grid = *Grid();
    // One stand-in per column outside the rows, and one for all else.
    if (!ColumnInGrid(grid, col)) return Item(Kind::Cell, -1, -1);
    return Item(Kind::Cell, RowInGrid(grid, row) ? row : -1, col);
  }

  // QAccessibleInterface
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  int childCount() const override {
    return columnCount() + RowsInView(*Grid()).second * columnCount();
  }

  QAccessibleInterface* child(int index) const override {
    const int columns = columnCount();
    if (index < 0 || columns == 0) return nullptr;
    if (index < columns) return Item(Kind::ColumnHeader, -1, index);
    const auto [first, count] = RowsInView(*Grid());
    const int inView = (index - columns) / columns;
    if (inView >= count) return nullptr;
    return Item(Kind::Cell, first + inView, (index - columns) % columns);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const GridItem*>(child);
    if (item == nullptr || item->Grid() != Grid() || !item->InGrid()) return -1;
    const int columns = columnCount();
    switch (item->ItemKind()) {
      case Kind::ColumnHeader:
        return item->Column();
      case Kind::Cell: {
        const auto [first, count] = RowsInView(*Grid());
        if (item->Row() < first || item->Row() >= first + count) return -1;
        return columns + (item->Row() - first) * columns + item->Column();
      }
      case Kind::RowHeader:
        return -1;
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const StringGrid& grid = *Grid();
    const QPoint inRows = grid.viewport()->mapFromGlobal(QPoint(x, y));
    const int col = grid.ColumnAtX(inRows.x());
    if (grid.viewport()->rect().contains(inRows)) {
      const int row = grid.RowAtY(inRows.y());
      return row >= 1 && col >= 0 ? Item(Kind::Cell, row - 1, col) : nullptr;
    }
    const QWidget* heading = grid.HeadingRow();
    if (heading->isVisible() && heading->rect().contains(heading->mapFromGlobal(QPoint(x, y)))) {
      return col >= 0 ? Item(Kind::ColumnHeader, -1, col) : nullptr;
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const StringGrid& grid = *Grid();
    const int row = grid.CurrentRow() - 1;
    if (!grid.hasFocus() || !IsCurrent(grid, row, grid.CurrentColumn())) return nullptr;
    return Item(Kind::Cell, row, grid.CurrentColumn());
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }

  QAccessibleInterface* cellAt(int row, int column) const override { return CellItem(row, column); }

  int selectedCellCount() const override {
    const long long cells = CountSelection(*Grid()).cells;
    return static_cast<int>(std::min<long long>(cells, std::numeric_limits<int>::max()));
  }

  // The selected cells in view, and the current cell wherever it is: a
  // highlighted block of a million rows is no list to hand out.
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    const StringGrid& grid = *Grid();
    const StringGrid::Block block = Highlighted(grid);
    const auto [first, count] = RowsInView(grid);
    for (int row = first; row < first + count; ++row) {
      for (int col = 0; col < columnCount(); ++col) {
        if (block.Contains(row, col)) cells.append(Item(Kind::Cell, row, col));
      }
    }
    const int current = grid.CurrentRow() - 1;
    if (IsCurrent(grid, current, grid.CurrentColumn()) &&
        block.Contains(current, grid.CurrentColumn()) &&
        (current < first || current >= first + count)) {
      cells.append(Item(Kind::Cell, current, grid.CurrentColumn()));
    }
    return cells;
  }

  QString columnDescription(int column) const override {
    if (!ColumnInGrid(*Grid(), column)) return QString();
    return Grid()->Heading(column);
  }

  QString rowDescription(int row) const override {
    return RowInGrid(*Grid(), row) ? QString::number(row + 1) : QString();
  }

  int selectedColumnCount() const override { return CountSelection(*Grid()).columns; }
  int selectedRowCount() const override { return CountSelection(*Grid()).rows; }
  int columnCount() const override { return StringGrid::kColumns; }
  int rowCount() const override { return DataRows(*Grid()); }

  QList<int> selectedColumns() const override {
    QList<int> columns;
    for (int col = 0; col < columnCount(); ++col) {
      if (isColumnSelected(col)) columns.append(col);
    }
    return columns;
  }

  QList<int> selectedRows() const override {
    QList<int> rows;
    const StringGrid::Block block = Highlighted(*Grid());
    if (!HoldsWholeRows(block)) return rows;
    for (int row = block.top; row <= block.bottom && rows.size() < kMaxListedRows; ++row) {
      rows.append(row);
    }
    return rows;
  }

  bool isColumnSelected(int column) const override {
    const StringGrid& grid = *Grid();
    const StringGrid::Block block = Highlighted(grid);
    return ColumnInGrid(grid, column) && HoldsWholeColumns(block, grid) && block.left <= column &&
           column <= block.right;
  }

  bool isRowSelected(int row) const override {
    const StringGrid& grid = *Grid();
    const StringGrid::Block block = Highlighted(grid);
    return RowInGrid(grid, row) && HoldsWholeRows(block) && block.top <= row && row <= block.bottom;
  }

  // Table row r is grid row r + 1.
  bool selectRow(int row) override {
    if (!RowInGrid(*Grid(), row)) return false;
    return Grid()->ChooseCells(0, row + 1, columnCount() - 1, row + 1);
  }

  bool selectColumn(int column) override {
    StringGrid& grid = *Grid();
    if (grid.RowSelect()) return false;
    if (!ColumnInGrid(grid, column) || rowCount() == 0) return false;
    return grid.ChooseCells(column, 1, column, rowCount());
  }

  bool unselectRow(int /*row*/) override { return false; }
  bool unselectColumn(int /*column*/) override { return false; }

  // The grid has no item model: every item answers from the grid as it is now.
  void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override {}

 private:
  using Key = std::tuple<int, int, int>;  // kind, row, column

  void Forget(const Key& key) const {
    const auto found = kept_.find(key);
    if (found == kept_.end()) return;
    const QAccessible::Id id = found->second.first;
    order_.erase(found->second.second);
    kept_.erase(found);
    QAccessible::deleteAccessibleInterface(id);
  }

  // Least recently used first.
  mutable std::list<Key> order_;
  mutable std::map<Key, std::pair<QAccessible::Id, std::list<Key>::iterator>> kept_;
};

GridTable* GridItem::Table() const {
  if (grid_.isNull()) return nullptr;
  return dynamic_cast<GridTable*>(QAccessible::queryAccessibleInterface(grid_.data()));
}

QList<QAccessibleInterface*> GridItem::columnHeaderCells() const {
  GridTable* table = Table();
  if (table == nullptr || !ColumnInGrid(*grid_, col_)) return {};
  // The heading stays whatever the row: also when the grid has none.
  return {table->Item(Kind::ColumnHeader, -1, col_)};
}

QList<QAccessibleInterface*> GridItem::rowHeaderCells() const {
  GridTable* table = Table();
  if (table == nullptr || !RowInGrid(*grid_, row_)) return {};
  return {table->Item(Kind::RowHeader, row_, -1)};
}

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(StringGrid::staticMetaObject.className())) return nullptr;
  auto* grid = qobject_cast<StringGrid*>(object);
  return grid != nullptr ? new GridTable(grid) : nullptr;
}

// The current cell's item, when the grid answers through a GridTable.
QAccessibleInterface* CurrentItem(StringGrid& grid) {
  const int row = grid.CurrentRow() - 1;
  if (!IsCurrent(grid, row, grid.CurrentColumn())) return nullptr;
  auto* table = dynamic_cast<GridTable*>(QAccessible::queryAccessibleInterface(&grid));
  return table != nullptr ? table->Item(Kind::Cell, row, grid.CurrentColumn()) : nullptr;
}

}  // namespace

void InstallGridAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(GridFactory);
    return true;
  }();
  (void)installed;
}

void ReportGridCurrentCell(StringGrid& grid) {
  if (!QAccessible::isActive() || !grid.hasFocus()) return;
  if (QAccessibleInterface* cell = CurrentItem(grid)) {
    QAccessibleEvent event(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

void ReportGridSelection(StringGrid& grid) {
  if (!QAccessible::isActive()) return;
  if (QAccessibleInterface* cell = CurrentItem(grid)) {
    QAccessibleEvent event(cell, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
  }
}
