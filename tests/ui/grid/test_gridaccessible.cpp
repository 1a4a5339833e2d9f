/*
 * Checks what a screen reader gets from StringGrid through Qt's accessibility interfaces: a table
 * with headings, cells, a selection and a focus. A test builds a Fixture, fills its grids with
 * generated rows, and compares the table's answers with the grid's own state and with the
 * SelectCell reports the fixture collects. The two sides count differently: the table starts at 0
 * with the first data row, while the grid counts its heading as row 0, so table row 5 is grid row
 * 6. The children of the table are the headings followed by the cells of the rows in view, row by
 * row, and a cell elsewhere is reached through cellAt.
 */
#include <QAccessible>
#include <QApplication>
#include <QPoint>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StringGrid.h"

namespace {

// Indexed by column, so there must be an entry for each of the grid's columns, in the order
// NumberedRows writes its fields.
const QStringList kHeadings = {"№", "Марка", "Год выпуска", "Тех. состояние", "Цена"};

// Rows numbered from 1, then "brand N", "year N" and so on.
RowSource NumberedRows(int count) {
  // The texts are made from the index when asked for, so ten million rows take no more memory than
  // thirty. The shared int only fills the place of the data's owner; the function ignores it.
  // Fields are parted by \r: index 0 gives 1, brand 1, year 1, state 1, price 1.
  return RowSource{std::make_shared<int>(count), count,
                   [](const void*, std::int32_t i, std::string& out) {
                     const std::string n = std::to_string(i + 1);
                     out += n + "\rbrand " + n + "\ryear " + n + "\rstate " + n + "\rprice " + n;
                   }};
}

// The texts expected for a table row counted from 0, written apart from NumberedRows and to be
// kept in step with it: RowTexts(17)[2] is "year 18".
QStringList RowTexts(int row) {
  const QString n = QString::number(row + 1);
  return {n, "brand " + n, "year " + n, "state " + n, "price " + n};
}

// Qt keeps the interface in its own cache, so callers must not delete it.
QAccessibleInterface* AccessibleOf(StringGrid& grid) {
  return QAccessible::queryAccessibleInterface(&grid);
}

QAccessibleTableInterface* TableOf(StringGrid& grid) {
  QAccessibleInterface* iface = AccessibleOf(grid);
  return iface != nullptr ? iface->tableInterface() : nullptr;
}

// The grids of the window, in the states a screen reader may meet them in.
enum class GridState {
  Start,         // as built: one empty data row, disabled
  Empty,         // fallen to the heading row alone
  NoCurrentRow,  // rows again, none of them current
  CurrentRow,    // rows with a current one
  DisabledRows,  // rows, disabled
};

// Two like grids in one shown window, so the focus can pass between them. The window owns both;
// the pointers hold only as long as the fixture does.
struct Fixture {
  QWidget window;
  StringGrid* grid;
  StringGrid* other;
  QList<QPoint> reports;  // (column, row) of each SelectCell of `grid`
  bool refuse = false;    // whether the handler refuses the moves

  // True makes both grids choose whole rows, as the request grid does; false makes them choose
  // single cells, as the car grid does.
  explicit Fixture(bool rowSelect) {
    auto* layout = new QVBoxLayout(&window);
    grid = new StringGrid(&window);
    other = new StringGrid(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    for (StringGrid* g : {grid, other}) {
      g->SetRowSelect(rowSelect);
      for (int col = 0; col < StringGrid::kColumns; ++col) g->SetHeading(col, kHeadings[col]);
      // The fixed height bounds how many rows can be in view; the test of the children counts on
      // these 161 pixels.
      g->setFixedSize(449, 161);
    }
    // The handler runs inside the call that raises the signal, so its report is there and its
    // refusal has taken effect when that call returns. It captures this, so the fixture must stay
    // where it was built.
    QObject::connect(grid, &StringGrid::SelectCell, [this](int col, int row, bool& canSelect) {
      reports.append(QPoint(col, row));
      if (refuse) canSelect = false;
    });
    window.show();
  }

  // Meant for a fixture just built: the states differ by the path taken to them, not only by the
  // rows shown at the end.
  void Reach(GridState state) {
    switch (state) {
      case GridState::Start:
        grid->setEnabled(false);
        return;
      case GridState::Empty:
        // The first argument counts the heading too, so 1 means no data rows and 31 means thirty.
        grid->ShowRows(1, NumberedRows(0));
        return;
      case GridState::NoCurrentRow:
        // The grid has to be emptied first, as that is what takes the current row away. Showing
        // the thirty rows at once, as the next state does, leaves one current.
        grid->ShowRows(1, NumberedRows(0));
        grid->ShowRows(31, NumberedRows(30));
        return;
      case GridState::CurrentRow:
        grid->ShowRows(31, NumberedRows(30));
        return;
      case GridState::DisabledRows:
        grid->ShowRows(31, NumberedRows(30));
        grid->setEnabled(false);
        return;
    }
  }
};

}  // namespace

// There is no init here: each test builds its own Fixture on the stack, so no selection or scroll
// position passes to the next.
class TestGridAccessible : public QObject {
  Q_OBJECT

 private slots:
  void grid_is_a_table();
  void out_of_range_answers_nothing_data();
  void out_of_range_answers_nothing();
  void headings_and_row_headers();
  void children_are_the_rows_in_view();
  void selecting_a_row_is_a_click_data();
  void selecting_a_row_is_a_click();
  void disabled_or_refused_selection_changes_nothing_data();
  void disabled_or_refused_selection_changes_nothing();
  void only_the_focused_grid_has_a_focused_cell();
  void ten_million_rows_make_few_cells();
  void far_rows_answer_as_the_rest();
};

void TestGridAccessible::grid_is_a_table() {
  Fixture f(true);
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::Table);
  QVERIFY(iface->tableInterface() != nullptr);
  QCOMPARE(iface->tableInterface()->columnCount(), StringGrid::kColumns);
  // A grid as built has one empty data row; the heading is not counted.
  QCOMPARE(iface->tableInterface()->rowCount(), 1);
}

void TestGridAccessible::out_of_range_answers_nothing_data() {
  QTest::addColumn<bool>("rowSelect");
  QTest::addColumn<GridState>("state");
  // Five states in each of two modes make ten data rows.
  for (const bool rowSelect : {true, false}) {
    const char* mode = rowSelect ? "rows" : "cells";
    QTest::addRow("%s, start", mode) << rowSelect << GridState::Start;
    QTest::addRow("%s, empty list", mode) << rowSelect << GridState::Empty;
    QTest::addRow("%s, rows without a current row", mode) << rowSelect << GridState::NoCurrentRow;
    QTest::addRow("%s, a current row", mode) << rowSelect << GridState::CurrentRow;
    QTest::addRow("%s, disabled with rows", mode) << rowSelect << GridState::DisabledRows;
  }
}

// Every table and cell call outside the grid answers nothing and changes
// nothing; a cell asked for is never missing, since Qt's bridge uses it
// unchecked.
void TestGridAccessible::out_of_range_answers_nothing() {
  QFETCH(bool, rowSelect);
  QFETCH(GridState, state);
  Fixture f(rowSelect);
  f.Reach(state);
  // Reaching the state may itself have raised SelectCell; from here on only the calls under test
  // can add reports.
  f.reports.clear();
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  // Sizes and selection are noted now and compared again at the end, to show that none of the
  // calls changed them.
  const int rows = table->rowCount();
  const int columns = table->columnCount();
  const int selectedRows = table->selectedRowCount();
  const int selectedCells = table->selectedCellCount();
  const int currentRow = f.grid->CurrentRow();

  // For thirty rows the bad ones include 30 and 31. The largest and smallest int are there because
  // adding or taking one, as the step between table and grid rows needs, would overflow on them.
  const std::vector<int> badRows = {-1, rows, rows + 1, INT_MAX, INT_MIN};
  const std::vector<int> badColumns = {-1, columns, INT_MAX, INT_MIN};
  std::vector<std::pair<int, int>> cells;
  // Bad row with good column, good row with bad column, then both bad: 5 + 4 + 20 = 29 pairs. In
  // the empty grid rowCount is 0, so there even row 0 is outside.
  for (int row : badRows) cells.emplace_back(row, 0);
  for (int col : badColumns) cells.emplace_back(0, col);
  for (int row : badRows) {
    for (int col : badColumns) cells.emplace_back(row, col);
  }
  for (const auto& [row, col] : cells) {
    const QByteArray where = QByteArray::number(row) + ", " + QByteArray::number(col);
    QAccessibleInterface* cell = table->cellAt(row, col);
    QVERIFY2(cell != nullptr, where);
    QAccessibleTableCellInterface* inCell = cell->tableCellInterface();
    QVERIFY2(inCell != nullptr, where);
    // The cell handed out is a real object that says it is not valid, and its indexes are -1 and
    // its extents 0.
    QVERIFY2(!cell->isValid(), where);
    QVERIFY2(!inCell->isSelected(), where);
    QCOMPARE(inCell->rowIndex(), -1);
    QCOMPARE(inCell->columnIndex(), -1);
    QCOMPARE(inCell->rowExtent(), 0);
    QCOMPARE(inCell->columnExtent(), 0);
    QVERIFY2(inCell->rowHeaderCells().isEmpty(), where);
    QCOMPARE(cell->text(QAccessible::Name), QString());
    QCOMPARE(iface->indexOfChild(cell), -1);
    // A column that exists keeps its heading whatever the row.
    const QList<QAccessibleInterface*> heading = inCell->columnHeaderCells();
    // So (-1, 0) still gives the heading "№", while (0, -1) gives none.
    if (col >= 0 && col < columns) {
      QCOMPARE(heading.size(), 1);
      QCOMPARE(heading[0]->text(QAccessible::Name), kHeadings[col]);
    } else {
      QVERIFY2(heading.isEmpty(), where);
    }
  }
  for (int row : badRows) {
    QVERIFY(!table->isRowSelected(row));
    QVERIFY(!table->selectRow(row));
    QVERIFY(!table->unselectRow(row));
    QCOMPARE(table->rowDescription(row), QString());
  }
  for (int col : badColumns) {
    QVERIFY(!table->isColumnSelected(col));
    QVERIFY(!table->selectColumn(col));
    QVERIFY(!table->unselectColumn(col));
    QCOMPARE(table->columnDescription(col), QString());
  }
  // Unlike cellAt, child answers null outside its range; childCount itself is the first index past
  // the end.
  for (int index : {-1, iface->childCount(), INT_MAX, INT_MIN}) {
    QVERIFY(iface->child(index) == nullptr);
  }
  QVERIFY(table->caption() == nullptr);
  QVERIFY(table->summary() == nullptr);

  // Not even a refused selectRow or selectColumn may have reached the handler.
  QCOMPARE(f.reports, QList<QPoint>());
  QCOMPARE(table->rowCount(), rows);
  QCOMPARE(table->selectedRowCount(), selectedRows);
  QCOMPARE(table->selectedCellCount(), selectedCells);
  QCOMPARE(f.grid->CurrentRow(), currentRow);
}

void TestGridAccessible::headings_and_row_headers() {
  Fixture f(false);
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  // The empty list matters most: with no data rows, cell (0, col) lies outside the table and must
  // still lead to its heading.
  for (const int dataRows : {0, 30}) {
    f.grid->ShowRows(dataRows + 1, NumberedRows(dataRows));
    QCOMPARE(table->rowCount(), dataRows);
    for (int col = 0; col < StringGrid::kColumns; ++col) {
      QAccessibleInterface* heading = iface->child(col);
      QVERIFY(heading != nullptr);
      QCOMPARE(heading->role(), QAccessible::ColumnHeader);
      QCOMPARE(heading->text(QAccessible::Name), kHeadings[col]);
      QCOMPARE(table->columnDescription(col), kHeadings[col]);
      // Qt's bridge finds a heading through the first row's cell.
      const QList<QAccessibleInterface*> headers =
          table->cellAt(0, col)->tableCellInterface()->columnHeaderCells();
      QCOMPARE(headers.size(), 1);
      // The same object is wanted, not only the same text, so that a reader does not meet two
      // headings for one column.
      QCOMPARE(headers[0], heading);
    }
  }
  // First, middle and last row. The header is the number cell of the row, so table row 17 is read
  // as "18", whatever column it is asked from.
  for (const int row : {0, 17, 29}) {
    const QList<QAccessibleInterface*> headers =
        table->cellAt(row, 2)->tableCellInterface()->rowHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers[0]->role(), QAccessible::RowHeader);
    QCOMPARE(headers[0]->text(QAccessible::Name), QString::number(row + 1));
    QCOMPARE(table->rowDescription(row), QString::number(row + 1));
  }
}

// The children are the headings and the cells of the rows in view, each
// where indexOfChild says, and they follow the view as it scrolls.
void TestGridAccessible::children_are_the_rows_in_view() {
  Fixture f(false);
  f.grid->ShowRows(1001, NumberedRows(1000));
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  for (const bool atEnd : {false, true}) {
    if (atEnd) f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
    // RowAtY gives the grid row at the top of the view; less one it is the table row the first
    // cells belong to.
    const int first = f.grid->RowAtY(0) - 1;
    const int count = iface->childCount();
    QVERIFY(count > StringGrid::kColumns);
    QCOMPARE((count - StringGrid::kColumns) % StringGrid::kColumns, 0);
    const int inView = (count - StringGrid::kColumns) / StringGrid::kColumns;
    // At most one row more than the whole ones that fit, for a row cut by the edge.
    QVERIFY(inView <= 161 / StringGrid::kRowHeight + 1);
    // Scrolled to the end, the rows in view must reach the last one, table row 999.
    if (atEnd) QCOMPARE(first + inView, 1000);
    for (int i = StringGrid::kColumns; i < count; ++i) {
      // With five columns, child 5 is the first cell in view and child 12 is in the second row in
      // view, column 2: 7 / 5 = 1, remainder 2.
      const int row = first + (i - StringGrid::kColumns) / StringGrid::kColumns;
      const int col = (i - StringGrid::kColumns) % StringGrid::kColumns;
      QAccessibleInterface* child = iface->child(i);
      QVERIFY(child != nullptr);
      QCOMPARE(child->role(), QAccessible::Cell);
      QCOMPARE(child->text(QAccessible::Name), RowTexts(row)[col]);
      QCOMPARE(child->tableCellInterface()->rowIndex(), row);
      QCOMPARE(child->tableCellInterface()->columnIndex(), col);
      // Both ways to a cell must give one object, or indexOfChild and comparisons by pointer would
      // fail.
      QCOMPARE(child, table->cellAt(row, col));
      QCOMPARE(iface->indexOfChild(child), i);
      QCOMPARE(child->parent(), iface);
      QVERIFY(!child->state().invisible);
    }
    // A cell out of view is there when asked for, but no child.
    const int away = atEnd ? 0 : 999;
    QAccessibleInterface* far = table->cellAt(away, 3);
    QCOMPARE(far->text(QAccessible::Name), RowTexts(away)[3]);
    QCOMPARE(iface->indexOfChild(far), -1);
    QVERIFY(far->state().invisible);
  }
}

void TestGridAccessible::selecting_a_row_is_a_click_data() {
  QTest::addColumn<bool>("rowSelect");
  QTest::addColumn<GridState>("state");
  QTest::newRow("request grid, a current row") << true << GridState::CurrentRow;
  QTest::newRow("request grid, no current row") << true << GridState::NoCurrentRow;
  QTest::newRow("car grid, a current row") << false << GridState::CurrentRow;
  QTest::newRow("car grid, no current row") << false << GridState::NoCurrentRow;
}

// Selecting a row through the table raises SelectCell for it, as a click on
// the row does, and makes it the current row; in a grid of cells the whole
// row is highlighted, and a column can be chosen too.
void TestGridAccessible::selecting_a_row_is_a_click() {
  QFETCH(bool, rowSelect);
  QFETCH(GridState, state);
  Fixture f(rowSelect);
  f.Reach(state);
  QAccessibleTableInterface* table = TableOf(*f.grid);
  // Row 6 comes twice to show that a repeated choice is reported again; 0 and 29 are the first and
  // last rows.
  for (const int row : {6, 6, 0, 29}) {
    f.reports.clear();
    QVERIFY(table->selectRow(row));
    // Reported even when the row is current already, as a click is.
    QCOMPARE(f.reports, QList<QPoint>{QPoint(0, row + 1)});
    QCOMPARE(f.grid->CurrentRow(), row + 1);
    QVERIFY(table->isRowSelected(row));
    QCOMPARE(table->selectedRows(), QList<int>{row});
    QCOMPARE(table->selectedRowCount(), 1);
    QCOMPARE(table->selectedCellCount(), StringGrid::kColumns);
    QVERIFY(table->cellAt(row, 4)->tableCellInterface()->isSelected());
    // A neighbour must not be selected too; row 0 has none above it, so row 1 is asked instead.
    QVERIFY(!table->isRowSelected(row == 0 ? 1 : row - 1));
  }
  f.reports.clear();
  // A grid that chooses whole rows has no columns to choose, so there the call must fail.
  QCOMPARE(table->selectColumn(2), !rowSelect);
  if (!rowSelect) {
    // A column is reported through its top data cell: column 2, grid row 1.
    QCOMPARE(f.reports, QList<QPoint>{QPoint(2, 1)});
    QVERIFY(table->isColumnSelected(2));
    QCOMPARE(table->selectedColumns(), QList<int>{2});
    // One cell in each of the thirty rows, and since no row is covered from end to end, no row
    // counts as selected.
    QCOMPARE(table->selectedCellCount(), 30);
    QCOMPARE(table->selectedRowCount(), 0);
  }
  // Unselecting is refused even for a row that exists.
  QVERIFY(!table->unselectRow(0));
}

void TestGridAccessible::disabled_or_refused_selection_changes_nothing_data() {
  QTest::addColumn<bool>("disabled");
  QTest::newRow("disabled grid") << true;
  QTest::newRow("handler refuses") << false;
}

void TestGridAccessible::disabled_or_refused_selection_changes_nothing() {
  QFETCH(bool, disabled);
  Fixture f(false);
  f.grid->ShowRows(31, NumberedRows(30));
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  if (disabled) {
    f.grid->setEnabled(false);
  } else {
    // Set only after the rows are shown, so filling the grid goes ahead and only the calls below
    // are refused.
    f.refuse = true;
  }
  QVERIFY(!table->selectRow(5));
  QVERIFY(!table->selectColumn(1));
  // Still the first data row, which became current when the rows were shown.
  QCOMPARE(f.grid->CurrentRow(), 1);
  QVERIFY(!table->isRowSelected(5));
  QCOMPARE(iface->state().disabled, disabled);
  QAccessibleInterface* cell = table->cellAt(0, 0);
  QCOMPARE(cell->state().disabled, disabled);
  // A refusal is given for each move, so it does not show in the state: the cell stays selectable,
  // and only disabling the grid takes that away.
  QCOMPARE(cell->state().selectable, !disabled);
  // A disabled grid highlights nothing, so none of its cells is selected.
  QCOMPARE(cell->tableCellInterface()->isSelected(), !disabled);
  QCOMPARE(table->selectedCellCount(), disabled ? 0 : 1);
}

void TestGridAccessible::only_the_focused_grid_has_a_focused_cell() {
  Fixture f(false);
  f.grid->ShowRows(31, NumberedRows(30));
  f.other->ShowRows(31, NumberedRows(30));
  // Qt gives a widget the keyboard focus only in the active window, so hasFocus would never come
  // true without this.
  f.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  QAccessibleTableInterface* tables[] = {TableOf(*f.grid), TableOf(*f.other)};
  // Chosen while the test has not yet given this grid the focus, so the checks below can tell the
  // current row from the focused one.
  QVERIFY(tables[0]->selectRow(3));
  const auto focused = [&] {
    std::vector<std::pair<int, int>> cells;  // (grid, row)
    for (int g = 0; g < 2; ++g) {
      for (int row = 0; row < 30; ++row) {
        for (int col = 0; col < StringGrid::kColumns; ++col) {
          // Each focused cell adds its own pair, so comparing with a list of one also proves that
          // no second cell, even in the same row, claims the focus.
          if (tables[g]->cellAt(row, col)->state().focused) cells.emplace_back(g, row);
        }
      }
    }
    return cells;
  };
  f.other->setFocus();
  QTRY_VERIFY(f.other->hasFocus());
  QCOMPARE(focused(), (std::vector<std::pair<int, int>>{{1, 0}}));
  f.grid->setFocus();
  QTRY_VERIFY(f.grid->hasFocus());
  // The row chosen earlier is still the current one and becomes the focused cell as soon as its
  // grid has the focus.
  QCOMPARE(focused(), (std::vector<std::pair<int, int>>{{0, 3}}));
  QCOMPARE(AccessibleOf(*f.grid)->focusChild(), tables[0]->cellAt(3, 0));
  // The other grid keeps a current row, but without the focus it must name no focused child.
  QVERIFY(AccessibleOf(*f.other)->focusChild() == nullptr);
}

// Ten million rows: the children, their count and any cell asked for cost
// what a short list does; a highlighted block of every row is counted but
// not listed cell by cell.
void TestGridAccessible::ten_million_rows_make_few_cells() {
  constexpr int kRows = 10'000'000;
  Fixture f(false);
  f.grid->ShowRows(kRows + 1, NumberedRows(kRows));
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  QCOMPARE(table->rowCount(), kRows);
  // One tenth of this bound goes to the headings, which leaves room for nine rows in view, however
  // long the list is.
  QVERIFY(iface->childCount() <= StringGrid::kColumns * 10);
  QCOMPARE(table->cellAt(kRows - 1, 4)->text(QAccessible::Name), RowTexts(kRows - 1)[4]);
  QCOMPARE(table->cellAt(kRows - 2, 0)
               ->tableCellInterface()
               ->rowHeaderCells()[0]
               ->text(QAccessible::Name),
           QString::number(kRows - 1));
  // Every cell of the first column, one after another: few are kept at once.
  for (int row = 0; row < 20000; ++row) QVERIFY(table->cellAt(row, 0) != nullptr);
  // Asked for again by its text, to show that cells made late in a long run are as good as the
  // first ones.
  QCOMPARE(table->cellAt(19999, 0)->text(QAccessible::Name), RowTexts(19999)[0]);
  QVERIFY(table->selectColumn(1));
  // The count covers all ten million cells, while the list two lines below may hold no more than
  // the children; building it in full would make a cell object for each row.
  QCOMPARE(table->selectedCellCount(), kRows);
  QVERIFY(table->isColumnSelected(1));
  QVERIFY(table->selectedCells().size() <= iface->childCount());
  QVERIFY(table->selectRow(kRows - 1));
  QCOMPARE(table->selectedRows(), QList<int>{kRows - 1});
  // Choosing the last row must also have scrolled it into view.
  QVERIFY(!table->cellAt(kRows - 1, 0)->state().invisible);
}

// Rows far from those in view read, select and report their focus and place
// as the rows in view do.
void TestGridAccessible::far_rows_answer_as_the_rest() {
  constexpr int kRows = 1000;
  Fixture f(false);
  f.grid->ShowRows(kRows + 1, NumberedRows(kRows));
  f.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  f.grid->setFocus();
  QTRY_VERIFY(f.grid->hasFocus());
  QAccessibleInterface* iface = AccessibleOf(*f.grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  // Accessible rectangles are in screen coordinates, so the view is taken over to them before any
  // comparison.
  const QRect view(f.grid->viewport()->mapToGlobal(QPoint(0, 0)), f.grid->viewport()->size());

  // Table row 899 is grid row 900, far below the first rows, so the grid has to scroll to show it.
  QVERIFY(table->selectRow(899));
  QCOMPARE(f.grid->CurrentRow(), 900);
  QCOMPARE(iface->focusChild(), table->cellAt(899, 0));
  QVERIFY(table->isRowSelected(899));
  QCOMPARE(table->selectedRows(), QList<int>{899});
  QAccessibleInterface* chosen = table->cellAt(899, 2);
  QVERIFY(!chosen->state().invisible);
  QVERIFY(view.contains(chosen->rect()));
  // From a cell to its rectangle and back: the point in the middle must lead to the very same
  // object.
  QCOMPARE(iface->childAt(chosen->rect().center().x(), chosen->rect().center().y()), chosen);

  // Back at the top the chosen row is far outside the rows in view.
  f.grid->verticalScrollBar()->setValue(0);
  // A few pixels inside the top left corner, clear of the edge; the first data cell must be there
  // again.
  QCOMPARE(iface->childAt(view.left() + 5, view.top() + 5), table->cellAt(0, 0));
  // The cell taken before the scroll is asked again: it follows the view and is now invisible, yet
  // it stays selected.
  QVERIFY(chosen->state().invisible);
  QVERIFY(chosen->state().selected);
  QVERIFY(table->cellAt(899, 0)->state().focused);
  QCOMPARE(iface->focusChild(), table->cellAt(899, 0));
  QCOMPARE(chosen->text(QAccessible::Name), RowTexts(899)[2]);
  // The place is worked out as if the list went on below the view, so the distance from row 0 is
  // 899 whole rows.
  QCOMPARE(chosen->rect().top() - table->cellAt(0, 2)->rect().top(), 899 * StringGrid::kRowHeight);
  QVERIFY(!chosen->rect().intersects(view));
  QCOMPARE(table->selectedCellCount(), StringGrid::kColumns);
  // The selected cells handed out are those in view, and the current one.
  QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{table->cellAt(899, 0)});
  // The focused cell far away must not slip in as an extra child: one more would break the
  // multiple of the column count.
  QCOMPARE(iface->childCount() % StringGrid::kColumns, 0);
  // The first child after the headings is the first cell in view, which is table row 0 again.
  QCOMPARE(iface->child(StringGrid::kColumns)->text(QAccessible::Name), RowTexts(0)[0]);
}

QTEST_MAIN(TestGridAccessible)
#include "test_gridaccessible.moc"
