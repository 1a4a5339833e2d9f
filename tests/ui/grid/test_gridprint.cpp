// Printing a grid's rows (Ctrl+P, "Печать…") into a PDF through the print
// setup seam, read back with pdftotext: a heading on every page (a title,
// for matches the request they were made for, then the column headings),
// numbered pages, the rows; nothing printed when the dialog is refused, and
// too many rows refused with a message. The file name offered for the PDF is
// safe on any disk whatever the title holds, and the pages keep margins a
// printer does not clip.

#include <QAction>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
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
  void OffersASafeFileName_data();
  void OffersASafeFileName();
  void KeepsMarginsOfTenMillimetres_data();
  void KeepsMarginsOfTenMillimetres();

 private:
  // Presses Ctrl+P on `grid` with the setup printing into a PDF; its text
  // (pdftotext's options before the file, the layout unless given).
  QString PrintToText(StringGrid* grid, const QStringList& options = {QStringLiteral("-layout")});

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

QString TestGridPrint::PrintToText(StringGrid* grid, const QStringList& options) {
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
  const QString pdf = dir->filePath(QStringLiteral("out.pdf"));
  if (!QFile::exists(pdf)) return QString();
  QProcess text;
  text.start(QStringLiteral("pdftotext"), QStringList(options) << pdf << QStringLiteral("-"));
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
  // The PDF's own title is the heading as it is, which only the file's name
  // may not be.
  const QString meta = PrintToText(w->window->StringGrid1, {QStringLiteral("-htmlmeta")});
  QVERIFY2(meta.contains(QStringLiteral(
               "<title>Подбор машин для покупателя: запрос 1: +7 912; Opel; Битое; 5</title>")),
           qPrintable(meta.left(2000)));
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

namespace {

const QString kForbidden = QStringLiteral(":;/\\*?\"<>|");

}  // namespace

void TestGridPrint::OffersASafeFileName_data() {
  QTest::addColumn<QString>("phone");
  QTest::addColumn<bool>("matched");  // the car grid shows the request's matches
  QTest::addColumn<QString>("expected");
  QTest::newRow("the car list") << QStringLiteral("+7 912") << false
                                << QStringLiteral("Машины.pdf");
  QTest::newRow("matches") << QStringLiteral("+7 916 270-88-14") << true
                           << QStringLiteral(
                                  "Подбор машин для покупателя — запрос 1 — "
                                  "+7 916 270-88-14, Opel, Битое, 5.pdf");
  QTest::newRow("every forbidden character") << QStringLiteral("a:b;c/d\\e*f?g\"h<i>j|k") << true
                                             << QStringLiteral(
                                                    "Подбор машин для покупателя — запрос 1 — "
                                                    "a — b,c-d-e f g h i j-k, Opel, Битое, 5.pdf");
  QTest::newRow("control characters and runs of spaces")
      << QStringLiteral(
             "a\tb\x01"
             "c   d")
      << true
      << QStringLiteral("Подбор машин для покупателя — запрос 1 — a b c d, Opel, Битое, 5.pdf");
  // Cut to 100 characters with an ellipsis, ".pdf" kept.
  QTest::newRow("very long") << QString(200, QChar(u'7')) << true
                             << QStringLiteral("Подбор машин для покупателя — запрос 1 — ") +
                                    QString(54, QChar(u'7')) + QStringLiteral("….pdf");
  QTest::newRow("cut at a separator")
      << QString(53, QChar(u'7')) + QStringLiteral(": rest") << true
      << QStringLiteral("Подбор машин для покупателя — запрос 1 — ") + QString(53, QChar(u'7')) +
             QStringLiteral("….pdf");
}

// The name the print dialog offers comes from the document's name (it keeps
// everything before the last "." and adds ".pdf"): what the window's Ctrl+P
// gives the printer.
void TestGridPrint::OffersASafeFileName() {
  QFETCH(QString, phone);
  QFETCH(bool, matched);
  QFETCH(QString, expected);
  w->ShowRequests({{phone, QStringLiteral("Opel"), QStringLiteral("Битое"), 5}});
  if (matched) {
    GridWindow::ClickRow(w->window->StringGrid2, 1);
    w->window->Button7->click();
  }
  QString docName;
  SetPrintSetup([&docName](QPrinter& printer, QWidget*) {
    docName = printer.docName();
    return false;
  });
  w->window->StringGrid1->setFocus();
  QTest::keyClick(w->window->StringGrid1, Qt::Key_P, Qt::ControlModifier);
  QCOMPARE(docName, expected);
  QVERIFY2(docName.size() <= kMaxPrintFileName, qPrintable(QString::number(docName.size())));
  for (const QChar c : docName) {
    QVERIFY2(!kForbidden.contains(c) && c.unicode() >= 0x20, qPrintable(docName));
  }
  QVERIFY(w->messages.isEmpty());
}

void TestGridPrint::KeepsMarginsOfTenMillimetres_data() {
  QTest::addColumn<double>("chosen");  // margins set in the dialog, in mm; 0 for none
  QTest::newRow("the printer's defaults") << 0.0;
  QTest::newRow("narrower ones chosen") << 3.0;
}

// Every word of the page, the title reaching the right edge and the page
// number at the foot, lies at least 10 mm inside the page's edges.
void TestGridPrint::KeepsMarginsOfTenMillimetres() {
  QFETCH(double, chosen);
  // A title as wide as the page.
  w->ShowRequests(
      {{QString(200, QChar(u'7')), QStringLiteral("Opel"), QStringLiteral("Битое"), 5}});
  GridWindow::ClickRow(w->window->StringGrid2, 1);
  w->window->Button7->click();
  QMarginsF offered;
  SetPrintSetup([&](QPrinter& printer, QWidget*) {
    offered = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (chosen > 0) {
      printer.setPageMargins(QMarginsF(chosen, chosen, chosen, chosen), QPageLayout::Millimeter);
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir->filePath(QStringLiteral("out.pdf")));
    return true;
  });
  const QString boxes = PrintToText(w->window->StringGrid1, {QStringLiteral("-bbox")});
  // The dialog shows them.
  for (const qreal margin : {offered.left(), offered.top(), offered.right(), offered.bottom()}) {
    QVERIFY2(margin >= kLeastPrintMarginMm - 0.01, qPrintable(QString::number(margin)));
  }
  const QRegularExpression pageSize(
      QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re"));
  const QRegularExpressionMatch page = pageSize.match(boxes);
  QVERIFY2(page.hasMatch(), qPrintable(boxes.left(2000)));
  const double width = page.captured(1).toDouble();
  const double height = page.captured(2).toDouble();
  // In points, with half a point for rounding.
  const double least = kLeastPrintMarginMm * 72 / 25.4 - 0.5;
  const QRegularExpression wordBox(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<)re"));
  int words = 0;
  double right = 0;
  double bottom = 0;
  for (const QRegularExpressionMatch& word : wordBox.globalMatch(boxes)) {
    ++words;
    const double xMin = word.captured(1).toDouble();
    const double yMin = word.captured(2).toDouble();
    const double xMax = word.captured(3).toDouble();
    const double yMax = word.captured(4).toDouble();
    QVERIFY2(xMin >= least && yMin >= least && width - xMax >= least && height - yMax >= least,
             qPrintable(QStringLiteral("%1 at %2,%3-%4,%5 on a page of %6 x %7 points")
                            .arg(word.captured(5))
                            .arg(xMin)
                            .arg(yMin)
                            .arg(xMax)
                            .arg(yMax)
                            .arg(width)
                            .arg(height)));
    right = std::max(right, xMax);
    bottom = std::max(bottom, yMax);
  }
  QVERIFY2(words > 10, qPrintable(boxes.left(2000)));
  // The title and the page number do reach near the right and the lower edge.
  QVERIFY2(width - right < 3 * least, qPrintable(QString::number(right)));
  QVERIFY2(height - bottom < 3 * least, qPrintable(QString::number(bottom)));
}

QTEST_MAIN(TestGridPrint)
#include "test_gridprint.moc"
