#pragma once

// Copying a grid's rows (Ctrl+C, "Копировать"): the rows the user picked, or
// else the current row, as tab-separated UTF-8 text with the headings as its
// first line, ready to paste into a mail or a spreadsheet. Cells are taken as
// the grid shows them; a blank cell is empty and a tab inside a cell becomes
// a space, so every line has one field per column.

#include <QString>
#include <string>

class StringGrid;

// More rows than this are not copied: the user is told so instead of the
// window stopping for the many seconds and the memory a larger copy takes.
inline constexpr int kMaxCopyRows = 1'000'000;

// The headings' line, then grid rows first..last (clamped to the data rows),
// each line ending in "\n". Throws std::bad_alloc when the text cannot be had.
std::string RowsAsTabSeparatedText(const StringGrid& grid, int first, int last);

// The message of a refused copy.
QString TooManyRowsToCopyText(int rows);

// Puts the picked rows on the clipboard; refuses more than kMaxCopyRows with a
// message. Nothing happens while nothing is highlighted.
void CopyPickedRows(const StringGrid& grid);
