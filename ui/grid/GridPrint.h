#pragma once

// Printing a grid's rows (Ctrl+P, "Печать…") through Qt's print dialog. Each
// page carries a heading (a title line, for matches the request they were
// matched to, then the grid's column headings) and its number at the foot.
// The program itself writes no file: printing into one is the user's choice
// in the dialog.

#include <QString>
#include <functional>

class QPrinter;
class QWidget;
class StringGrid;

// More rows than this (some two thousand pages) are not printed: the user is
// told so instead of the window stopping for minutes.
inline constexpr int kMaxPrintRows = 100'000;

// Lays data rows 1..RowCount()-1 out on the printer's pages, the pages the
// printer's range names (all when none); returns the number of pages printed.
int PrintRows(QPrinter& printer, const StringGrid& grid, const QString& title);

// The name offered for printing into a file, for a grid printed under
// `title`: safe on every disk a clerk may use (shared folders, FAT sticks), so
// none of : ; / \ * ? " < > | nor control characters, and at most
// kMaxPrintFileName characters, ".pdf" included. The title's separators read
// on: ":" as a dash, ";" as a comma; a longer name ends in "…".
inline constexpr int kMaxPrintFileName = 100;
QString PrintFileName(const QString& title);

// The margin a physical printer does not clip; the printer's own default
// where that is wider.
inline constexpr double kLeastPrintMarginMm = 10.0;

// The message of a refused print.
QString TooManyRowsToPrintText(int rows);

// Asks for the printer and its settings; true to print. The real one is Qt's
// print dialog; tests install their own that prints into a PDF file.
using PrintSetup = std::function<bool(QPrinter& printer, QWidget* parent)>;
// An empty one restores the real dialog. Returns the previous one.
PrintSetup SetPrintSetup(PrintSetup setup);

// Prints the grid's rows under `title` after the print dialog (or the
// installed setup) agreed; refuses more than kMaxPrintRows with a message.
void PrintGrid(const StringGrid& grid, const QString& title, QWidget* parent);
