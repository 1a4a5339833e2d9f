// "Покупатели для этой машины…" through the real window: Ctrl+B or the car
// grid's context menu on the current car (of the list or of the matches)
// opens a dialog of the requests that car would be matched to; Enter or a
// double click there selects that request as a click on its row would, and
// matching it then finds the car; Escape changes nothing. Without a request
// list or a current car the item is disabled and Ctrl+B does nothing.

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "BuyersDialog.h"
#include "FindBar.h"
#include "GridPrint.h"
#include "GridWindow.h"
#include "RefusingMemory.h"

class TestBuyersDialog : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ItemAndKeyNeedARequestListAndACurrentCar_data();
  void ItemAndKeyNeedARequestListAndACurrentCar();
  void ListsTheRequestsTheCarWouldBeMatchedTo_data();
  void ListsTheRequestsTheCarWouldBeMatchedTo();
  void OpensModalWithTheFocusOnItsFirstRowAndNamesForAssistiveTechnology();
  void SaysSoWhenNoRequestFits();
  void ChoosingARowSelectsThatRequestAndMatchingFindsTheCar_data();
  void ChoosingARowSelectsThatRequestAndMatchingFindsTheCar();
  void EscapeClosesAndChangesNothing();
  void FindsCopiesAndPrintsItsRows();
  void ShowsTheRequestsAsTheyWereWhenItOpened();
  void MemoryRefusedIsReportedAndChangesNothing();

 private:
  // Ctrl+B on car row `carRow` of the list shown; the dialog opened, if any.
  BuyersDialog* PressCtrlBOn(int carRow);
  // The buyers item of the car grid's context menu, opened with Shift+F10,
  // as the menu shows it: its text, shortcut and whether it is enabled.
  struct MenuItem {
    bool found = false;
    QString text;
    QKeySequence shortcut;
    bool enabled = false;
  };
  MenuItem BuyersItemInMenu();

  std::unique_ptr<GridWindow> w;
};

namespace {

const QString kCaptionOfCar1 = QStringLiteral("Покупатели для: Лада, 2018, Отличное, 690000");
const QString kHeadings =
    QStringLiteral("№ запроса\tТелефон\tМарка\tТех. состояние\tВозможности\n");

// What a matching of a request would find: car 1 by its brand Лада or its
// condition Отличное, car 2 by its brand Opel or its condition Новое; car 3
// by nothing. Request 5 differs from car 1 by a trailing space and a rouble.
const std::vector<CarRow> kCars = {
    {QStringLiteral("Лада"), 2018, QStringLiteral("Отличное"), 690000},
    {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200},
    {QStringLiteral("Zaz"), 1990, QStringLiteral("Rare"), 1},
};
const std::vector<RequestRow> kRequests = {
    {QStringLiteral("+7 1"), QStringLiteral("Лада"), QStringLiteral("Хорошее"), 100},
    {QStringLiteral("+7 2"), QStringLiteral("Kia"), QStringLiteral("Отличное"), 500},
    {QStringLiteral("+7 3"), QStringLiteral("Opel"), QStringLiteral("Битое"), 700000},
    {QStringLiteral("+7 4"), QStringLiteral("Лада"), QStringLiteral("Новое"), 5},
    {QStringLiteral("+7 5"), QStringLiteral("Лада "), QStringLiteral("Хорошее"), 690001},
};

BuyersDialog* OpenDialog(const TForm1& window) {
  for (BuyersDialog* dialog : window.findChildren<BuyersDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

void TestBuyersDialog::init() {
  w = std::make_unique<GridWindow>();
  QApplication::clipboard()->setText(QStringLiteral("before"));
}

void TestBuyersDialog::cleanup() {
  w.reset();
  SetPrintSetup({});
}

BuyersDialog* TestBuyersDialog::PressCtrlBOn(int carRow) {
  StringGrid* grid = w->window->StringGrid1;
  QApplication::setActiveWindow(w->window.get());
  if (carRow >= 1) GridWindow::ClickRow(grid, carRow);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
  BuyersDialog* dialog = OpenDialog(*w->window);
  // Keys go where the focus is once the dialog is active.
  if (dialog != nullptr &&
      !QTest::qWaitFor([dialog] { return QApplication::focusWidget() == dialog->Grid(); })) {
    qWarning("the dialog's table did not get the focus");
  }
  return dialog;
}

TestBuyersDialog::MenuItem TestBuyersDialog::BuyersItemInMenu() {
  MenuItem item;
  QTimer::singleShot(0, [&item] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->objectName() != QLatin1String("BuyersAction")) continue;
      item = {true, action->text(), action->shortcut(), action->isEnabled()};
    }
    menu->close();
  });
  StringGrid* grid = w->window->StringGrid1;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
  return item;
}

void TestBuyersDialog::ItemAndKeyNeedARequestListAndACurrentCar_data() {
  QTest::addColumn<bool>("requests");
  QTest::addColumn<QString>("cars");  // "shown", "created" (not yet shown), "none loaded"
  QTest::addColumn<bool>("enabled");
  QTest::newRow("a car and requests") << true << "shown" << true;
  QTest::newRow("no request list") << false << "shown" << false;
  QTest::newRow("cars created, not shown yet") << true << "created" << false;
  QTest::newRow("a car list without cars") << true << "none loaded" << false;
}

void TestBuyersDialog::ItemAndKeyNeedARequestListAndACurrentCar() {
  QFETCH(bool, requests);
  QFETCH(QString, cars);
  QFETCH(bool, enabled);
  if (requests) w->ShowRequests(kRequests);
  if (cars == QLatin1String("shown")) w->ShowCars(kCars);
  if (cars == QLatin1String("none loaded")) w->ShowCars({});
  if (cars == QLatin1String("created")) {
    w->window->Edit5->setText(QStringLiteral("3"));
    w->window->Button2->click();
  }
  const int messages = static_cast<int>(w->messages.size());
  const MenuItem item = BuyersItemInMenu();
  QVERIFY(item.found);
  QCOMPARE(item.text, QStringLiteral("Покупатели для этой машины…"));
  QCOMPARE(item.shortcut, QKeySequence(Qt::CTRL | Qt::Key_B));
  QCOMPARE(item.enabled, enabled);
  BuyersDialog* dialog = PressCtrlBOn(0);
  QCOMPARE(dialog != nullptr, enabled);
  QCOMPARE(static_cast<int>(w->messages.size()), messages);
  // Once both are there, the same item works.
  if (!enabled) {
    w->ShowRequests(kRequests);
    w->ShowCars(kCars);
    // A grid that fell to its heading row has no current car until one is picked.
    GridWindow::ClickRow(w->window->StringGrid1, 1);
    QVERIFY(BuyersItemInMenu().enabled);
    QVERIFY(PressCtrlBOn(1) != nullptr);
  }
}

void TestBuyersDialog::ListsTheRequestsTheCarWouldBeMatchedTo_data() {
  QTest::addColumn<int>("matchRequest");  // 0: the car grid shows the whole list
  QTest::addColumn<int>("carRow");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QStringList>("rows");
  const QStringList car1Buyers = {QStringLiteral("1|+7 1|Лада|Хорошее|100"),
                                  QStringLiteral("2|+7 2|Kia|Отличное|500"),
                                  QStringLiteral("4|+7 4|Лада|Новое|5")};
  const QStringList car2Buyers = {QStringLiteral("3|+7 3|Opel|Битое|700000"),
                                  QStringLiteral("4|+7 4|Лада|Новое|5")};
  QTest::newRow("brand or condition, in list order") << 0 << 1 << kCaptionOfCar1 << car1Buyers;
  QTest::newRow("second car") << 0 << 2 << QStringLiteral("Покупатели для: Opel, 2002, Новое, 200")
                              << car2Buyers;
  // Request 4 matches cars 1 and 2: the grid's row 2 is then car 2.
  QTest::newRow("a car among the matches")
      << 4 << 2 << QStringLiteral("Покупатели для: Opel, 2002, Новое, 200") << car2Buyers;
  QTest::newRow("the only match") << 2 << 1 << kCaptionOfCar1 << car1Buyers;
}

void TestBuyersDialog::ListsTheRequestsTheCarWouldBeMatchedTo() {
  QFETCH(int, matchRequest);
  QFETCH(int, carRow);
  QFETCH(QString, caption);
  QFETCH(QStringList, rows);
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  if (matchRequest > 0) {
    GridWindow::ClickRow(w->window->StringGrid2, matchRequest);
    w->window->Button7->click();
    QVERIFY(w->messages.isEmpty());
  }
  BuyersDialog* dialog = PressCtrlBOn(carRow);
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowTitle(), caption);
  QCOMPARE(GridWindow::Rows(dialog->Grid()), rows);
  QVERIFY(!dialog->NoBuyersNote()->isVisible());
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    QCOMPARE(dialog->Grid()->Heading(col), kHeadings.split(QLatin1Char('\t'))[col].trimmed());
  }
}

void TestBuyersDialog::OpensModalWithTheFocusOnItsFirstRowAndNamesForAssistiveTechnology() {
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  BuyersDialog* dialog = PressCtrlBOn(1);
  QVERIFY(dialog != nullptr);
  QVERIFY(dialog->isModal() || dialog->windowModality() == Qt::ApplicationModal);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->Grid()));
  QCOMPARE(dialog->Grid()->CurrentRow(), 1);
  QCOMPARE(dialog->accessibleName(), kCaptionOfCar1);
  QVERIFY(!dialog->Grid()->accessibleName().isEmpty());
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dialog->Grid());
  QVERIFY(table != nullptr);
  QCOMPARE(table->role(), QAccessible::Table);
  QVERIFY(table->tableInterface() != nullptr);
  QCOMPARE(table->tableInterface()->rowCount(), 3);
  QCOMPARE(table->tableInterface()->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("+7 4"));
}

void TestBuyersDialog::SaysSoWhenNoRequestFits() {
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  BuyersDialog* dialog = PressCtrlBOn(3);
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Покупатели для: Zaz, 1990, Rare, 1"));
  QVERIFY(dialog->NoBuyersNote()->isVisible());
  QCOMPARE(dialog->NoBuyersNote()->text(), QStringLiteral("Подходящих покупателей нет"));
  QCOMPARE(dialog->Grid()->RowCount(), 1);
  QVERIFY(w->messages.isEmpty());
  // Nothing to copy or choose: Ctrl+C leaves the clipboard, Enter only closes.
  const QPointer<BuyersDialog> open = dialog;
  QTest::keyClick(dialog->Grid(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
  QTest::keyClick(dialog->Grid(), Qt::Key_Return);
  QTRY_VERIFY(open.isNull());
  QCOMPARE(SelectedRequestRow, -1);
}

void TestBuyersDialog::ChoosingARowSelectsThatRequestAndMatchingFindsTheCar_data() {
  QTest::addColumn<int>("carRow");
  QTest::addColumn<int>("dialogRow");
  QTest::addColumn<bool>("doubleClick");
  QTest::addColumn<int>("requestRow");
  QTest::newRow("Enter on the first row") << 1 << 1 << false << 1;
  QTest::newRow("Enter on the last row") << 1 << 3 << false << 4;
  QTest::newRow("double click") << 2 << 1 << true << 3;
  QTest::newRow("double click on the last row") << 2 << 2 << true << 4;
}

void TestBuyersDialog::ChoosingARowSelectsThatRequestAndMatchingFindsTheCar() {
  QFETCH(int, carRow);
  QFETCH(int, dialogRow);
  QFETCH(bool, doubleClick);
  QFETCH(int, requestRow);
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  const QString car = GridWindow::Rows(w->window->StringGrid1)[carRow - 1].section('|', 1);
  BuyersDialog* dialog = PressCtrlBOn(carRow);
  QVERIFY(dialog != nullptr);
  const QPointer<BuyersDialog> open = dialog;
  QSignalSpy reported(w->window->StringGrid2, &StringGrid::SelectCell);
  StringGrid* grid = dialog->Grid();
  if (doubleClick) {
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       grid->CellRect(dialogRow, 1).center());
  } else {
    for (int row = 1; row < dialogRow; ++row) QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
  }
  QTRY_VERIFY(open.isNull());
  // As a click on the request's row: the select-cell event, the row current
  // and in view.
  QCOMPARE(reported.count(), 1);
  QCOMPARE(reported[0][1].toInt(), requestRow);
  QCOMPARE(SelectedRequestRow, requestRow);
  QCOMPARE(w->window->StringGrid2->CurrentRow(), requestRow);
  QVERIFY(w->window->StringGrid2->viewport()->rect().contains(
      w->window->StringGrid2->CellRect(requestRow, 1)));
  w->window->Button7->click();
  QVERIFY(w->messages.isEmpty());
  QStringList matched;
  for (const QString& row : GridWindow::Rows(w->window->StringGrid1))
    matched << row.section('|', 1);
  QVERIFY2(matched.contains(car), qPrintable(matched.join(QLatin1Char(';'))));
}

void TestBuyersDialog::EscapeClosesAndChangesNothing() {
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  GridWindow::ClickRow(w->window->StringGrid2, 5);
  const QStringList cars = GridWindow::Rows(w->window->StringGrid1);
  const QStringList requests = GridWindow::Rows(w->window->StringGrid2);
  BuyersDialog* dialog = PressCtrlBOn(2);
  QVERIFY(dialog != nullptr);
  const QPointer<BuyersDialog> open = dialog;
  QSignalSpy reported(w->window->StringGrid2, &StringGrid::SelectCell);
  QTest::keyClick(dialog->Grid(), Qt::Key_Down);
  QTest::keyClick(dialog->Grid(), Qt::Key_Escape);
  QTRY_VERIFY(open.isNull());
  QCOMPARE(reported.count(), 0);
  QCOMPARE(SelectedRequestRow, 5);
  QCOMPARE(w->window->StringGrid2->CurrentRow(), 5);
  QCOMPARE(w->window->StringGrid1->CurrentRow(), 2);
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1), cars);
  QCOMPARE(GridWindow::Rows(w->window->StringGrid2), requests);
  QVERIFY(w->messages.isEmpty());
}

void TestBuyersDialog::FindsCopiesAndPrintsItsRows() {
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  BuyersDialog* dialog = PressCtrlBOn(1);
  QVERIFY(dialog != nullptr);
  StringGrid* grid = dialog->Grid();
  // Copy: the current row, then every row, under the headings.
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           kHeadings + QStringLiteral("1\t+7 1\tЛада\tХорошее\t100\n"));
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           kHeadings + QStringLiteral("1\t+7 1\tЛада\tХорошее\t100\n2\t+7 2\tKia\tОтличное\t500\n"
                                      "4\t+7 4\tЛада\tНовое\t5\n"));
  // Find: Ctrl+F, a text, Enter goes to the row that holds it; Escape closes
  // the find box only.
  QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
  auto* bar = dialog->findChild<FindBar*>();
  QVERIFY(bar != nullptr);
  QTRY_VERIFY(bar->isVisible());
  auto* field = bar->findChild<QLineEdit*>(QStringLiteral("FindField"));
  QVERIFY(field != nullptr);
  QTest::keyClicks(field, QStringLiteral("Kia"));
  QCOMPARE(grid->CurrentRow(), 2);
  QTest::keyClick(field, Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  QVERIFY(dialog->isVisible());
  // Print: the car in the title line, of which the document takes its name.
  QString printed;
  SetPrintSetup([&printed](QPrinter& printer, QWidget*) {
    printed = printer.docName();
    return false;
  });
  QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
  QCOMPARE(printed, PrintFileName(kCaptionOfCar1));
  QVERIFY(w->messages.isEmpty());
  QVERIFY(dialog->isVisible());
}

// The list may change while the dialog is open (a direct call; the user
// cannot reach the window meanwhile): the dialog keeps what it was given.
void TestBuyersDialog::ShowsTheRequestsAsTheyWereWhenItOpened() {
  w->ShowCars(kCars);
  w->ShowRequests(kRequests);
  BuyersDialog* dialog = PressCtrlBOn(2);
  QVERIFY(dialog != nullptr);
  const QStringList rows = GridWindow::Rows(dialog->Grid());
  Requests->SetRequest("x", "y", "z", 9, 2);
  Requests->Clear();
  QCOMPARE(GridWindow::Rows(dialog->Grid()), rows);
}

// Enough buyers for their positions to be a large array, checked before it
// is had: refused, the user is told, and no dialog opens.
void TestBuyersDialog::MemoryRefusedIsReportedAndChangesNothing() {
  constexpr std::int32_t kRequests = 300'000;
  w->ShowCars(kCars);
  Requests = std::make_unique<Kolvaren2>(0);
  Requests->AddRequests(kRequests, [](std::size_t) {
    return RequestFields{"p", "b", "c", 690000};
  });
  w->window->StringGrid2->setEnabled(true);
  w->window->Show_Grid2(*Requests, Requests->GetCount());
  const QStringList cars = GridWindow::Rows(w->window->StringGrid1);
  RefuseMemoryFrom(1);
  BuyersDialog* dialog = PressCtrlBOn(1);
  QVERIFY(StopRefusingMemory());
  QVERIFY(dialog == nullptr);
  QCOMPARE(w->messages.size(), 1);
  QCOMPARE(w->messages[0].kind, MessageKind::Error);
  QCOMPARE(w->messages[0].text, QStringLiteral("Out of memory."));
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1), cars);
  QCOMPARE(SelectedRequestRow, -1);
  // With the memory there, the same key shows them all.
  dialog = PressCtrlBOn(1);
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->Grid()->RowCount(), kRequests + 1);
}

QTEST_MAIN(TestBuyersDialog)
#include "test_buyersdialog.moc"
