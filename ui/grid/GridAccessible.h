#pragma once

// What assistive technology (a screen reader, through Qt's AT-SPI bridge)
// reads of a StringGrid, at any number of rows.
//
// The grid is a table of its data rows (table row r is grid row r + 1) and
// five columns. Its children are the column headings followed by the cells
// of the rows in view, row by row; a cell further away is made only when it
// is asked for (Table.GetAccessibleAt and the like), and only a bounded
// number of cells is kept, so a list of ten million rows costs what a short
// one does. Every call checks its row and column: outside the table it
// answers nothing (no object, an empty text, -1, 0 or false). The headings
// are there whenever the grid has columns, also with no data row; a row's
// header reads its row number. Selecting a row (or, in a grid of cells, a
// column) through the table selects as a click on its first cell would:
// the grid raises SelectCell for it, and the handler may refuse. A disabled
// grid and its cells report themselves disabled and refuse selection; the
// current cell reports itself focused only while the grid has the keyboard
// focus. Cells are never unselected from outside: the grid keeps its
// current cell highlighted.

#include <QAccessible>

class StringGrid;

// Makes every StringGrid answer through the interface above. Installs Qt's
// accessibility factory once per process; later calls do nothing.
void InstallGridAccessibility();

// Tells assistive technology of a change through the grid's current cell:
// QAccessible::Focus that it has the focus (only while the grid has the
// keyboard focus), QAccessible::Selection that the highlighted block changed.
// Nothing while no cell is current.
void ReportGridChange(StringGrid& grid, QAccessible::Event change);
