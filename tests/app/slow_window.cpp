// The program's window with a record file layer that reads names ending in
// ".slow" as a long, slow file (tests/support/SlowRecordFile.h) and every
// other name as the program does; for the black-box runs of long loads. When
// the window closes it prints the car grid's rows and its current row.

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "A.h"
#include "SlowRecordFile.h"
#include "StringGrid.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // 100,000 records at 2 ms each: minutes, far beyond any wait of the tests.
  SetRecordFileOpener(SlowOpenerFor(100'000, std::chrono::milliseconds(2)));
  TForm1 window;
  window.show();
  const int status = QApplication::exec();
  const StringGrid* grid = window.StringGrid1;
  for (int row = 1; row < grid->RowCount(); ++row) {
    QStringList cells;
    for (int col = 0; col < StringGrid::kColumns; ++col) cells << grid->Cell(col, row);
    std::printf("row %s\n", cells.join(QLatin1Char('|')).toUtf8().constData());
  }
  std::printf("current %d\ncars %d\n", grid->CurrentRow(), Cars ? Cars->GetCount() : -1);
  return status;
}
