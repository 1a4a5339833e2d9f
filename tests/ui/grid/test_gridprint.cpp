// Printing a grid's rows (Ctrl+P, "Печать…") into a PDF through the print
// setup seam, read back with pdftotext: a heading on every page (a title,
// for matches the request they were made for, then the column headings),
// numbered pages, the rows; nothing printed when the dialog is refused, and
// too many rows refused with a message.

#include <QAction>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "GridPrint.h"
#include "GridWindow.h"

class TestGridPrint : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void PrintsTheCarListWithHeadingsAndPageNumbers();
  void MatchesNameTheirRequest();
  void ManyRowsTakeNumberedPages();
  void RefusedDialogPrintsNothing();
  void RefusesTooManyRowsWithAMessage();

 private:
  // Presses Ctrl+P on `grid` with the setup printing into a PDF; its text.
  QString PrintToText(StringGrid* grid);

  std::unique_ptr<GridWindow> w;
  std::unique_ptr<QTemporaryDir> dir;
  int setups = 0;
};

void TestGridPrint::init() {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    QSKIP("pdftotext (poppler-utils) is not installed");
  }
  dir = std::make_unique<QTemporaryDir>();
  setups = 0;
  w = std::make_unique<GridWindow>();
  w->ShowCars({{QStringLiteral("Лада"), 2001, QStringLiteral("Хорошее"), 100},
               {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200}});
  w->ShowRequests({{QStringLiteral("+7 912"), QStringLiteral("Opel"), QStringLiteral("Битое"), 5}});
  SetPrintSetup([this](QPrinter& printer, QWidget*) {
    ++setups;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir->filePath(QStringLiteral("out.pdf")));
    return true;
  });
}

void TestGridPrint::cleanup() {
  SetPrintSetup({});
  w.reset();
  dir.reset();
}

QString TestGridPrint::PrintToText(StringGrid* grid) {
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
  const QString pdf = dir->filePath(QStringLiteral("out.pdf"));
  if (!QFile::exists(pdf)) return QString();
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!text.waitForFinished(60'000)) return QString();
  return QString::fromUtf8(text.readAllStandardOutput());
}

void TestGridPrint::PrintsTheCarListWithHeadingsAndPageNumbers() {
  const QString text = PrintToText(w->window->StringGrid1);
  QCOMPARE(setups, 1);
  for (const QString& expected :
       {QStringLiteral("Машины"), QStringLiteral("Марка"), QStringLiteral("Год выпуска"),
        QStringLiteral("Тех. состояние"), QStringLiteral("Цена"), QStringLiteral("Лада"),
        QStringLiteral("Хорошее"), QStringLiteral("Opel"), QStringLiteral("2002"),
        QStringLiteral("Страница 1 из 1")}) {
    QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + text));
  }
  QVERIFY(text.indexOf(QStringLiteral("Марка")) < text.indexOf(QStringLiteral("Лада")));
  QVERIFY(text.indexOf(QStringLiteral("Лада")) < text.indexOf(QStringLiteral("Opel")));
  QVERIFY(w->messages.isEmpty());
  // The request grid prints its own rows under its own title.
  const QString requests = PrintToText(w->window->StringGrid2);
  QVERIFY(requests.contains(QStringLiteral("Запросы покупателей")));
  QVERIFY(requests.contains(QStringLiteral("Возможности")));
  QVERIFY(requests.contains(QStringLiteral("+7 912")));
}

void TestGridPrint::MatchesNameTheirRequest() {
  GridWindow::ClickRow(w->window->StringGrid2, 1);
  w->window->Button7->click();
  const QString text = PrintToText(w->window->StringGrid1);
  QVERIFY2(text.contains(
               QStringLiteral("Подбор машин для покупателя: запрос 1: +7 912; Opel; Битое; 5")),
           qPrintable(text));
  QVERIFY(text.contains(QStringLiteral("Opel")));
  QVERIFY(!text.contains(QStringLiteral("Лада")));
  // Shown again, the whole list prints as the list.
  w->window->Button8->click();
  QVERIFY(PrintToText(w->window->StringGrid1).contains(QStringLiteral("Машины")));
}

void TestGridPrint::ManyRowsTakeNumberedPages() {
  std::vector<CarRow> cars;
  for (int i = 0; i < 300; ++i) {
    cars.push_back({QStringLiteral("Марка%1").arg(i), 2000, QStringLiteral("x"), i + 1});
  }
  w->ShowCars(cars);
  const QString text = PrintToText(w->window->StringGrid1);
  const int pages = text.count(QStringLiteral("Страница "));
  QVERIFY2(pages >= 2, qPrintable(text.left(2000)));
  QVERIFY(text.contains(QStringLiteral("Страница %1 из %1").arg(pages)));
  // Each page has its heading, and every row is there once.
  QCOMPARE(text.count(QStringLiteral("Год выпуска")), pages);
  for (int i : {0, 150, 299}) QCOMPARE(text.count(QStringLiteral("Марка%1 ").arg(i)), 1);
}

void TestGridPrint::RefusedDialogPrintsNothing() {
  SetPrintSetup([this](QPrinter& printer, QWidget*) {
    ++setups;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir->filePath(QStringLiteral("out.pdf")));
    return false;
  });
  QCOMPARE(PrintToText(w->window->StringGrid1), QString());
  QCOMPARE(setups, 1);
  QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("out.pdf"))));
}

void TestGridPrint::RefusesTooManyRowsWithAMessage() {
  const int rows = kMaxPrintRows + 1;
  w->window->StringGrid1->ShowRows(
      rows + 1,
      RowSource{std::make_shared<int>(0), rows, [](const void*, std::int32_t i, std::string& out) {
                  out += std::to_string(i + 1);
                }});
  QCOMPARE(PrintToText(w->window->StringGrid1), QString());
  QCOMPARE(setups, 0);
  QCOMPARE(w->messages.size(), 1);
  QCOMPARE(w->messages[0].text, TooManyRowsToPrintText(rows));
}

QTEST_MAIN(TestGridPrint)
#include "test_gridprint.moc"
