#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "GridCommands.h"
#include "GridWindow.h"
#include "StringGrid.h"

namespace {

// Rows that `append` makes for `count` records; the records are no more than
// a shared count.
RowSource RowsMadeBy(int count, RowSource::Append append) {
  return RowSource{std::make_shared<int>(count), count, append};
}

// Each row shown as its number and "new".
RowSource NumberedRows(int count) {
  return RowsMadeBy(count, [](const void*, std::int32_t i, std::string& out) {
    out += std::to_string(i + 1) + "\rnew";
  });
}

// Rows made from the texts of a shared list, counting how often one is made.
struct TextRecords {
  std::vector<std::string> texts;
  mutable int made = 0;
};

RowSource RowsOf(std::shared_ptr<const TextRecords> records, int count) {
  return RowSource{std::move(records), count,
                   [](const void* from, std::int32_t i, std::string& out) {
                     const auto& records = *static_cast<const TextRecords*>(from);
                     ++records.made;
                     out += records.texts.at(static_cast<std::size_t>(i));
                   }};
}

// Shows `texts` as the grid's first data rows, in a grid of `rows` rows.
void ShowTexts(StringGrid& grid, int rows, std::vector<std::string> texts) {
  auto records = std::make_shared<TextRecords>();
  records->texts = std::move(texts);
  const auto count = static_cast<int>(records->texts.size());
  grid.ShowRows(rows, RowsOf(std::move(records), count));
}

// One thing the user (or a view) does to the grid.
struct Step {
  enum Kind {
    Click,           // left click on data row `row` (column `col`)
    ShiftClick,      // the same with Shift held
    RightClick,      //
    Drag,            // press on `row`, move to `to`, release
    Key,             // `key` with `mods`
    Wheel,           // the wheel turned by `delta` (positive: away from the user)
    ClickHeading,    // left click on the heading row
    ClickBelowRows,  // left click under the last data row
    DragBelowRows,   // press on `row`, then `to` moves of the pointer below the rows
    ScrollBarTo,     // the scroll bar moved to `row`
    Resize,          // the grid made `row` pixels high
    SetRows,         // SetRowCount(`row`)
    ShowRows,        // ShowRows(`row`, NumberedRows(`row` - 1))
    Disable,         //
    FocusAway,       // the focus goes to another control ...
    FocusBack,       // ... and comes back (by Tab)
  };
  Kind kind;
  int row = 0;
  int to = 0;
  int col = 0;
  int key = 0;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  int delta = 0;
};

Step ClickOn(int row, int col = 1) {
  return {Step::Click, row, 0, col};
}
Step ShiftClickOn(int row) {
  return {Step::ShiftClick, row, 0, 1};
}
Step Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return {Step::Key, 0, 0, 0, key, mods};
}
Step Turn(int delta) {
  return {Step::Wheel, 0, 0, 0, 0, Qt::NoModifier, delta};
}
Step Rows(int rows) {
  return {Step::SetRows, rows};
}
Step Just(Step::Kind kind, int row = 0, int to = 0) {
  return {kind, row, to, 1};
}

using Steps = QList<Step>;
using Reports = QList<QPoint>;  // (column, row) of each SelectCell, in order

// Stands for the row one page below the first row; a page is what the view
// shows, which depends on the style's frame.
constexpr int kOnePageDown = -100;

// A grid of the window's size with an edit box beside it to take the focus.
class Fixture {
 public:
  explicit Fixture(bool rowSelect, int rows) {
    // Placed by hand, as the window places its controls.
    grid = new StringGrid(&window);
    grid->setGeometry(8, 8, 449, 161);
    other = new QLineEdit(&window);
    other->setGeometry(464, 8, 100, 24);
    window.resize(600, 180);
    grid->SetRowSelect(rowSelect);
    for (int col = 0; col < StringGrid::kColumns; ++col) {
      grid->SetHeading(col, QStringLiteral("H%1").arg(col));
    }
    std::vector<std::string> texts;
    for (int row = 1; row < rows; ++row) texts.push_back(std::to_string(row) + "\ra\rb\rc\rd");
    ShowTexts(*grid, rows, std::move(texts));
    QObject::connect(grid, &StringGrid::SelectCell, [this](int col, int row, bool& canSelect) {
      reports << QPoint(col, row);
      if (onSelect) onSelect(col, row, canSelect);
    });
    window.show();
    grid->setFocus();
  }

  QWidget* viewport() const { return grid->viewport(); }
  QPoint CellCentre(int row, int col) const { return grid->CellRect(row, col).center(); }
  int Page() const { return grid->viewport()->height() / StringGrid::kRowHeight; }

  void Move(QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, viewport()->mapToGlobal(pos), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
  }

  void Run(const Step& step) {
    switch (step.kind) {
      case Step::Click:
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, CellCentre(step.row, step.col));
        break;
      case Step::ShiftClick:
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          CellCentre(step.row, step.col));
        break;
      case Step::RightClick:
        QTest::mouseClick(viewport(), Qt::RightButton, {}, CellCentre(step.row, step.col));
        break;
      case Step::Drag:
        QTest::mousePress(viewport(), Qt::LeftButton, {}, CellCentre(step.row, 1));
        for (int row = step.row; row != step.to; row += step.to > step.row ? 1 : -1) {
          Move(CellCentre(row, 1));
        }
        Move(CellCentre(step.to, 1));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, CellCentre(step.to, 1));
        break;
      case Step::Key:
        QTest::keyClick(grid, Qt::Key(step.key), step.mods);
        break;
      case Step::Wheel: {
        const QPoint pos = CellCentre(1, 1);
        QWheelEvent wheel(pos, viewport()->mapToGlobal(pos), QPoint(), QPoint(0, step.delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &wheel);
        break;
      }
      case Step::ClickHeading: {
        QTest::mouseClick(grid->HeadingRow(), Qt::LeftButton, {}, grid->HeadingRect(1).center());
        break;
      }
      case Step::ClickBelowRows:
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(50, viewport()->height() - 2));
        break;
      case Step::DragBelowRows: {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, CellCentre(step.row, 1));
        const QPoint below(50, viewport()->height() + 5);
        for (int move = 0; move < step.to; ++move) Move(below);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, below);
        break;
      }
      case Step::ScrollBarTo:
        grid->verticalScrollBar()->setValue(step.row);
        break;
      case Step::Resize:
        grid->resize(grid->width(), step.row);
        break;
      case Step::SetRows:
        grid->SetRowCount(step.row);
        break;
      case Step::ShowRows:
        grid->ShowRows(step.row, NumberedRows(step.row - 1));
        break;
      case Step::Disable:
        grid->setEnabled(false);
        break;
      case Step::FocusAway:
        other->setFocus();
        break;
      case Step::FocusBack:
        grid->setFocus(Qt::TabFocusReason);
        break;
    }
  }

  // First and last grid row of the highlighted block; (0, 0) when nothing is.
  // The view shows the part of it that lies in its rows (see ViewShowsBlock).
  QPair<int, int> Block() const {
    const StringGrid::Block block = grid->Highlighted();
    if (block.bottom < block.top) return {0, 0};
    return {block.top, block.bottom};
  }

  // Whether the grid paints exactly the cells of the block highlighted among
  // the rows in view: a highlighted cell is not the background's colour.
  bool ViewShowsBlock() const {
    const StringGrid::Block block = grid->Highlighted();
    const QImage image = viewport()->grab().toImage();
    const QColor base = viewport()->palette().color(QPalette::Base);
    for (int row = std::max(1, grid->RowAtY(0)); row >= 1 && row < grid->RowCount(); ++row) {
      const QRect cell = grid->CellRect(row, 0);
      if (cell.top() >= viewport()->height()) break;
      for (int col = 0; col < StringGrid::kColumns; ++col) {
        // A corner of the cell, clear of its text and of the focus frame.
        const QPoint corner = grid->CellRect(row, col).topRight() + QPoint(-3, 3);
        if (!image.rect().contains(corner)) continue;
        if ((QColor(image.pixel(corner)) != base) != block.Contains(row, col)) return false;
      }
    }
    return true;
  }

  // Whether each row in view is the row of its place, holds its own text (its
  // number first), and the scroll bar stands at the top row (at its end the
  // last row lies on the bottom edge instead).
  bool RowsInViewAreRight() const {
    const QScrollBar* bar = grid->verticalScrollBar();
    const int top = grid->RowAtY(0);
    if (top < 1) return false;
    if (bar->value() < bar->maximum() && top != bar->value() + 1) return false;
    int bottom = grid->RowAtY(viewport()->height() - 1);
    if (bottom < 1) bottom = grid->RowCount() - 1;
    // The rows fill the view, as far as there are rows.
    if (bottom - top + 1 < std::min(Page(), grid->RowCount() - 1)) return false;
    for (int row = top; row <= bottom; ++row) {
      const QRect cell = grid->CellRect(row, 0) & viewport()->rect();
      if (cell.isEmpty() || grid->RowAtY(cell.center().y()) != row ||
          grid->Cell(0, row) != QString::number(row)) {
        return false;
      }
    }
    return true;
  }

  QWidget window;
  StringGrid* grid;
  QLineEdit* other;
  Reports reports;
  std::function<void(int, int, bool&)> onSelect;
};

QStringList Cells(const StringGrid& grid, int row) {
  QStringList cells;
  for (int col = 0; col < StringGrid::kColumns; ++col) cells << grid.Cell(col, row);
  return cells;
}

}  // namespace

Q_DECLARE_METATYPE(Step)

class TestStringGrid : public QObject {
  Q_OBJECT

 private slots:
  void RowTextSplitsIntoCells_data();
  void RowTextSplitsIntoCells();
  void RowCountCountsTheHeading_data();
  void RowCountCountsTheHeading();
  void RowsOutsideTheGridAreIgnored();
  void AnyRowCountAnIntHolds();
  void Looks();
  void ALongTextShowsItsStartCut();
  void ShownRowsReadFromTheSource();
  void ShownRowsKeepEveryRow();
  void FailingRowSourceShowsThatRowEmpty_data();
  void FailingRowSourceShowsThatRowEmpty();
  void RowsMadeFromRecords();
  void ShownRecordsLiveAsLongAsTheyAreShown();
  void PaintingMakesOnlyTheVisibleRows();
  void SelectCellReports_data();
  void SelectCellReports();
  void DoubleClickIsTwoClicks_data();
  void DoubleClickIsTwoClicks();
  void RefusedMoveKeepsTheCurrentRow();
  void HandlerShrinkingTheGridDuringAMove();
  void CellModeAndTab_data();
  void CellModeAndTab();
  void DisabledGridHighlightsNothing_data();
  void DisabledGridHighlightsNothing();
  void ClippedTextShowsAsTooltip_data();
  void ClippedTextShowsAsTooltip();
  void TooltipOnTheLastOfAMillionRows();
  void RowsInViewFollowTheMoves_data();
  void RowsInViewFollowTheMoves();
  void RowShownInTheMiddleAsTheViewCentresIt_data();
  void RowShownInTheMiddleAsTheViewCentresIt();
  void ContextMenuKeyOpensAtTheCurrentCellInView();
  void FocusedGridMarksItsCurrentCellInEveryStyle_data();
  void FocusedGridMarksItsCurrentCellInEveryStyle();
};

void TestStringGrid::RowTextSplitsIntoCells_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QStringList>("cells");
  const QString e;  // a column without a line
  const QString b = QStringLiteral(" ");
  QTest::newRow("five fields on CR") << QByteArray("1\rLada\r2010\rgood\r5000")
                                     << QStringList{"1", "Lada", "2010", "good", "5000"};
  QTest::newRow("LF breaks too") << QByteArray("1\nLada\n2010")
                                 << QStringList{"1", "Lada", "2010", e, e};
  QTest::newRow("CR LF is one break")
      << QByteArray("1\r\nLada\r\n2010") << QStringList{"1", "Lada", "2010", e, e};
  QTest::newRow("LF CR is two breaks")
      << QByteArray("1\n\rLada") << QStringList{"1", b, "Lada", e, e};
  QTest::newRow("blank car: empty lines show a space")
      << QByteArray("1\r\r0\r\r0") << QStringList{"1", b, "0", b, "0"};
  QTest::newRow("break at the end makes no line")
      << QByteArray("1\rLada\r") << QStringList{"1", "Lada", e, e, e};
  QTest::newRow("CR LF at the end makes no line")
      << QByteArray("1\r\n") << QStringList{"1", e, e, e, e};
  QTest::newRow("a lone break is one empty line") << QByteArray("\r") << QStringList{b, e, e, e, e};
  QTest::newRow("empty text empties the row") << QByteArray() << QStringList{e, e, e, e, e};
  QTest::newRow("NUL ends the text")
      << QByteArray("1\rLa\0da\r2010", 12) << QStringList{"1", "La", e, e, e};
  QTest::newRow("NUL first") << QByteArray(
                                    "\0"
                                    "1\r2",
                                    4)
                             << QStringList{e, e, e, e, e};
  QTest::newRow("lines beyond the fifth dropped")
      << QByteArray("1\r2\r3\r4\r5\r6\r7") << QStringList{"1", "2", "3", "4", "5"};
  QTest::newRow("LF inside a field pushes the price off")
      << QByteArray("1\rLa\nda\r2010\rgood\r5000") << QStringList{"1", "La", "da", "2010", "good"};
  QTest::newRow("cp1251 decoded") << QByteArray("\xB9\r\xC2\xC0\xC7\r\xE0\xFF")
                                  << QStringList{"№", "ВАЗ", "ая", e, e};
  QTest::newRow("spaces kept") << QByteArray("  1 \r a") << QStringList{"  1 ", " a", e, e, e};
  // Long texts are cut to their first five lines when stored; they split as
  // short ones do.
  const QByteArray x245(245, 'x');
  const QByteArray x300(300, 'x');
  QTest::newRow("empty fifth line, short text")
      << QByteArray("a\rb\rc\rd\r\r") + x245 << QStringList{"a", "b", "c", "d", b};
  QTest::newRow("empty fifth line, long text")
      << QByteArray("a\rb\rc\rd\r\r") + x300 << QStringList{"a", "b", "c", "d", b};
  QTest::newRow("empty fifth line ended by CR LF, long text")
      << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\n") + x300 << QStringList{"a", "b", "c", "d", b};
  QTest::newRow("long condition ending in a break")
      << QByteArray("1\rLada\r2010\r") + x300 + "\r\r5000"
      << QStringList{"1", "Lada", "2010", QString(x300), b};
  QTest::newRow("long fifth line") << QByteArray("1\r2\r3\r4\r") + x300 + "\r6"
                                   << QStringList{"1", "2", "3", "4", QString(x300)};
  // Breaks at every place of an eight-byte word; control bytes that are no
  // break stay in their line.
  const QByteArray controls("\t\x0b\x0c\x0e\x1fxxxxxxxxxxxxxxxxxxx");
  QTest::newRow("breaks anywhere in a long text")
      << QByteArray("1234567\r12345678\n") + controls + "\r\n" + x300 + "\ryyyyyyyyy" +
             QByteArray("\0zz\r6", 5)
      << QStringList{"1234567", "12345678", QString::fromLatin1(controls), QString(x300),
                     "yyyyyyyyy"};
}

void TestStringGrid::RowTextSplitsIntoCells() {
  QFETCH(QByteArray, text);
  QFETCH(QStringList, cells);
  StringGrid grid;
  // Every cell of the row is replaced, also those the new text leaves empty.
  ShowTexts(grid, 3, {"old\rold\rold\rold\rold"});
  QCOMPARE(grid.Cell(4, 1), QStringLiteral("old"));
  auto records = std::make_shared<TextRecords>();
  records->texts = {text.toStdString(), "x"};
  grid.ShowRows(3, RowsOf(records, 2));
  QCOMPARE(Cells(grid, 1), cells);
  QCOMPARE(Cells(grid, 2), (QStringList{"x", "", "", "", ""}));
}

void TestStringGrid::RowCountCountsTheHeading_data() {
  QTest::addColumn<int>("asked");
  QTest::addColumn<int>("rows");
  QTest::newRow("several") << 6 << 6;
  QTest::newRow("heading alone") << 1 << 1;
  QTest::newRow("zero means the heading alone") << 0 << 1;
  QTest::newRow("negative means the heading alone") << -5 << 1;
  QTest::newRow("the start value again") << 2 << 2;
}

void TestStringGrid::RowCountCountsTheHeading() {
  QFETCH(int, asked);
  QFETCH(int, rows);
  StringGrid grid;
  QCOMPARE(grid.RowCount(), 2);  // the heading row and one empty row
  grid.SetHeading(0, QStringLiteral("№"));
  grid.SetHeading(4, QStringLiteral("Цена"));
  grid.SetRowCount(asked);
  QCOMPARE(grid.RowCount(), rows);
  QCOMPARE(grid.Heading(0), QStringLiteral("№"));
  QCOMPARE(grid.Cell(0, 0), QStringLiteral("№"));
  QCOMPARE(grid.Cell(4, 0), QStringLiteral("Цена"));
  QCOMPARE(grid.CurrentRow(), rows > 1 ? 1 : 0);
}

void TestStringGrid::RowsOutsideTheGridAreIgnored() {
  StringGrid grid;
  grid.SetRowCount(3);
  for (int row = 1; row < 3; ++row) QCOMPARE(Cells(grid, row), (QStringList{"", "", "", "", ""}));
  QCOMPARE(grid.Cell(0, 0), QString());
  for (auto [col, row] : {std::pair{-1, 1}, {5, 1}, {0, 3}, {0, -1}}) {
    QCOMPARE(grid.Cell(col, row), QString());
  }
  grid.SetHeading(5, QStringLiteral("x"));
  grid.SetHeading(-1, QStringLiteral("x"));
  QCOMPARE(grid.Heading(5), QString());

  // Rows that go are forgotten: growing again brings empty rows.
  ShowTexts(grid, 3, {"x", "gone"});
  grid.SetRowCount(2);
  grid.SetRowCount(3);
  QCOMPARE(grid.Cell(0, 2), QString());
}

// Every row count an int holds: far rows are placed, found under the
// pointer, reached by the keys and drawn as the first ones are.
void TestStringGrid::AnyRowCountAnIntHolds() {
  constexpr int kRows = std::numeric_limits<int>::max();
  Fixture f(/*rowSelect=*/false, 4);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  f.grid->ShowRows(kRows, NumberedRows(kRows - 1));
  QCOMPARE(f.grid->RowCount(), kRows);
  QCOMPARE(f.grid->Cell(0, kRows - 1), QString::number(kRows - 1));
  // Past where rows measured in pixels from the first overflow an int.
  const int far = kRows / StringGrid::kRowHeight + 10;
  f.grid->ClickCell(far, 2);
  QCOMPARE(f.grid->CurrentRow(), far);
  QVERIFY(f.viewport()->rect().contains(f.grid->CellRect(far, 2)));
  QCOMPARE(f.grid->RowAtY(f.CellCentre(far, 2).y()), far);
  QVERIFY(f.RowsInViewAreRight());
  f.Run(Press(Qt::Key_End, Qt::ControlModifier));
  QCOMPARE(f.grid->CurrentRow(), kRows - 1);
  QCOMPARE(f.grid->RowAtY(f.viewport()->height() - 1), kRows - 1);
  QVERIFY(f.RowsInViewAreRight());
  QVERIFY(f.ViewShowsBlock());
  f.Run(Press(Qt::Key_PageDown));
  f.Run(Turn(-120 * 3));
  QCOMPARE(f.grid->CurrentRow(), kRows - 1);
  // The first row is far above, off the view, yet placed.
  QVERIFY(f.grid->CellRect(1, 0).bottom() < 0);
  f.Run(Press(Qt::Key_Home, Qt::ControlModifier));
  QCOMPARE(f.grid->CurrentRow(), 1);
  QVERIFY(f.RowsInViewAreRight());
}

void TestStringGrid::Looks() {
  StringGrid grid;
  grid.resize(449, 161);
  grid.SetRowCount(30);
  const int widths[] = {23, 100, 100, 100, 100};
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    QCOMPARE(grid.HeadingRect(col).width(), widths[col]);
  }
  for (int row : {1, 14, 28}) {
    // The grid line takes the last row of pixels.
    QCOMPARE(grid.CellRect(row, 1).height() + 1, StringGrid::kRowHeight);
    QCOMPARE(grid.CellRect(row + 1, 1).top() - grid.CellRect(row, 1).top(), 20);
  }
  QCOMPARE(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
  // The heading row lies right above the rows, as wide as they are.
  QCOMPARE(grid.HeadingRow()->height(), 20);
  QCOMPARE(grid.HeadingRow()->geometry().bottom() + 1, grid.viewport()->geometry().top());
  QCOMPARE(grid.HeadingRow()->width(), grid.viewport()->width());
  // Five columns and a vertical scroll bar fit the grid's width.
  QVERIFY(grid.verticalScrollBar()->isVisible());
  QVERIFY(grid.viewport()->width() >= 423);
}

// A text longer than its cell shows its start and an ellipsis, whatever its
// length: a megabyte of text draws as the same pixels as its first hundred
// characters.
void TestStringGrid::ALongTextShowsItsStartCut() {
  const auto cellImage = [](const std::string& brand) {
    StringGrid grid;
    grid.resize(449, 161);
    ShowTexts(grid, 2, {"1\r" + brand});
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) return QImage();
    return grid.viewport()->grab(grid.CellRect(1, 1)).toImage();
  };
  const QImage megabyte = cellImage(std::string(1 << 20, 'x'));
  const QImage hundred = cellImage(std::string(100, 'x'));
  const QImage few = cellImage("xxx");
  QVERIFY(!megabyte.isNull());
  QCOMPARE(megabyte, hundred);
  QVERIFY(megabyte != few);
  // The ellipsis: the cut text does not run to the cell's edge in x's.
  StringGrid grid;
  QFontMetrics metrics(grid.font());
  const int room = grid.HeadingRect(1).width() - 7;
  QVERIFY(metrics.elidedText(QString(100, 'x'), Qt::ElideRight, room).endsWith(QChar(0x2026)));
}

void TestStringGrid::ShownRowsReadFromTheSource() {
  constexpr int kRows = 1'000'001;
  StringGrid grid;
  ShowTexts(grid, 2, {"shown before"});
  grid.ShowRows(kRows, RowsMadeBy(kRows - 1, [](const void*, std::int32_t i, std::string& out) {
                  out += std::to_string(i + 1);
                  out += "\rLada\r2010\rgood\r5000";
                }));
  QCOMPARE(grid.RowCount(), kRows);
  QCOMPARE(Cells(grid, kRows - 1),
           (QStringList{QString::number(kRows - 1), "Lada", "2010", "good", "5000"}));
  QCOMPARE(Cells(grid, 1), (QStringList{"1", "Lada", "2010", "good", "5000"}));

  // Showing another list of the same length keeps the row count.
  grid.ShowRows(kRows, RowsMadeBy(kRows - 1,
                                  [](const void*, std::int32_t, std::string& out) { out += "x"; }));
  QCOMPARE(grid.RowCount(), kRows);
  QCOMPARE(grid.Cell(0, 1), QStringLiteral("x"));
}

// Row texts of every kind a row splits apart: plain, empty, cut at a NUL,
// long with lines beyond the last column. `round` changes their lengths.
std::string SampleRowText(std::int32_t i, int round) {
  std::string text = std::to_string(i) + "\r" + std::string(static_cast<std::size_t>(round), 'r');
  switch (i % 7) {
    case 0:
      return {};
    case 1:
      return text + std::string(1, '\0') + "hidden";
    case 2:
      return text + "\r" + std::string(300, 'w') + "\r3\r4\r5\rsixth";
    default:
      return text + "\rLada\r2010\rgood";
  }
}

// The first row (1-based) whose cells differ from what `expected` gives for
// it; 0 when every row matches.
template <typename Expected>
int FirstWrongRow(const StringGrid& grid, int rows, Expected expected) {
  for (int row = 1; row <= rows; ++row) {
    const std::string text = expected(row);
    const RowLines lines = SplitRowText(text);
    for (int col = 0; col < StringGrid::kColumns; ++col) {
      if (grid.Cell(col, row) != FromCp1251(CellOf(lines, col))) return row;
    }
  }
  return 0;
}

// Every row shows what its source makes for it, through sources that make
// longer and shorter texts, and rows that go.
void TestStringGrid::ShownRowsKeepEveryRow() {
  const int rows = 100;
  StringGrid grid;
  grid.resize(449, 161);
  grid.show();
  for (int round : {5, 40, 1}) {
    grid.ShowRows(rows + 1, RowSource{std::make_shared<int>(round), rows,
                                      [](const void* records, std::int32_t i, std::string& out) {
                                        out += SampleRowText(i, *static_cast<const int*>(records));
                                      }});
    grid.grab();
    QCOMPARE(FirstWrongRow(grid, rows, [round](int row) { return SampleRowText(row - 1, round); }),
             0);
  }
  grid.SetRowCount(rows / 3);
  grid.SetRowCount(rows + 1);
  QCOMPARE(Cells(grid, rows), (QStringList{"", "", "", "", ""}));
}

void TestStringGrid::FailingRowSourceShowsThatRowEmpty_data() {
  QTest::addColumn<int>("failAt");  // the data row the source cannot make
  QTest::newRow("first row") << 0;
  QTest::newRow("in the middle") << 64;
  QTest::newRow("last row") << 199;
}

// A row its source cannot make (memory ran out) shows empty, in the cells and
// on the screen, nothing of what the source made before failing, and costs
// no other row its text; once the source can make it, the row shows its text.
void TestStringGrid::FailingRowSourceShowsThatRowEmpty() {
  QFETCH(int, failAt);
  constexpr int kRows = 200;
  struct Failing {
    int failAt;
    mutable bool fail = true;
  };
  auto failing = std::make_shared<Failing>(Failing{failAt});
  StringGrid grid;
  grid.resize(449, 161);
  grid.show();
  grid.ShowRows(kRows + 1, NumberedRows(kRows));
  grid.ShowRows(kRows + 1,
                RowSource{failing, kRows, [](const void* from, std::int32_t i, std::string& out) {
                            const auto& f = *static_cast<const Failing*>(from);
                            out += "new";
                            if (i == f.failAt && f.fail) throw std::bad_alloc();
                            out += std::to_string(i + 1);
                          }});
  const auto made = [](int row) { return "new" + std::to_string(row); };
  const auto expected = [&](int row) { return row - 1 == failAt ? std::string() : made(row); };
  QCOMPARE(grid.RowCount(), kRows + 1);
  QCOMPARE(FirstWrongRow(grid, kRows, expected), 0);
  grid.ScrollToCell(failAt + 1, 0);
  grid.grab();
  failing->fail = false;
  QCOMPARE(FirstWrongRow(grid, kRows, made), 0);
}

void TestStringGrid::RowsMadeFromRecords() {
  StringGrid grid;
  auto records = std::make_shared<TextRecords>();
  records->texts = {"1\ra", "2\rb\r\rc", "3\rc"};
  grid.resize(449, 161);
  grid.ShowRows(5, RowsOf(records, 3));
  QCOMPARE(grid.RowCount(), 5);
  QCOMPARE(records->made, 0);  // nothing drawn or asked for yet
  grid.grab();
  QCOMPARE(records->made, 3);  // each row in view is made once for all its cells
  QCOMPARE(Cells(grid, 2), (QStringList{"2", "b", " ", "c", ""}));
  QCOMPARE(Cells(grid, 4), (QStringList{"", "", "", "", ""}));  // beyond the records

  // Rows the count loses are forgotten: when they come back they are empty.
  grid.SetRowCount(2);
  grid.SetRowCount(5);
  QCOMPARE(Cells(grid, 1), (QStringList{"1", "a", "", "", ""}));
  for (int row = 2; row <= 4; ++row) QCOMPARE(Cells(grid, row), (QStringList{"", "", "", "", ""}));
}

void TestStringGrid::ShownRecordsLiveAsLongAsTheyAreShown() {
  StringGrid grid;
  auto records = std::make_shared<TextRecords>();
  records->texts = {"a", "b"};
  const std::weak_ptr<TextRecords> shown = records;
  grid.ShowRows(3, RowsOf(std::move(records), 2));
  QVERIFY(!shown.expired());
  QCOMPARE(grid.Cell(0, 2), QStringLiteral("b"));

  auto next = std::make_shared<TextRecords>();
  next->texts = {"c"};
  const std::weak_ptr<TextRecords> nextShown = next;
  grid.ShowRows(2, RowsOf(std::move(next), 1));
  QVERIFY(shown.expired());
  QCOMPARE(grid.Cell(0, 1), QStringLiteral("c"));
  QVERIFY(!nextShown.expired());
}

// A row that cannot be made (memory ran out) shows nothing and is made again
// when asked next; painting makes the rows in view, never all of them.
void TestStringGrid::PaintingMakesOnlyTheVisibleRows() {
  struct Counted {
    mutable int made = 0;
    mutable bool fail = false;
  };
  constexpr int kRows = 1'000'000;
  auto counted = std::make_shared<Counted>();
  StringGrid grid;
  grid.resize(300, 200);
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
  grid.ShowRows(kRows + 1,
                RowSource{counted, kRows, [](const void* from, std::int32_t i, std::string& out) {
                            const auto& c = *static_cast<const Counted*>(from);
                            if (c.fail) throw std::bad_alloc();
                            ++c.made;
                            out += std::to_string(i + 1) + "\rrow";
                          }});
  grid.grab();
  QVERIFY2(counted->made > 0 && counted->made <= 64, QByteArray::number(counted->made).constData());
  counted->made = 0;
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  grid.grab();
  QCOMPARE(grid.CurrentRow(), kRows);
  QVERIFY2(counted->made > 0 && counted->made <= 64, QByteArray::number(counted->made).constData());
  QCOMPARE(grid.Cell(1, kRows), QStringLiteral("row"));

  counted->fail = true;
  QCOMPARE(grid.Cell(0, kRows - 100), QString());
  counted->fail = false;
  QCOMPARE(grid.Cell(0, kRows - 100), QString::number(kRows - 100));
}

void TestStringGrid::SelectCellReports_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<QList<int>>("reported");  // rows, in order
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("blockFirst");
  QTest::addColumn<int>("blockLast");

  const int kLast = 30;
  const int rows = kLast + 1;
  using S = Step;
  QTest::newRow("nothing done: first row current, unreported")
      << rows << Steps{} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("click a data row") << rows << Steps{ClickOn(3)} << QList<int>{3} << 3 << 3 << 3;
  QTest::newRow("click the current row")
      << rows << Steps{ClickOn(1)} << QList<int>{1} << 1 << 1 << 1;
  QTest::newRow("click the same row twice")
      << rows << Steps{ClickOn(3), ClickOn(3)} << QList<int>{3, 3} << 3 << 3 << 3;
  QTest::newRow("click in another column")
      << rows << Steps{ClickOn(4, 4)} << QList<int>{4} << 4 << 4 << 4;
  QTest::newRow("shift+click below extends, current stays")
      << rows << Steps{ClickOn(2), ShiftClickOn(5)} << QList<int>{2} << 2 << 2 << 5;
  QTest::newRow("shift+click above extends, current stays")
      << rows << Steps{ClickOn(5), ShiftClickOn(2)} << QList<int>{5} << 5 << 2 << 5;
  QTest::newRow("drag down extends, current stays")
      << rows << Steps{Just(S::Drag, 2, 5)} << QList<int>{2} << 2 << 2 << 5;
  QTest::newRow("drag up extends, current stays")
      << rows << Steps{Just(S::Drag, 5, 3)} << QList<int>{5} << 5 << 3 << 5;
  QTest::newRow("click after a block collapses it")
      << rows << Steps{ClickOn(2), ShiftClickOn(5), ClickOn(4)} << QList<int>{2, 4} << 4 << 4 << 4;
  QTest::newRow("right click") << rows << Steps{Just(S::RightClick, 3)} << QList<int>{} << 1 << 1
                               << 1;
  QTest::newRow("click the heading")
      << rows << Steps{Just(S::ClickHeading)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("click below the last row")
      << 3 << Steps{Just(S::ClickBelowRows)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("down") << rows << Steps{Press(Qt::Key_Down)} << QList<int>{2} << 2 << 2 << 2;
  QTest::newRow("up at the first row")
      << rows << Steps{Press(Qt::Key_Up)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("down at the last row")
      << 4 << Steps{ClickOn(3), Press(Qt::Key_Down)} << QList<int>{3} << 3 << 3 << 3;
  QTest::newRow("ctrl+down") << rows << Steps{Press(Qt::Key_Down, Qt::ControlModifier)}
                             << QList<int>{2} << 2 << 2 << 2;
  QTest::newRow("shift+down moves the current row and extends")
      << rows << Steps{Press(Qt::Key_Down, Qt::ShiftModifier)} << QList<int>{2} << 2 << 1 << 2;
  QTest::newRow("page down") << rows << Steps{Press(Qt::Key_PageDown)} << QList<int>{kOnePageDown}
                             << kOnePageDown << kOnePageDown << kOnePageDown;
  QTest::newRow("ctrl+end") << rows << Steps{Press(Qt::Key_End, Qt::ControlModifier)}
                            << QList<int>{kLast} << kLast << kLast << kLast;
  QTest::newRow("end") << rows << Steps{Press(Qt::Key_End)} << QList<int>{kLast} << kLast << kLast
                       << kLast;
  QTest::newRow("end then ctrl+home")
      << rows << Steps{Press(Qt::Key_End), Press(Qt::Key_Home, Qt::ControlModifier)}
      << QList<int>{kLast, 1} << 1 << 1 << 1;
  QTest::newRow("home at the first row")
      << rows << Steps{Press(Qt::Key_Home)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("shift+ctrl+end highlights all")
      << rows << Steps{Press(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier)}
      << QList<int>{kLast} << kLast << 1 << kLast;
  QTest::newRow("page up at the end")
      << rows << Steps{Press(Qt::Key_End), Press(Qt::Key_PageUp)}
      << QList<int>{kLast, -kOnePageDown} << -kOnePageDown << -kOnePageDown << -kOnePageDown;
  QTest::newRow("left and right keep the row")
      << rows << Steps{Press(Qt::Key_Right), Press(Qt::Key_Left)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("letters do not search")
      << rows << Steps{Press(Qt::Key_3), Press(Qt::Key_A)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("select all does nothing")
      << rows << Steps{Press(Qt::Key_A, Qt::ControlModifier)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("wheel towards the user")
      << rows << Steps{Turn(-120)} << QList<int>{2} << 2 << 2 << 2;
  QTest::newRow("wheel half notches add up")
      << rows << Steps{Turn(-60), Turn(-60)} << QList<int>{2} << 2 << 2 << 2;
  QTest::newRow("wheel away at the first row")
      << rows << Steps{Turn(120)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("wheel two notches at once")
      << rows << Steps{Turn(-240)} << QList<int>{3} << 3 << 3 << 3;
  QTest::newRow("focus away and back")
      << rows << Steps{Just(S::FocusAway), Just(S::FocusBack)} << QList<int>{} << 1 << 1 << 1;
  QTest::newRow("disabled grid takes nothing and highlights nothing")
      << rows
      << Steps{Just(S::Disable), ClickOn(3), Press(Qt::Key_Down), Turn(-120), Just(S::Drag, 2, 4)}
      << QList<int>{} << 1 << 0 << 0;
  QTest::newRow("row count grows")
      << rows << Steps{ClickOn(3), Rows(40)} << QList<int>{3} << 3 << 3 << 3;
  QTest::newRow("same row count") << rows << Steps{ClickOn(3), Rows(rows)} << QList<int>{3} << 3
                                  << 3 << 3;
  QTest::newRow("row count drops but keeps the current row")
      << rows << Steps{ClickOn(3), Rows(10)} << QList<int>{3} << 3 << 3 << 3;
  QTest::newRow("row count drops to the current row")
      << rows << Steps{ClickOn(4), Rows(5)} << QList<int>{4} << 4 << 4 << 4;
  QTest::newRow("row count drops below the current row")
      << rows << Steps{ClickOn(5), Rows(4)} << QList<int>{5, 3} << 3 << 3 << 3;
  QTest::newRow("a block cut by the drop collapses")
      << rows << Steps{ClickOn(5), ShiftClickOn(2), Rows(4)} << QList<int>{5, 3} << 3 << 3 << 3;
  QTest::newRow("shown rows drop to the first row")
      << rows << Steps{ClickOn(5), Just(S::ShowRows, 2)} << QList<int>{5, 1} << 1 << 1 << 1;
  QTest::newRow("shown rows drop below the current row")
      << rows << Steps{ClickOn(5), Just(S::ShowRows, 3)} << QList<int>{5, 2} << 2 << 2 << 2;
  QTest::newRow("shown rows keep the current row")
      << rows << Steps{ClickOn(5), Just(S::ShowRows, rows)} << QList<int>{5} << 5 << 5 << 5;
  QTest::newRow("row count drops to the heading row")
      << rows << Steps{ClickOn(3), Rows(1)} << QList<int>{3} << 0 << 0 << 0;
  // Once the grid has fallen to its heading row, rows that come back have no
  // current row until the user picks one.
  QTest::newRow("heading alone, then rows again: nothing current")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6)} << QList<int>{3} << 0 << 0 << 0;
  QTest::newRow("heading alone, rows again, then a click")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6), ClickOn(4)} << QList<int>{3, 4} << 4 << 4 << 4;
  QTest::newRow("heading alone, rows again, shift+click is a click")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6), ShiftClickOn(4)} << QList<int>{3, 4} << 4 << 4
      << 4;
  QTest::newRow("heading alone, rows again, down starts at the first row")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6), Press(Qt::Key_Down)} << QList<int>{3, 1} << 1
      << 1 << 1;
  QTest::newRow("heading alone, rows again, ctrl+end starts at the first row")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6), Press(Qt::Key_End, Qt::ControlModifier)}
      << QList<int>{3, 1} << 1 << 1 << 1;
  QTest::newRow("heading alone, rows again, then a second key moves on")
      << rows << Steps{ClickOn(3), Rows(1), Rows(6), Press(Qt::Key_Down), Press(Qt::Key_Down)}
      << QList<int>{3, 1, 2} << 2 << 2 << 2;
  QTest::newRow("heading alone, rows again, the wheel only scrolls")
      << rows << Steps{ClickOn(3), Rows(1), Rows(rows), Turn(-120)} << QList<int>{3} << 0 << 0 << 0;
  QTest::newRow("heading alone, rows again, focus and fewer rows change nothing")
      << rows
      << Steps{ClickOn(3), Rows(1), Rows(10), Just(S::FocusAway), Just(S::FocusBack), Rows(5)}
      << QList<int>{3} << 0 << 0 << 0;
  QTest::newRow("heading alone, rows shown again, then fewer: nothing current")
      << rows << Steps{ClickOn(3), Rows(1), Just(S::ShowRows, 10), Just(S::ShowRows, 4)}
      << QList<int>{3} << 0 << 0 << 0;
  QTest::newRow("heading alone, rows shown again, nothing current")
      << rows << Steps{ClickOn(3), Just(S::ShowRows, 1), Just(S::ShowRows, 10)} << QList<int>{3}
      << 0 << 0 << 0;
  QTest::newRow("heading alone takes no click or key")
      << 1 << Steps{Just(S::ClickBelowRows), Press(Qt::Key_Down), Turn(-120)} << QList<int>{} << 0
      << 0 << 0;
}

void TestStringGrid::SelectCellReports() {
  QFETCH(int, rows);
  QFETCH(Steps, steps);
  QFETCH(QList<int>, reported);
  QFETCH(int, current);
  QFETCH(int, blockFirst);
  QFETCH(int, blockLast);

  Fixture f(/*rowSelect=*/true, rows);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  const auto resolve = [&f](int row) {
    if (row == kOnePageDown) return 1 + f.Page();
    if (row == -kOnePageDown) return 30 - f.Page();
    return row;
  };
  for (const Step& step : steps) f.Run(step);

  QList<int> rowsSeen;
  for (const QPoint& report : f.reports) {
    QCOMPARE(report.x(), 0);  // whole rows: the column stays the first
    rowsSeen << report.y();
  }
  for (int& row : reported) row = resolve(row);
  QCOMPARE(rowsSeen, reported);
  QCOMPARE(f.grid->CurrentRow(), resolve(current));
  QCOMPARE(f.Block(), qMakePair(resolve(blockFirst), resolve(blockLast)));
  QVERIFY(f.ViewShowsBlock());
  if (resolve(current) > 0 && f.grid->isEnabled()) {
    // The current row is in view.
    QVERIFY(f.viewport()->rect().contains(f.grid->CellRect(resolve(current), 0)));
  }
}

void TestStringGrid::DoubleClickIsTwoClicks_data() {
  using Event = QPair<int, int>;  // event type, timestamp
  QTest::addColumn<QList<Event>>("events");
  const int press = QEvent::MouseButtonPress;
  const int release = QEvent::MouseButtonRelease;
  const int dbl = QEvent::MouseButtonDblClick;
  QTest::newRow("double click after the second press")
      << QList<Event>{{press, 1000}, {release, 1050}, {press, 1200}, {dbl, 1200}, {release, 1250}};
  QTest::newRow("double click in place of the second press")
      << QList<Event>{{press, 1000}, {release, 1050}, {dbl, 1200}, {release, 1250}};
}

void TestStringGrid::DoubleClickIsTwoClicks() {
  using Event = QPair<int, int>;
  QFETCH(QList<Event>, events);
  Fixture f(true, 10);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  const QPoint pos = f.CellCentre(3, 1);
  for (const auto& [type, time] : events) {
    QMouseEvent event(QEvent::Type(type), pos, f.viewport()->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    event.setTimestamp(quint64(time));
    QApplication::sendEvent(f.viewport(), &event);
  }
  QCOMPARE(f.reports, (Reports{{0, 3}, {0, 3}}));
}

void TestStringGrid::RefusedMoveKeepsTheCurrentRow() {
  Fixture f(true, 10);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  f.onSelect = [](int, int row, bool& canSelect) { canSelect = row != 3; };
  f.Run(ClickOn(3));
  QCOMPARE(f.grid->CurrentRow(), 1);
  f.Run(Press(Qt::Key_Down));
  f.Run(Press(Qt::Key_Down));
  QCOMPARE(f.grid->CurrentRow(), 2);
  QCOMPARE(f.reports, (Reports{{0, 3}, {0, 2}, {0, 3}}));
}

void TestStringGrid::HandlerShrinkingTheGridDuringAMove() {
  // A handler that empties the grid while a move is under way must not leave
  // the current row on a row that no longer exists.
  for (const Step& step : {ClickOn(6), Press(Qt::Key_End), Turn(-120)}) {
    Fixture f(true, 10);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.onSelect = [&f](int, int, bool&) { f.grid->SetRowCount(3); };
    f.Run(step);
    QVERIFY(f.grid->CurrentRow() >= 1);
    QVERIFY(f.grid->CurrentRow() < f.grid->RowCount());
    QVERIFY(f.ViewShowsBlock());
  }
}

void TestStringGrid::CellModeAndTab_data() {
  QTest::addColumn<bool>("rowSelect");
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<Reports>("reported");
  QTest::addColumn<QPoint>("current");  // (column, row)
  QTest::addColumn<bool>("gridHasFocus");

  QTest::newRow("tab to the next cell")
      << false << Steps{Press(Qt::Key_Tab)} << Reports{{1, 1}} << QPoint(1, 1) << true;
  QTest::newRow("tab past the last column goes to the next row")
      << false << Steps{ClickOn(1, 4), Press(Qt::Key_Tab)} << Reports{{4, 1}, {0, 2}}
      << QPoint(0, 2) << true;
  QTest::newRow("shift+tab back to the previous row")
      << false << Steps{ClickOn(2, 0), Press(Qt::Key_Backtab)} << Reports{{0, 2}, {4, 1}}
      << QPoint(4, 1) << true;
  QTest::newRow("shift+tab at the first cell leaves the grid")
      << false << Steps{Press(Qt::Key_Backtab)} << Reports{} << QPoint(0, 1) << false;
  QTest::newRow("tab at the last cell leaves the grid")
      << false << Steps{ClickOn(3, 4), Press(Qt::Key_Tab)} << Reports{{4, 3}} << QPoint(4, 3)
      << false;
  QTest::newRow("arrows move between cells")
      << false << Steps{Press(Qt::Key_Right), Press(Qt::Key_Down), Press(Qt::Key_Left)}
      << Reports{{1, 1}, {1, 2}, {0, 2}} << QPoint(0, 2) << true;
  QTest::newRow("home and end go along the row")
      << false << Steps{Press(Qt::Key_End), Press(Qt::Key_Home)} << Reports{{4, 1}, {0, 1}}
      << QPoint(0, 1) << true;
  QTest::newRow("ctrl+end goes to the last cell")
      << false << Steps{Press(Qt::Key_End, Qt::ControlModifier)} << Reports{{4, 3}} << QPoint(4, 3)
      << true;
  QTest::newRow("click selects one cell")
      << false << Steps{ClickOn(2, 3)} << Reports{{3, 2}} << QPoint(3, 2) << true;
  QTest::newRow("whole rows: tab leaves the grid")
      << true << Steps{Press(Qt::Key_Tab)} << Reports{} << QPoint(0, 1) << false;
}

void TestStringGrid::CellModeAndTab() {
  QFETCH(bool, rowSelect);
  QFETCH(Steps, steps);
  QFETCH(Reports, reported);
  QFETCH(QPoint, current);
  QFETCH(bool, gridHasFocus);

  Fixture f(rowSelect, 4);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.grid->setFocus();
  QTRY_VERIFY(f.grid->hasFocus());
  for (const Step& step : steps) f.Run(step);
  QCOMPARE(f.reports, reported);
  QCOMPARE(f.grid->CurrentRow(), current.y());
  QCOMPARE(f.grid->CurrentColumn(), current.x());
  QCOMPARE(f.grid->hasFocus(), gridHasFocus);
  if (!rowSelect) {
    // A single cell is highlighted, not its row.
    QVERIFY(f.grid->Highlighted() ==
            (StringGrid::Block{current.y(), current.y(), current.x(), current.x()}));
    QVERIFY(f.ViewShowsBlock());
  }
}

void TestStringGrid::DisabledGridHighlightsNothing_data() {
  QTest::addColumn<bool>("rowSelect");
  QTest::newRow("whole rows") << true;
  QTest::newRow("cells") << false;
}

// The current cell is drawn highlighted only while the grid can be used.
void TestStringGrid::DisabledGridHighlightsNothing() {
  QFETCH(bool, rowSelect);
  StringGrid grid;
  grid.SetRowSelect(rowSelect);
  grid.resize(449, 161);
  grid.SetRowCount(3);  // empty rows: only the highlight can tell them apart
  grid.setEnabled(false);
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
  // The first column's cell of rows 1 and 2, seen on the screen.
  const auto firstCellsDiffer = [&grid] {
    const QImage image = grid.viewport()->grab().toImage();
    const QPoint one = grid.CellRect(1, 0).center();
    const QPoint two = grid.CellRect(2, 0).center();
    return image.pixel(one) != image.pixel(two);
  };
  QVERIFY2(!firstCellsDiffer(), "a disabled grid shows its current cell");
  QCOMPARE(grid.CurrentRow(), 1);  // still current, only not shown
  grid.setEnabled(true);
  QVERIFY2(firstCellsDiffer(), "an enabled grid shows its current cell");
}

void TestStringGrid::ClippedTextShowsAsTooltip_data() {
  QTest::addColumn<int>("row");  // 0: the heading row
  QTest::addColumn<int>("col");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("tip");
  QTest::newRow("telephone") << 1 << 1 << QStringLiteral("+7 912 345-67-89") << true;
  QTest::newRow("long condition") << 1 << 3 << QStringLiteral("Удовлетворительное") << true;
  QTest::newRow("another long condition") << 1 << 3 << QStringLiteral("Требует ремонта") << true;
  QTest::newRow("row number 1000") << 1 << 0 << QStringLiteral("1000") << true;
  QTest::newRow("markup shown as it is")
      << 1 << 2 << QStringLiteral("<b>Лада</b> &amp; Нива") << true;
  QTest::newRow("short brand fits") << 1 << 1 << QStringLiteral("Лада") << false;
  QTest::newRow("row number 9 fits") << 1 << 0 << QStringLiteral("9") << false;
  QTest::newRow("blank cell") << 1 << 4 << QStringLiteral(" ") << false;
  QTest::newRow("long heading") << 0 << 3 << QStringLiteral("Техническое состояние машины") << true;
  QTest::newRow("short heading fits") << 0 << 4 << QStringLiteral("Цена") << false;
  // As many of the font's narrowest characters as the cell has room for: a
  // cell that cut its text short before measuring it would show them cut.
  QFont font = QApplication::font();
  font.setPixelSize(13);
  const QFontMetricsF metrics(font);
  QChar narrowest = u'i';
  for (const QChar c : QStringLiteral("il.,:;'!|")) {
    if (metrics.horizontalAdvance(c) < metrics.horizontalAdvance(narrowest)) narrowest = c;
  }
  // The cell's 99 pixels less the text's margins, with a pixel or two to spare.
  QString filling;
  while (metrics.horizontalAdvance(filling + narrowest) <= 90) filling += narrowest;
  QTest::newRow("narrowest characters filling the cell") << 1 << 1 << filling << false;
  QTest::newRow("narrowest characters past the cell")
      << 1 << 1 << filling + QString(4, narrowest) << true;
}

// A cell or heading too narrow for its text shows the whole text when the
// pointer rests on it; one that shows its whole text needs no tooltip.
void TestStringGrid::ClippedTextShowsAsTooltip() {
  QFETCH(int, row);
  QFETCH(int, col);
  QFETCH(QString, text);
  QFETCH(bool, tip);
  QWidget window;
  auto* grid = new StringGrid(&window);
  grid->setGeometry(8, 8, 449, 161);
  QFont font = grid->font();
  font.setPixelSize(13);  // the window's grids
  grid->setFont(font);
  window.resize(600, 200);
  grid->SetRowCount(3);
  if (row == 0) {
    grid->SetHeading(col, text);
  } else {
    std::string bytes(static_cast<std::size_t>(col), '\r');
    bytes += ToCp1251(text).value();
    std::vector<std::string> texts(static_cast<std::size_t>(row));
    texts.back() = bytes;
    ShowTexts(*grid, 3, std::move(texts));
  }
  QCOMPARE(grid->Cell(col, row), text);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QToolTip::showText(QCursor::pos(), QStringLiteral("an earlier tip"), &window);
  QWidget* area = row == 0 ? grid->HeadingRow() : grid->viewport();
  const QRect cell = row == 0 ? grid->HeadingRect(col) : grid->CellRect(row, col);
  QHelpEvent help(QEvent::ToolTip, cell.center(), area->mapToGlobal(cell.center()));
  QApplication::sendEvent(area, &help);
  if (tip) {
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QCOMPARE(Qt::mightBeRichText(QToolTip::text()) ? shown.toPlainText() : QToolTip::text(), text);
  } else {
    QTRY_VERIFY(!QToolTip::isVisible());
  }
  QToolTip::hideText();
}

// Only the cell under the pointer is measured, wherever it lies.
void TestStringGrid::TooltipOnTheLastOfAMillionRows() {
  constexpr int kRows = 1'000'001;
  StringGrid grid;
  grid.resize(449, 161);
  grid.ShowRows(kRows, RowsMadeBy(kRows - 1, [](const void*, std::int32_t i, std::string& out) {
                  out += std::to_string(i + 1);
                  out += "\r+7 912 345-67-89\rLada\r2010\r5000";
                }));
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
  grid.ScrollToCell(kRows - 1, 0);
  const QPoint centre = grid.CellRect(kRows - 1, 0).center();
  QHelpEvent help(QEvent::ToolTip, centre, grid.viewport()->mapToGlobal(centre));
  QApplication::sendEvent(grid.viewport(), &help);
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QStringLiteral("1000000"));
  QToolTip::hideText();
}

void TestStringGrid::RowsInViewFollowTheMoves_data() {
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<int>("current");  // -1, -2: thirty or two pages below the first row
  QTest::addColumn<bool>("currentInView");
  QTest::addColumn<int>("top");  // grid row at the top of the view; 0: not checked

  constexpr int kLast = 1000;
  using S = Step;
  QTest::newRow("nothing done") << Steps{} << 1 << true << 1;
  QTest::newRow("ctrl+end") << Steps{Press(Qt::Key_End, Qt::ControlModifier)} << kLast << true << 0;
  QTest::newRow("ctrl+end, then home")
      << Steps{Press(Qt::Key_End, Qt::ControlModifier), Press(Qt::Key_Home)} << 1 << true << 1;
  Steps pages;
  for (int i = 0; i < 30; ++i) pages << Press(Qt::Key_PageDown);
  QTest::newRow("thirty pages down") << pages << -1 << true << 0;
  Steps arrows;
  for (int i = 0; i < 60; ++i) arrows << Press(Qt::Key_Down);
  for (int i = 0; i < 20; ++i) arrows << Press(Qt::Key_Up);
  QTest::newRow("down and up by rows") << arrows << 41 << true << 41;
  QTest::newRow("scroll bar to the middle")
      << Steps{Just(S::ScrollBarTo, 500)} << 1 << false << 501;
  QTest::newRow("scroll bar to the end and back")
      << Steps{Just(S::ScrollBarTo, kLast), Just(S::ScrollBarTo, 3)} << 1 << false << 4;
  QTest::newRow("click a row far down")
      << Steps{Just(S::ScrollBarTo, 700), ClickOn(703)} << 703 << true << 701;
  QTest::newRow("drag below the rows") << Steps{Just(S::DragBelowRows, 1, 80)} << 1 << false << 0;
  Steps wheel{Just(S::ShowRows, 1), Just(S::ShowRows, kLast + 1)};
  for (int i = 0; i < 50; ++i) wheel << Turn(-120);
  QTest::newRow("wheel with no current row") << wheel << 0 << false << 151;
  QTest::newRow("ctrl+end, then a taller grid")
      << Steps{Press(Qt::Key_End, Qt::ControlModifier), Just(S::Resize, 220)} << kLast << true << 0;
  QTest::newRow("in the middle, then a taller grid")
      << Steps{Just(S::ScrollBarTo, 500), Just(S::Resize, 220)} << 1 << false << 501;
  QTest::newRow("a shorter grid, then pages down")
      << Steps{Just(S::Resize, 90), Press(Qt::Key_PageDown), Press(Qt::Key_PageDown)} << -2 << true
      << 0;
  QTest::newRow("far down, then a list of 11 rows")
      << Steps{Just(S::ScrollBarTo, 450), ClickOn(454), Just(S::ShowRows, 12)} << 11 << true << 0;
  QTest::newRow("far down, then a list of 12 rows")
      << Steps{Just(S::ScrollBarTo, 450), ClickOn(454), Just(S::ShowRows, 13)} << 12 << true << 0;
  QTest::newRow("the focus back while the current row is far away")
      << Steps{Just(S::ScrollBarTo, 500), Just(S::FocusAway), Just(S::FocusBack),
               Just(S::ScrollBarTo, 497)}
      << 1 << false << 498;
  QTest::newRow("shrunk at the end")
      << Steps{Press(Qt::Key_End, Qt::ControlModifier), Rows(9)} << 8 << true << 2;
  QTest::newRow("shrunk below the rows in view")
      << Steps{Just(S::ScrollBarTo, 900), Rows(600)} << 1 << false << 0;
  QTest::newRow("grown again after shrinking")
      << Steps{Press(Qt::Key_End, Qt::ControlModifier), Rows(9), Just(S::ShowRows, kLast + 1),
               Press(Qt::Key_Down)}
      << 9 << true << 4;
}

// However the rows in view are reached, each shows its own record, the
// current row is where the moves left it and the scroll bar counts every row.
void TestStringGrid::RowsInViewFollowTheMoves() {
  QFETCH(Steps, steps);
  QFETCH(int, current);
  QFETCH(bool, currentInView);
  QFETCH(int, top);

  Fixture f(/*rowSelect=*/true, 1001);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  for (const Step& step : steps) {
    f.Run(step);
    QCoreApplication::processEvents();  // the view lays out a changed row count later
  }
  if (current < 0) current = 1 + (current == -1 ? 30 : 2) * f.Page();
  QCOMPARE(f.grid->CurrentRow(), current);
  QVERIFY(f.RowsInViewAreRight());
  QVERIFY(f.ViewShowsBlock());
  QScrollBar* bar = f.grid->verticalScrollBar();
  QCOMPARE(bar->maximum(), std::max(0, f.grid->RowCount() - 1 - f.Page()));
  if (bar->maximum() > 0) QCOMPARE(bar->pageStep(), f.Page());
  if (top > 0) QCOMPARE(f.grid->RowAtY(0), top);
  const QRect cell = f.grid->CellRect(current, 0);
  QCOMPARE(f.viewport()->rect().contains(cell), currentInView);
  if (!currentInView) QVERIFY(!cell.intersects(f.viewport()->rect()));
}

void TestStringGrid::RowShownInTheMiddleAsTheViewCentresIt_data() {
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("top");  // grid row at the top once row 500 is in the middle
  QTest::newRow("short grid") << 90 << 500;
  QTest::newRow("the window's grid") << 161 << 498;
  QTest::newRow("tall grid") << 220 << 497;
}

void TestStringGrid::RowShownInTheMiddleAsTheViewCentresIt() {
  QFETCH(int, height);
  QFETCH(int, top);
  Fixture f(/*rowSelect=*/true, 1001);
  f.grid->resize(f.grid->width(), height);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QCoreApplication::processEvents();
  f.grid->ScrollToCell(500, 1, StringGrid::PositionAtCenter);
  QCOMPARE(f.grid->RowAtY(0), top);
}

// Shift+F10 opens the menu at the current cell while it is in view, and in
// the middle of the rows when it is not.
void TestStringGrid::ContextMenuKeyOpensAtTheCurrentCellInView() {
  Fixture f(/*rowSelect=*/true, 1001);
  GridCommands commands(&f.window, {{f.grid, QStringLiteral("find"), {}}});
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  struct Catch : QObject {
    QPoint at{-1, -1};
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
      if (event->type() != QEvent::ContextMenu) return false;
      at = static_cast<QContextMenuEvent*>(event)->pos();
      return true;
    }
  } menu;
  f.grid->installEventFilter(&menu);
  f.Run(ClickOn(3));
  QTest::keyClick(f.grid, Qt::Key_F10, Qt::ShiftModifier);
  QCOMPARE(menu.at, f.viewport()->mapTo(f.grid, f.CellCentre(3, 0)));
  f.grid->verticalScrollBar()->setValue(500);
  QTest::keyClick(f.grid, Qt::Key_F10, Qt::ShiftModifier);
  QCOMPARE(menu.at, f.viewport()->mapTo(f.grid, f.viewport()->rect().center()));
}

void TestStringGrid::FocusedGridMarksItsCurrentCellInEveryStyle_data() {
  QTest::addColumn<QString>("style");
  QTest::addColumn<bool>("requests");
  // Every style this machine has, and the one the program starts with.
  QStringList styles = QStyleFactory::keys();
  const QString byDefault = QApplication::style()->name();
  if (!styles.contains(byDefault, Qt::CaseInsensitive)) styles << byDefault;
  for (const QString& style : styles) {
    QTest::addRow("%s, car grid", qPrintable(style)) << style << false;
    QTest::addRow("%s, request grid", qPrintable(style)) << style << true;
  }
}

void TestStringGrid::FocusedGridMarksItsCurrentCellInEveryStyle() {
  QFETCH(QString, style);
  QFETCH(bool, requests);
  const QString before = QApplication::style()->name();
  const auto restore = qScopeGuard([&before] { QApplication::setStyle(before); });
  QVERIFY(QApplication::setStyle(style) != nullptr);
  GridWindow w;
  w.ShowCars({{QStringLiteral("Лада"), 2001, QStringLiteral("Хорошее"), 100},
              {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200}});
  w.ShowRequests({{QStringLiteral("111"), QStringLiteral("Audi"), QStringLiteral("x"), 1},
                  {QStringLiteral("222"), QStringLiteral("Opel"), QStringLiteral("x"), 1}});
  StringGrid* grid = requests ? w.window->StringGrid2 : w.window->StringGrid1;
  StringGrid* other = requests ? w.window->StringGrid1 : w.window->StringGrid2;
  GridWindow::ClickRow(grid, 2, 1);
  QTRY_VERIFY(grid->hasFocus());
  const QImage focused = grid->viewport()->grab().toImage();
  other->setFocus();
  QTRY_VERIFY(!grid->hasFocus());
  const QImage unfocused = grid->viewport()->grab().toImage();
  // The mark lies on the current cell's border (the row's, in a request
  // grid), within two pixels of its edge.
  const QRect cell =
      requests ? grid->CellRect(2, 0).united(grid->CellRect(2, 4)) : grid->CellRect(2, 1);
  int differing = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    for (int x = cell.left(); x <= cell.right(); ++x) {
      if (cell.adjusted(2, 2, -2, -2).contains(x, y)) continue;
      const QRgb on = focused.pixel(x, y);
      const QRgb off = unfocused.pixel(x, y);
      // Seen, not merely different: a mark too faint to see is none.
      differing += std::max({std::abs(qRed(on) - qRed(off)), std::abs(qGreen(on) - qGreen(off)),
                             std::abs(qBlue(on) - qBlue(off))}) >= 64;
    }
  }
  QVERIFY2(differing >= (cell.width() + cell.height()) / 2, qPrintable(QString::number(differing)));
  // Only the current cell changes.
  QCOMPARE(focused.copy(0, cell.bottom() + 1, focused.width(), 40),
           unfocused.copy(0, cell.bottom() + 1, unfocused.width(), 40));
}

QTEST_MAIN(TestStringGrid)
#include "test_stringgrid.moc"
