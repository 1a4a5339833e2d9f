// The find box of the window's grids, worked with the keyboard as a user
// would: Ctrl+F opens it over the grid with the focus, typing finds at once
// whatever the letter case, Enter/F3 and Shift+F3 go on and round the ends
// with a note, "Не найдено" shows in the box, Escape closes it; a request
// found is selected as a click would select it, so matching uses it.

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "FindBar.h"
#include "GridWindow.h"

namespace {

// The lookup goes by object name among the box's descendants, so the name here must stay in step
// with the one the box gives its field; findChild gives null when nothing matches.
QLineEdit* Field(const FindBar* bar) {
  return bar->findChild<QLineEdit*>(QStringLiteral("FindField"));
}

// The find box the window made for `grid`, named after it.
FindBar* BarOf(const StringGrid* grid) {
  // The search starts at the grid's parent, so the box is looked for beside the grid and not
  // inside it. For a grid named G the name sought is GFindBar, which keeps the boxes of two grids
  // under one parent apart.
  return grid->parentWidget()->findChild<FindBar*>(grid->objectName() + QStringLiteral("FindBar"));
}

QLabel* Note(const FindBar* bar) {
  return bar->findChild<QLabel*>(QStringLiteral("FindNote"));
}

}  // namespace

// Qt Test runs init before and cleanup after each test slot, and again for each data row, so every
// case starts from a new window. A slot ending in _data is no test itself: it fills the table for
// the slot of the same name.
class TestFindBar : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void CtrlFOpensTheBoxOfTheFocusedGrid();
  void TypingFindsFromTheCurrentRowIgnoringCase();
  void EnterAndF3GoOnRoundTheEndsWithANote_data();
  void EnterAndF3GoOnRoundTheEndsWithANote();
  void NotFoundShowsInTheBoxAndMovesNothing();
  void EscapeClosesAndGivesTheGridTheFocus();
  void ARequestFoundIsTheOneMatchingUses();
  void CarGridGoesToTheCellFound();
  void RowFoundFarDownIsShownInTheMiddle();
  void RowFoundNearTheBottomIsClearOfTheBox_data();
  void RowFoundNearTheBottomIsClearOfTheBox();
  void NamesForScreenReaders();

 private:
  // Gives null when the box is missing or hidden, so a test should check the result before it uses
  // the box.
  FindBar* OpenOn(StringGrid* grid);

  // Owns the window; grids, boxes and fields taken from it are plain pointers that must not
  // outlive the test.
  std::unique_ptr<GridWindow> w;
};

namespace {

// Grid rows count from 1, so these are rows 1 to 4. The tests lean on the details: "лада" is in
// rows 1 and 3 in different case, a Latin o only in row 2, a Cyrillic о in the state of every row,
// and "битое" only in row 4. A changed text here can move the row a search should reach.
const std::vector<CarRow> kCars = {{QStringLiteral("Лада"), 2001, QStringLiteral("Хорошее"), 100},
                                   {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200},
                                   {QStringLiteral("ЛАДА"), 2003, QStringLiteral("Хорошее"), 300},
                                   {QStringLiteral("Audi"), 2004, QStringLiteral("Битое"), 400}};

// Typed character by character, as the keyboard sends them (QTest's own
// typing takes Latin letters only).
void Type(QWidget* field, const QString& text) {
  // sendEvent delivers before it returns and takes no ownership, so the events may live on the
  // stack. They go straight to the given widget, whether or not it has the focus, and the letter
  // travels in the event's text, as the key code is unknown.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
  }
}

}  // namespace

void TestFindBar::init() {
  w = std::make_unique<GridWindow>();
  // Cars go to StringGrid1 and requests to StringGrid2. The requests become rows 1 to 3, with Opel
  // in row 2, which the matching test looks for.
  w->ShowCars(kCars);
  w->ShowRequests({{QStringLiteral("111"), QStringLiteral("Audi"), QStringLiteral("x"), 1},
                   {QStringLiteral("222"), QStringLiteral("Opel"), QStringLiteral("x"), 1},
                   {QStringLiteral("333"), QStringLiteral("Лада"), QStringLiteral("x"), 1}});
}

void TestFindBar::cleanup() {
  // Runs even when a check has ended the test early, so an open box or a chosen row does not stay
  // on in a window the next test uses.
  w.reset();
}

// The focus is set first because the window has more than one grid and the shortcut must open the
// box of the right one. A failure comes back as null, since QVERIFY leaves its function without a
// value and so cannot stand in one that returns a pointer.
FindBar* TestFindBar::OpenOn(StringGrid* grid) {
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
  FindBar* bar = BarOf(grid);
  if (bar == nullptr || !bar->isVisible()) return nullptr;
  return bar;
}

void TestFindBar::CtrlFOpensTheBoxOfTheFocusedGrid() {
  for (StringGrid* grid : {w->window->StringGrid1, w->window->StringGrid2}) {
    FindBar* bar = OpenOn(grid);
    QVERIFY(bar != nullptr);
    QVERIFY(Field(bar)->hasFocus());
    // It lies over its own grid.
    QVERIFY(grid->geometry().contains(bar->geometry()));
    // On the second round the first grid's box was left open, so this shows that opening one box
    // closes the other.
    for (FindBar* other : {BarOf(w->window->StringGrid1), BarOf(w->window->StringGrid2)}) {
      if (other != bar) QVERIFY(!other->isVisible());
    }
  }
  // Opened again, its old text is selected for overtyping.
  FindBar* bar = OpenOn(w->window->StringGrid1);
  Type(Field(bar), QStringLiteral("ope"));
  // OpenOn puts the focus back on the grid, so the second Ctrl+F is pressed there while the field
  // still holds "ope".
  bar = OpenOn(w->window->StringGrid1);
  QCOMPARE(Field(bar)->selectedText(), QStringLiteral("ope"));
}

void TestFindBar::TypingFindsFromTheCurrentRowIgnoringCase() {
  StringGrid* grid = w->window->StringGrid1;
  GridWindow::ClickRow(grid, 2);
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  Type(Field(bar), QStringLiteral("о"));  // Cyrillic о: Хорошее, Новое, ...
  QCOMPARE(grid->CurrentRow(), 2);        // row 2 ("Новое") holds it already
  // Without clearing, the next letters would be added to the "о" and make another search text.
  Field(bar)->clear();
  Type(Field(bar), QStringLiteral("лАд"));
  // Going down from row 2, "ЛАДА" in row 3 comes before "Лада" in row 1, so nothing wraps and the
  // note stays empty.
  QCOMPARE(grid->CurrentRow(), 3);
  QVERIFY(Note(bar)->text().isEmpty());
  // From the last row, a Latin o is found only round the end, in "Opel".
  GridWindow::ClickRow(grid, 4);
  Field(bar)->clear();
  Type(Field(bar), QStringLiteral("O"));
  QCOMPARE(grid->CurrentRow(), 2);
  QCOMPARE(Note(bar)->text(), FindBar::WrappedForwardText());
  // The field now holds "OpEl". Row 2 is current and matches it, so the search stays there without
  // wrapping and the earlier note must go.
  Type(Field(bar), QStringLiteral("pEl"));
  QCOMPARE(grid->CurrentRow(), 2);
  QVERIFY(Note(bar)->text().isEmpty());
}

void TestFindBar::EnterAndF3GoOnRoundTheEndsWithANote_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("note");
  const int none = Qt::NoModifier;
  // The last three values are the row to start from, the row to reach and the note. Only rows 1
  // and 3 hold the text, so going on from 3 wraps to 1 and going back from 1 wraps to 3.
  QTest::newRow("Enter") << int(Qt::Key_Return) << none << 1 << 3 << QString();
  QTest::newRow("Enter round the end")
      << int(Qt::Key_Return) << none << 3 << 1 << FindBar::WrappedForwardText();
  QTest::newRow("F3") << int(Qt::Key_F3) << none << 1 << 3 << QString();
  QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << 3 << 1 << QString();
  QTest::newRow("Shift+F3 round the start")
      << int(Qt::Key_F3) << int(Qt::ShiftModifier) << 1 << 3 << FindBar::WrappedBackwardText();
}

void TestFindBar::EnterAndF3GoOnRoundTheEndsWithANote() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, from);
  QFETCH(int, row);
  QFETCH(QString, note);
  StringGrid* grid = w->window->StringGrid1;
  GridWindow::ClickRow(grid, from);
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  Type(Field(bar), QStringLiteral("лада"));
  // The starting row matches already, so typing must not leave it; the move checked below then
  // comes from the key alone.
  QCOMPARE(grid->CurrentRow(), from);
  QTest::keyClick(Field(bar), static_cast<Qt::Key>(key),
                  static_cast<Qt::KeyboardModifiers>(modifiers));
  QCOMPARE(grid->CurrentRow(), row);
  QCOMPARE(Note(bar)->text(), note);
  QVERIFY(bar->isVisible());
  QVERIFY(w->messages.isEmpty());
}

void TestFindBar::NotFoundShowsInTheBoxAndMovesNothing() {
  StringGrid* grid = w->window->StringGrid1;
  GridWindow::ClickRow(grid, 2);
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  // No row has even the first letter, so the search fails from the first key on and row 2 stays
  // current.
  Type(Field(bar), QStringLiteral("щука"));
  QCOMPARE(Note(bar)->text(), FindBar::NotFoundText());
  // Going on after a failure must repeat the same note and not claim a wrap.
  QTest::keyClick(Field(bar), Qt::Key_Return);
  QCOMPARE(Note(bar)->text(), FindBar::NotFoundText());
  QCOMPARE(grid->CurrentRow(), 2);
  // A character no record can hold is not found either; nothing is said
  // in a dialog.
  Field(bar)->setText(QStringLiteral("Ω"));
  // Find is called directly because the text was set as a whole and not typed, so the check does
  // not depend on how the field reacts to setText.
  bar->Find(FindDirection::Forward, true);
  QCOMPARE(Note(bar)->text(), FindBar::NotFoundText());
  QVERIFY(w->messages.isEmpty());
  // Cleared, the note goes.
  Field(bar)->clear();
  // A Latin a is in "Audi", row 4, below the current row 2, so it is found without a wrap note.
  Type(Field(bar), QStringLiteral("a"));
  QVERIFY(Note(bar)->text().isEmpty());
}

void TestFindBar::EscapeClosesAndGivesTheGridTheFocus() {
  StringGrid* grid = w->window->StringGrid2;
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  QTest::keyClick(Field(bar), Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  // Hiding a focused widget makes Qt pass the focus along the tab order, so its return to this
  // very grid needs checking.
  QVERIFY(grid->hasFocus());
}

void TestFindBar::ARequestFoundIsTheOneMatchingUses() {
  StringGrid* grid = w->window->StringGrid2;
  // The spy is made before the box opens, so a SelectCell raised by the opening itself would spoil
  // the count of 0 below.
  QSignalSpy selected(grid, &StringGrid::SelectCell);
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  Type(Field(bar), QStringLiteral("опе"));  // nothing: Opel is Latin
  QCOMPARE(selected.count(), 0);
  QCOMPARE(SelectedRequestRow, -1);
  Field(bar)->clear();
  Type(Field(bar), QStringLiteral("o"));
  QCOMPARE(grid->CurrentRow(), 2);
  QCOMPARE(selected.count(), 1);
  // The signal carries the column first and the row second, so argument 1 is the row.
  QCOMPARE(selected.at(0).at(1).toInt(), 2);
  QCOMPARE(SelectedRequestRow, 2);
  // The row already current is reported again, as a click on it would be.
  Type(Field(bar), QStringLiteral("pe"));
  // Two more letters make two more searches, both ending on row 2: 1 + 2 = 3 reports.
  QCOMPARE(selected.count(), 3);
  QCOMPARE(SelectedRequestRow, 2);
  QTest::keyClick(Field(bar), Qt::Key_Escape);
  // Request row 2 asks for Opel, so of the four cars only the second is left, numbered anew from
  // 1.
  w->window->Button7->click();
  QVERIFY(w->messages.isEmpty());
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1),
           QStringList({QStringLiteral("1|Opel|2002|Новое|200")}));
}

void TestFindBar::CarGridGoesToTheCellFound() {
  StringGrid* grid = w->window->StringGrid1;
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  Type(Field(bar), QStringLiteral("битое"));
  QCOMPARE(grid->CurrentRow(), 4);
  // The columns count from 0 with the row number first, so the state is column 3.
  QCOMPARE(grid->CurrentColumn(), 3);
}

void TestFindBar::RowFoundFarDownIsShownInTheMiddle() {
  std::vector<CarRow> cars(1000, CarRow{QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 1});
  // Index 899 is grid row 900, as the grid counts its rows from 1.
  cars[899].brand = QStringLiteral("Цель");
  w->ShowCars(cars);
  StringGrid* grid = w->window->StringGrid1;
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  Type(Field(bar), QStringLiteral("цель"));
  QCOMPARE(grid->CurrentRow(), 900);
  QCOMPARE(grid->CurrentColumn(), 1);
  const int middle = grid->RowAtY(grid->viewport()->height() / 2);
  // The middle line of the view can fall next to a row edge, so one row either way is accepted.
  QVERIFY2(std::abs(middle - 900) <= 1, qPrintable(QString::number(middle)));
  QTest::keyClick(Field(bar), Qt::Key_Escape);
}

void TestFindBar::RowFoundNearTheBottomIsClearOfTheBox_data() {
  QTest::addColumn<int>("rows");    // 0: as many as the grid shows at once
  QTest::addColumn<int>("target");  // counted from the last row: 0 is the last
  QTest::addColumn<bool>("cars");
  QTest::newRow("the last of many cars") << 1000 << 0 << true;
  QTest::newRow("the one before the last of many cars") << 1000 << 1 << true;
  QTest::newRow("the last of many requests") << 1000 << 0 << false;
  // The row count depends on the view's height, so 0 leaves it for the test to work out. With so
  // few rows the grid has little or nothing to scroll, yet the last one must still get clear of
  // the box.
  QTest::newRow("the last of the cars that fill the grid") << 0 << 0 << true;
  QTest::newRow("the last of the requests that fill the grid") << 0 << 0 << false;
}

void TestFindBar::RowFoundNearTheBottomIsClearOfTheBox() {
  QFETCH(int, rows);
  QFETCH(int, target);
  QFETCH(bool, cars);
  StringGrid* grid = cars ? w->window->StringGrid1 : w->window->StringGrid2;
  // Measured before the box opens, since the view is lower while it is open. The division drops a
  // part row, so only whole rows are counted.
  if (rows == 0) rows = grid->viewport()->height() / StringGrid::kRowHeight;
  // With 1000 rows and target 1 this is grid row 999, which is index 998 in the list.
  const int row = rows - target;
  if (cars) {
    std::vector<CarRow> list(static_cast<std::size_t>(rows),
                             CarRow{QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 1});
    list[static_cast<std::size_t>(row - 1)].brand = QStringLiteral("Цель");
    w->ShowCars(list);
  } else {
    std::vector<RequestRow> list(
        static_cast<std::size_t>(rows),
        RequestRow{QStringLiteral("1"), QStringLiteral("Opel"), QStringLiteral("x"), 1});
    list[static_cast<std::size_t>(row - 1)].brand = QStringLiteral("Цель");
    w->ShowRequests(list);
  }
  FindBar* bar = OpenOn(grid);
  QVERIFY(bar != nullptr);
  // Typed, and found again with F3 from the top.
  for (const bool again : {false, true}) {
    if (again) {
      // From the top, F3 has to travel down to the target again, using the text left in the field
      // by the first round.
      GridWindow::ClickRow(grid, 1);
      bar = OpenOn(grid);
      QVERIFY(bar != nullptr);
      QTest::keyClick(Field(bar), Qt::Key_F3);
    } else {
      Type(Field(bar), QStringLiteral("цель"));
    }
    QCOMPARE(grid->CurrentRow(), row);
    // The first and last cells joined give the rectangle of the whole row.
    const QRect found =
        grid->CellRect(row, 0).united(grid->CellRect(row, StringGrid::kColumns - 1));
    QVERIFY(grid->viewport()->rect().contains(found));
    // Cell rectangles are in the view's coordinates and the box's geometry in its parent's, so the
    // row is moved over before the two are compared.
    const QRect onParent(grid->viewport()->mapTo(grid->parentWidget(), found.topLeft()),
                         found.size());
    QVERIFY2(!onParent.intersects(bar->geometry()),
             qPrintable(QStringLiteral("row at %1,%2 %3x%4, box at %5,%6 %7x%8")
                            .arg(onParent.x())
                            .arg(onParent.y())
                            .arg(onParent.width())
                            .arg(onParent.height())
                            .arg(bar->x())
                            .arg(bar->y())
                            .arg(bar->width())
                            .arg(bar->height())));
  }
  // Closed, the grid shows its rows down to its bottom edge again.
  const int shown = grid->viewport()->height();
  // The height was taken with the box still open; after Escape the view must be higher than that.
  QTest::keyClick(Field(bar), Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  QVERIFY(grid->viewport()->height() > shown);
}

void TestFindBar::NamesForScreenReaders() {
  FindBar* bar = OpenOn(w->window->StringGrid1);
  QVERIFY(bar != nullptr);
  QCOMPARE(bar->accessibleName(), QStringLiteral("Поиск в таблице машин"));
  QCOMPARE(Field(bar)->accessibleName(), QStringLiteral("Найти"));
  // Each box names its own table, so a listener can tell which grid is being searched.
  QCOMPARE(BarOf(w->window->StringGrid2)->accessibleName(),
           QStringLiteral("Поиск в таблице запросов"));
  const auto* find = w->window->findChild<QAction*>(QStringLiteral("FindAction"));
  QVERIFY(find != nullptr);
  // The standard Find key is compared and not a fixed Ctrl+F, because Qt chooses it by platform.
  QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
}

// Builds a main with a QApplication, which widgets need. The class stands in a .cpp file, so its
// moc output has to be included below.
QTEST_MAIN(TestFindBar)
#include "test_findbar.moc"
