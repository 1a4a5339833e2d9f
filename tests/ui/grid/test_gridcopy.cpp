// Copying a grid's rows with Ctrl+C or "Копировать": the rows picked (a
// block, every row after Ctrl+A) or else the current row, as tab-separated
// UTF-8 text under a line of headings; matches while the car grid shows
// them; too many rows refused with a message. Picking every row moves no
// current row and reports nothing to the request grid's handler.

#include <QAction>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "GridCopy.h"
#include "GridWindow.h"

// Drives the window's two grids with simulated clicks and keys, then compares the clipboard, the
// collected messages and the selected request row with fixed expectations. Qt Test calls init
// before each test function and again before each data row, so a test starts with the same three
// cars and two requests and no earlier selection. Most tests go through the focused grid's
// shortcuts, while one calls the text builder directly on a grid without a window. Grid rows count
// from 1 for records, because row 0 holds the headings.
class TestGridCopy : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void CopiesWhatIsPicked_data();
  void CopiesWhatIsPicked();
  void SelectingEveryRowMovesNothingAndReportsNothing();
  void CopiesTheMatchesTheCarGridShows();
  void CellsAsTheGridShowsThem();
  void RefusesTooManyRowsWithAMessage();
  void MenuHasCopyAndPrintWithNames();

 private:
  std::unique_ptr<GridWindow> w;
};

namespace {

const QString kCarHeadings = QStringLiteral("№\tМарка\tГод выпуска\tТех. состояние\tЦена\n");

QString Clipboard() {
  return QApplication::clipboard()->text();
}

}  // namespace

void TestGridCopy::init() {
  w = std::make_unique<GridWindow>();
  w->ShowCars({{QStringLiteral("Лада"), 2001, QStringLiteral("Хорошее"), 100},
               {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200},
               {QStringLiteral("Audi"), 2003, QStringLiteral("Битое"), 300}});
  w->ShowRequests({{QStringLiteral("+7 1"), QStringLiteral("Opel"), QStringLiteral("x"), 1},
                   {QStringLiteral("+7 2"), QStringLiteral("Лада"), QStringLiteral("y"), 2}});
  // The clipboard outlives the window, so a known text is put there; a refused copy can then be
  // told from one that wrote something.
  QApplication::clipboard()->setText(QStringLiteral("before"));
}

void TestGridCopy::cleanup() {
  // Destroys the window before the next init, whose assignment would otherwise build the new one
  // while the old still exists.
  w.reset();
}

void TestGridCopy::CopiesWhatIsPicked_data() {
  QTest::addColumn<bool>("requests");
  QTest::addColumn<int>("clicked");
  // Number of Shift+Down presses after the click: clicking row 1 and pressing once picks rows 1 to
  // 2.
  QTest::addColumn<int>("shiftDowns");
  QTest::addColumn<bool>("all");
  QTest::addColumn<QString>("expected");
  const QString car1 = QStringLiteral("1\tЛада\t2001\tХорошее\t100\n");
  const QString car2 = QStringLiteral("2\tOpel\t2002\tНовое\t200\n");
  const QString car3 = QStringLiteral("3\tAudi\t2003\tБитое\t300\n");
  QTest::newRow("current car row") << false << 2 << 0 << false << kCarHeadings + car2;
  QTest::newRow("block of car rows") << false << 1 << 1 << false << kCarHeadings + car1 + car2;
  // Row 2 is clicked first, so getting row 1 as well proves that Ctrl+A, not the current row,
  // decided what was copied.
  QTest::newRow("every car row") << false << 2 << 0 << true << kCarHeadings + car1 + car2 + car3;
  // The condition given to init as "y" is expected as "Y", the form the grid shows.
  QTest::newRow("current request row")
      << true << 2 << 0 << false
      << QStringLiteral("№\tТелефон\tМарка\tТех. состояние\tВозможности\n2\t+7 2\tЛада\tY\t2\n");
}

void TestGridCopy::CopiesWhatIsPicked() {
  QFETCH(bool, requests);
  QFETCH(int, clicked);
  QFETCH(int, shiftDowns);
  QFETCH(bool, all);
  QFETCH(QString, expected);
  StringGrid* grid = requests ? w->window->StringGrid2 : w->window->StringGrid1;
  GridWindow::ClickRow(grid, clicked);
  for (int i = 0; i < shiftDowns; ++i) QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
  if (all) QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(Clipboard(), expected);
  QVERIFY(w->messages.isEmpty());
}

void TestGridCopy::SelectingEveryRowMovesNothingAndReportsNothing() {
  StringGrid* grid = w->window->StringGrid2;
  GridWindow::ClickRow(grid, 2);
  QCOMPARE(SelectedRequestRow, 2);
  // Created after the click, so the report made by the click itself is not counted.
  QSignalSpy reported(grid, &StringGrid::SelectCell);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(reported.count(), 0);
  QCOMPARE(grid->CurrentRow(), 2);
  QCOMPARE(SelectedRequestRow, 2);
  // The block is first row, last row, first column, last column; it covers both requests and
  // leaves out heading row 0.
  QVERIFY(grid->Highlighted() == (StringGrid::Block{1, 2, 0, StringGrid::kColumns - 1}));
  // A move ends it, and is reported as ever.
  QTest::keyClick(grid, Qt::Key_Up);
  // The current row stayed at 2 through Ctrl+A, so Up lands on row 1 and gives the single report.
  QCOMPARE(reported.count(), 1);
  QVERIFY(grid->Highlighted() == (StringGrid::Block{1, 1, 0, StringGrid::kColumns - 1}));
}

void TestGridCopy::CopiesTheMatchesTheCarGridShows() {
  GridWindow::ClickRow(w->window->StringGrid2, 1);
  w->window->Button7->click();
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1).size(), 1);
  StringGrid* grid = w->window->StringGrid1;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  // The Opel is row 2 of the full list but is numbered 1 here, since the copy takes the numbers of
  // the rows now shown.
  QCOMPARE(Clipboard(), kCarHeadings + QStringLiteral("1\tOpel\t2002\tНовое\t200\n"));
}

void TestGridCopy::CellsAsTheGridShowsThem() {
  StringGrid grid;
  grid.SetHeading(1, QStringLiteral("A"));
  // The second text needs an explicit length, because building it from a plain literal would stop
  // at the NUL and leave nothing to cut.
  auto rows = std::make_shared<std::vector<std::string>>(std::vector<std::string>{
      "1\ra\tb\r\r\xe6",                // a tab, an empty cell, "ж"
      std::string("2\rx\0hidden", 10),  // cut at the NUL
      "3\r1\r2\r3\r4\r5",               // the sixth line is not shown
  });
  // The grid's count includes the heading row, hence 4 for 3 records; the callback's index starts
  // at 0.
  grid.ShowRows(4, RowSource{rows, 3, [](const void* texts, std::int32_t i, std::string& out) {
                               out += (*static_cast<const std::vector<std::string>*>(
                                   texts))[static_cast<std::size_t>(i)];
                             }});
  // Each line keeps five cells and so four tabs: the tab inside "a\tb" becomes a space, and
  // missing cells stay empty.
  QCOMPARE(QString::fromStdString(RowsAsTabSeparatedText(grid, 1, 3)),
           QStringLiteral("\tA\t\t\t\n1\ta b\t\tж\t\n2\tx\t\t\t\n3\t1\t2\t3\t4\n"));
  // A last row past the end is cut to the grid's last row, so 3 to 99 gives row 3 alone.
  QCOMPARE(QString::fromStdString(RowsAsTabSeparatedText(grid, 3, 99)),
           QStringLiteral("\tA\t\t\t\n3\t1\t2\t3\t4\n"));
  // A range that ends before it starts gives the headings and no rows.
  QCOMPARE(QString::fromStdString(RowsAsTabSeparatedText(grid, 2, 1)),
           QStringLiteral("\tA\t\t\t\n"));
}

void TestGridCopy::RefusesTooManyRowsWithAMessage() {
  StringGrid* grid = w->window->StringGrid1;
  const int rows = kMaxCopyRows + 1;
  // Texts are made from the index on demand, so a million strings need not be stored; the shared
  // int is only a placeholder the callback ignores.
  grid->ShowRows(rows + 1, RowSource{std::make_shared<int>(0), rows,
                                     [](const void*, std::int32_t i, std::string& out) {
                                       out += std::to_string(i + 1) + "\rx";
                                     }});
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(w->messages.size(), 1);
  QCOMPARE(w->messages[0].kind, MessageKind::Information);
  QCOMPARE(w->messages[0].text, TooManyRowsToCopyText(rows));
  // The limit is written with no-break spaces between the digit groups, so the ordinary spaces of
  // the literal are replaced before comparing.
  QVERIFY(w->messages[0].text.contains(QStringLiteral("1 000 000").replace(' ', QChar(0xA0))));
  QCOMPARE(Clipboard(), QStringLiteral("before"));
  // Exactly the limit is copied.
  QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
  // Starting at row 2 leaves out one of the 1000001 rows, so the block to the end holds exactly
  // 1000000.
  QTest::keyClick(grid, Qt::Key_Down);
  QCOMPARE(grid->CurrentRow(), 2);
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  // Still the one message from the first attempt, so this copy was not refused.
  QCOMPARE(w->messages.size(), 1);
  QVERIFY(Clipboard().startsWith(kCarHeadings.left(2) + QStringLiteral("Марка")));
  QVERIFY(Clipboard().endsWith(QStringLiteral("1000001\tx\t\t\t\n")));
}

void TestGridCopy::MenuHasCopyAndPrintWithNames() {
  for (StringGrid* grid : {w->window->StringGrid1, w->window->StringGrid2}) {
    // With this policy Qt builds the context menu from the widget's own actions, which is why the
    // list below is read from them.
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList shown;
    for (QAction* action : grid->actions()) {
      if (action->isVisible()) shown << action->text();
    }
    QStringList expected = {QStringLiteral("Копировать"), QStringLiteral("Печать…")};
    // The car grid's menu also finds the buyers of its current car.
    if (grid == w->window->StringGrid1) expected << QStringLiteral("Покупатели для этой машины…");
    QCOMPARE(shown, expected);
  }
  auto* copy = w->window->StringGrid1->findChild<QAction*>(QStringLiteral("CopyAction"));
  QVERIFY(copy != nullptr);
  QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
  GridWindow::ClickRow(w->window->StringGrid1, 3);
  // Triggering the action directly copies the current row without any key press.
  copy->trigger();
  QCOMPARE(Clipboard(), kCarHeadings + QStringLiteral("3\tAudi\t2003\tБитое\t300\n"));
}

// Supplies main with the application object that widgets and the clipboard need; the moc include
// follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGridCopy)
#include "test_gridcopy.moc"
