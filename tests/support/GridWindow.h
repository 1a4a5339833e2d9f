/*
 * Gives a test a shown TForm1, fills the lists behind its two grids from plain rows, and reads the
 * grids back as text. The constructor resets the window state and redirects messages before the
 * window exists, and the destructor takes this down in reverse. Cars and Requests live outside the
 * class, so each Show call replaces the list the rest of the program sees.
 */
#pragma once

// The real window offscreen with lists put straight into it, for the tests
// of the commands that work on its grids. Messages are recorded instead of
// shown.

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "A.h"
#include "Cp1251.h"
#include "MessageDialog.h"
#include "StringGrid.h"

struct CarRow {
  QString brand;
  std::int32_t year;
  QString condition;
  std::int32_t price;
};

struct RequestRow {
  QString phone;
  QString brand;
  QString condition;
  std::int32_t budget;
};

inline std::string Cp(const QString& text) {
  // Throws std::bad_optional_access when the text has a character Windows-1251 lacks, so a
  // mistyped row stops the test.
  return ToCp1251(text).value();
}

class GridWindow {
 public:
  GridWindow() {
    ResetWindowState();
    SetMessageSink([this](const Message& m) { messages.append(m); });
    window = std::make_unique<TForm1>();
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
  }
  ~GridWindow() {
    // The window goes first, while the sink still points at a living object; messages sent during
    // its destruction are recorded too.
    window.reset();
    SetMessageSink({});
    ResetWindowState();
  }
  // The sink holds this object's address, which a copy would not take over.
  GridWindow(const GridWindow&) = delete;
  GridWindow& operator=(const GridWindow&) = delete;

  void ShowCars(const std::vector<CarRow>& cars) {
    Cars = std::make_unique<Kolvaren>(0);
    for (const CarRow& c : cars) Cars->AddCar(Cp(c.brand), c.year, Cp(c.condition), c.price);
    window->StringGrid1->setEnabled(true);
    window->GroupBox5->setEnabled(true);
    window->Show_Grid1(*Cars, Cars->GetCount());
  }

  void ShowRequests(const std::vector<RequestRow>& requests) {
    Requests = std::make_unique<Kolvaren2>(0);
    for (const RequestRow& r : requests) {
      Requests->AddRequest(Cp(r.phone), Cp(r.brand), Cp(r.condition), r.budget);
    }
    window->StringGrid2->setEnabled(true);
    window->GroupBox6->setEnabled(true);
    window->Show_Grid2(*Requests, Requests->GetCount());
  }

  // A left click on data row `row` of `grid`, column `col`.
  static void ClickRow(StringGrid* grid, int row, int col = 1) {
    // The click lands at a point of the viewport, so the cell has to be scrolled into view before
    // its rectangle is taken.
    grid->ScrollToCell(row, col);
    const QRect cell = grid->CellRect(row, col);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }

  // The cells of a grid's data rows, "|" between them.
  static QStringList Rows(const StringGrid* grid) {
    QStringList rows;
    // Row 0 is left out, so a RowCount of 3 gives two strings.
    for (int row = 1; row < grid->RowCount(); ++row) {
      QStringList cells;
      for (int col = 0; col < StringGrid::kColumns; ++col) cells << grid->Cell(col, row);
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }

  std::unique_ptr<TForm1> window;
  QList<Message> messages;
};
