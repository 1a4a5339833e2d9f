#include "GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCache>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <utility>

#include "StringGrid.h"

namespace {

// Cells, headings and row headers made for assistive technology and kept
// for the next question about them; the least recently used go first. Far
// more than the rows in view, far less than a long list.
constexpr qsizetype kMaxKeptItems = 4096;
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

bool ColumnInGrid(int col) {
  return col >= 0 && col < StringGrid::kColumns;
}

// The data rows in view: the first and how many (0 when none).
std::pair<int, int> RowsInView(const StringGrid& grid) {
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
  // A heading has no row, a row header no column.
  bool InGrid() const {
    return !grid_.isNull() && (kind_ == Kind::ColumnHeader || RowInGrid(*grid_, row_)) &&
           (kind_ == Kind::RowHeader || ColumnInGrid(col_));
  }

  bool isValid() const override { return InGrid(); }
  QObject* object() const override { return nullptr; }

  QWindow* window() const override {
    return grid_.isNull() ? nullptr : grid_->window()->windowHandle();
  }

  QAccessibleInterface* parent() const override {
    return grid_.isNull() ? nullptr : QAccessible::queryAccessibleInterface(grid_.data());
  }

  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !InGrid()) return QString();
    if (kind_ == Kind::ColumnHeader) return grid_->Heading(col_);
    // Rows are numbered as the grid shows them, from 1.
    return kind_ == Kind::Cell ? grid_->Cell(col_, row_ + 1) : QString::number(row_ + 1);
  }

  void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

  QRect rect() const override {
    // The row headers are not drawn.
    if (!InGrid() || kind_ == Kind::RowHeader) return QRect();
    if (kind_ == Kind::ColumnHeader) {
      const QWidget* heading = grid_->HeadingRow();
      return grid_->HeadingRect(col_).translated(heading->mapToGlobal(QPoint(0, 0)));
    }
    const QRect area = grid_->CellRect(row_ + 1, col_);
    return area.translated(grid_->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  QAccessible::Role role() const override {
    if (kind_ == Kind::ColumnHeader) return QAccessible::ColumnHeader;
    return kind_ == Kind::Cell ? QAccessible::Cell : QAccessible::RowHeader;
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

  // The heading stays whatever the row: also when the grid has none.
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    return ColumnInGrid(col_) ? Header(Kind::ColumnHeader, -1, col_) : Items();
  }

  QList<QAccessibleInterface*> rowHeaderCells() const override {
    return !grid_.isNull() && RowInGrid(*grid_, row_) ? Header(Kind::RowHeader, row_, -1) : Items();
  }

  int columnIndex() const override { return InGrid() ? col_ : -1; }
  int rowIndex() const override { return InGrid() ? row_ : -1; }
  int columnExtent() const override { return InGrid() ? 1 : 0; }
  int rowExtent() const override { return InGrid() ? 1 : 0; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  using Items = QList<QAccessibleInterface*>;
  // The table's item of that kind at (row, col), in a list of one.
  Items Header(Kind kind, int row, int col) const;

  QPointer<StringGrid> grid_;
  Kind kind_;
  int row_;
  int col_;
};

// The grid itself: a widget with a table of the grid's data rows.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridTable(StringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

  StringGrid* Grid() const { return static_cast<StringGrid*>(widget()); }

  // The item of that kind at (row, col), made when not kept. A place outside
  // the grid gives the stand-in for nothing (see GridItem).
  QAccessibleInterface* Item(Kind kind, int row, int col) const {
    // Row, column (from -1) and kind in one key.
    const quint64 key = quint64{static_cast<quint32>(row)} << 32 |
                        static_cast<quint32>(col + 1) << 2 | static_cast<quint32>(kind);
    if (const Registered* kept = kept_.object(key)) {
      return QAccessible::accessibleInterface(kept->id);
    }
    auto* item = new GridItem(Grid(), kind, row, col);
    // The newest items stay: a call of the bridge uses at most a few at once.
    kept_.insert(key, new Registered{QAccessible::registerAccessibleInterface(item)});
    return item;
  }

  // The grid's current cell, shown as current; none when there is none.
  QAccessibleInterface* CurrentCell() const {
    const StringGrid& grid = *Grid();
    const int row = grid.CurrentRow() - 1;
    if (!IsCurrent(grid, row, grid.CurrentColumn())) return nullptr;
    return Item(Kind::Cell, row, grid.CurrentColumn());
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
    if (index < 0) return nullptr;
    if (index < columns) return Item(Kind::ColumnHeader, -1, index);
    const auto [first, count] = RowsInView(*Grid());
    const int inView = (index - columns) / columns;
    if (inView >= count) return nullptr;
    return Item(Kind::Cell, first + inView, (index - columns) % columns);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const GridItem*>(child);
    if (item == nullptr || item->Grid() != Grid() || !item->InGrid()) return -1;
    if (item->ItemKind() == Kind::ColumnHeader) return item->Column();
    const auto [first, count] = RowsInView(*Grid());
    if (item->ItemKind() != Kind::Cell || item->Row() < first || item->Row() >= first + count) {
      return -1;
    }
    return columnCount() * (1 + item->Row() - first) + item->Column();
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
    return Grid()->hasFocus() ? CurrentCell() : nullptr;
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }

  // One stand-in per column outside the rows, and one for all else.
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (!ColumnInGrid(column)) return Item(Kind::Cell, -1, -1);
    return Item(Kind::Cell, RowInGrid(*Grid(), row) ? row : -1, column);
  }

  // The highlighted block is empty (bottom < top) or lies within the table.
  int selectedCellCount() const override {
    const StringGrid::Block block = Highlighted(*Grid());
    if (block.bottom < block.top) return 0;
    const long long cells =
        static_cast<long long>(block.right - block.left + 1) * (block.bottom - block.top + 1);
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

  QString columnDescription(int column) const override { return Grid()->Heading(column); }

  QString rowDescription(int row) const override {
    return RowInGrid(*Grid(), row) ? QString::number(row + 1) : QString();
  }

  int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }

  int selectedRowCount() const override {
    const StringGrid::Block block = Highlighted(*Grid());
    return HoldsWholeRows(block) ? block.bottom - block.top + 1 : 0;
  }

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
    return ColumnInGrid(column) && HoldsWholeColumns(block, grid) && block.left <= column &&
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

  // ChooseCells refuses a column outside the grid, and a grid without rows.
  bool selectColumn(int column) override {
    return !Grid()->RowSelect() && Grid()->ChooseCells(column, 1, column, rowCount());
  }

  bool unselectRow(int /*row*/) override { return false; }
  bool unselectColumn(int /*column*/) override { return false; }

  // The grid has no item model: every item answers from the grid as it is now.
  void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override {}

 private:
  // Qt drops no item of ours (they have no object whose end it would
  // follow): the cache does, as it drops the least recently used.
  struct Registered {
    QAccessible::Id id;
    ~Registered() { QAccessible::deleteAccessibleInterface(id); }
  };
  mutable QCache<quint64, Registered> kept_{kMaxKeptItems};
};

GridItem::Items GridItem::Header(Kind kind, int row, int col) const {
  auto* table = dynamic_cast<GridTable*>(parent());
  if (table == nullptr) return {};
  return {table->Item(kind, row, col)};
}

// Asked first with the object's own class: a grid is answered at once.
QAccessibleInterface* GridFactory(const QString& /*className*/, QObject* object) {
  auto* grid = qobject_cast<StringGrid*>(object);
  return grid != nullptr ? new GridTable(grid) : nullptr;
}

}  // namespace

void InstallGridAccessibility() {
  // Qt installs a factory once, however often it is asked.
  QAccessible::installFactory(GridFactory);
}

void ReportGridChange(StringGrid& grid, QAccessible::Event change) {
  if (!QAccessible::isActive() || (change == QAccessible::Focus && !grid.hasFocus())) return;
  auto* table = dynamic_cast<GridTable*>(QAccessible::queryAccessibleInterface(&grid));
  if (QAccessibleInterface* cell = table != nullptr ? table->CurrentCell() : nullptr) {
    QAccessibleEvent event(cell, change);
    QAccessible::updateAccessibility(&event);
  }
}
