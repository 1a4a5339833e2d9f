// Drives the real window offscreen through its controls: typing into the
// boxes, pressing the buttons, clicking request rows. Messages are recorded
// instead of shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "A.h"
#include "Cp1251.h"
#include "ErrorReport.h"
#include "FailingAllocation.h"
#include "GetFail.h"
#include "ListTexts.h"
#include "MessageDialog.h"
#include "RecordLayout.h"
#include "SlowRecordFile.h"
#include "StringGrid.h"
#include "Text.h"

namespace {

// Checks a window of two mirrored halves, cars and requests, by acting on its widgets and
// comparing the grids' cells, the global lists and the recorded messages with what is expected.
// WindowTest builds a fresh TForm1 for each test, resets the global window state around it and
// offers helpers to type, press and load. Record files are encoded byte by byte into a temporary
// folder, or replaced by a file layer that fails or dawdles. Derived fixtures fill the car list
// first or bring a table of cases. A half has to be created before its entry and operation panels
// react, and creation itself records a message, so tests about later messages clear the record
// first.
const QString kBadSize = QStringLiteral("Введите подходящий размер массива");
// kFaults spells this text and kBadSize out again as plain literals, so a change of wording has to
// be made there as well.
const QString kBadFormat = QStringLiteral("Не верный формат вводимых данных");
const QString kSelectRequest = QStringLiteral("Выберите запрос в таблице запросов");
const QString kNoMatch = QStringLiteral("По данному запросу не найдено подходящих машин");
// kSides repeats this text and the next as UTF-8 literals. Messages are compared whole, so the
// object name after the colon counts.
const QString kCarsCreated = QStringLiteral("Был создан объект: Kolvaren");
const QString kRequestsCreated = QStringLiteral("Был создан объект: Запросы");
const QString kNoFile = QStringLiteral("Указанного файла нет");

// A snapshot taken inside the message sink, so the cursor and panel states belong to the moment
// the message was raised, before the handler that raised it has returned.
struct Recorded {
  MessageKind kind;
  QString caption;
  QString text;
  bool busyCursor;       // the pointer was not the arrow while the message was open
  bool carSideOpen;      // the car operations panel was enabled at that moment
  bool requestSideOpen;  // the request operations panel was enabled at that moment
};

// ---- record files -------------------------------------------------------

struct CarRecord {
  // The member order serves the brace lists in the tests, as in {"Opel", 2001, "Good", 10}. Where
  // a member lands in the file is decided by CarFileRecord's offsets and not by this order.
  std::string brand;
  std::int32_t year;
  std::string condition;
  std::int32_t price;
};

// The request counterpart of CarRecord: {"111", "Audi", "Good", 1000} reads as phone, brand,
// condition, budget. The strings are written as raw bytes, so the tables keep to ASCII and need no
// conversion to the record's code page.
struct RequestRecord {
  std::string phone;
  std::string brand;
  std::string condition;
  std::int32_t budget;
};

using Bytes = std::vector<std::byte>;

// Writes the length as one byte at the slot's offset and the characters right behind it: "Good"
// becomes 4, 'G', 'o', 'o', 'd'. The rest of the slot keeps the zeros Encode started with. The
// text has to fit its slot, and its length has to fit one byte.
void PutText(Bytes& record, TextSlot slot, const std::string& text) {
  record[slot.offset] = static_cast<std::byte>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    record[slot.offset + 1 + i] = static_cast<std::byte>(text[i]);
  }
}

// Stores the value low byte first, whatever the byte order of the machine: 2001 is 0x7D1, so the
// field starts with D1 07.
void PutInt(Bytes& record, IntField field, std::int32_t value) {
  // Made unsigned before the shifts, so a negative value yields its two's-complement bytes without
  // shifting a signed number; -1 gives FF in each byte.
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < IntField::size; ++i) {
    record[field.offset + i] = static_cast<std::byte>((bits >> (8 * i)) & 0xFF);
  }
}

// Starts from a zero-filled record of the full size, so bytes that no field covers are zero, and
// then writes each field at its own offset. The result is exactly kSize bytes long, which lets
// WriteFile put records back to back.
Bytes Encode(const CarRecord& car) {
  Bytes record(CarFileRecord::kSize);
  PutText(record, CarFileRecord::Brand, car.brand);
  PutInt(record, CarFileRecord::Year, car.year);
  PutText(record, CarFileRecord::Condition, car.condition);
  PutInt(record, CarFileRecord::Price, car.price);
  return record;
}

// The same scheme with the request layout. Sharing the name Encode with the car version is what
// lets EncodeAll take either record type.
Bytes Encode(const RequestRecord& request) {
  Bytes record(RequestFileRecord::kSize);
  PutText(record, RequestFileRecord::Phone, request.phone);
  PutText(record, RequestFileRecord::Brand, request.brand);
  PutText(record, RequestFileRecord::Condition, request.condition);
  PutInt(record, RequestFileRecord::Budget, request.budget);
  return record;
}

// The record type picks the Encode overload. The order of the list becomes the order in the file,
// and an empty list gives no records at all.
template <typename Record>
std::vector<Bytes> EncodeAll(const std::vector<Record>& records) {
  std::vector<Bytes> out;
  for (const Record& record : records) out.push_back(Encode(record));
  return out;
}

// The reload tests take the first two, the first three or all five, so the order matters. Request
// 4 has the condition Good and the budget 4000, and RowsBackAfterAnEmptyLoadShowNoSelectedRequest
// works out its matches from that row.
const std::vector<RequestRecord> kFiveRequests = {
    {"111", "Audi", "Good", 1000},  {"222", "Bmw", "New", 2000},   {"333", "Lada", "Old", 300},
    {"444", "Volvo", "Good", 4000}, {"555", "Skoda", "New", 5000},
};

// How a read fails in FailingFile.
enum class ReadFailure { InOut, OutOfMemory };

// A file layer that hands out the given records and then fails with an
// input/output error (or as memory runs out) on the read after them.
class FailingFile : public RecordFile {
 public:
  // Takes the records by value and moves them in, so each opened file owns its records and starts
  // at the first one, untouched by other openings.
  FailingFile(std::vector<Bytes> records, ReadFailure failure)
      : records_(std::move(records)), failure_(failure) {}
  // Says yes even after the last record. A loader that asks before each read is thereby led into
  // the extra read that fails, instead of ending as if the file were complete.
  bool WholeRecordLeft() override { return true; }
  // Hands out one record per call and throws from then on. With one record the first call fills
  // the buffer and the second throws; with none the first call throws already.
  void Read(std::span<std::byte> record) override {
    if (next_ >= records_.size()) {
      // The two exceptions lead to different reports: the tests expect "Out of memory." for this
      // one and "Read beyond end of file." for the one below.
      if (failure_ == ReadFailure::OutOfMemory) throw std::bad_alloc();
      throw InOutError(kReadBeyondEndOfFile);
    }
    // The length copied is the stored record's own, so the caller's buffer must have room for a
    // whole record of the kind the test encoded.
    std::copy(records_[next_].begin(), records_[next_].end(), record.begin());
    ++next_;
  }
  void Close() override {}

 private:
  std::vector<Bytes> records_;
  ReadFailure failure_;
  // Index of the record the next Read returns. It grows only after a successful copy, so it stops
  // at records_.size().
  std::size_t next_ = 0;
};

// Replaces the way record files are opened: the name in the box and the size passed by the loader
// are ignored, and no file on disk is needed. It stays in force until SetRecordFileOpener({}) is
// called. TearDown does that, and a test that wants real files again earlier has to do it itself.
void FailAfter(std::vector<Bytes> records, ReadFailure failure = ReadFailure::InOut) {
  SetRecordFileOpener(
      [records, failure](const std::string&, std::size_t) -> std::unique_ptr<RecordFile> {
        // The lambda keeps its own copy of the records and passes a further copy to each file, so
        // a second load would begin with the first record again.
        return std::make_unique<FailingFile>(records, failure);
      });
}

// ---- the fixture --------------------------------------------------------

class WindowTest : public ::testing::Test {
 protected:
  // The order counts: the globals are cleared, the sink is installed, and then the window is
  // built, so a message from the constructor would be recorded too. A derived SetUp has to call
  // this one first, because window is null until then.
  void SetUp() override {
    ResetWindowState();
    // The sink captures this, so it must not outlive the fixture; the earlier sink is kept for
    // TearDown to put back.
    previousSink_ = SetMessageSink([this](const Message& m) {
      // Null means that no override cursor is set. Both that and an override with the arrow shape
      // count as not busy.
      const QCursor* pointer = QApplication::overrideCursor();
      // Form1 is checked because a message could come while no window is registered; both panel
      // flags are then false.
      messages.push_back({m.kind, m.caption, m.text,
                          pointer != nullptr && pointer->shape() != Qt::ArrowCursor,
                          Form1 != nullptr && Form1->GroupBox5->isEnabled(),
                          Form1 != nullptr && Form1->GroupBox6->isEnabled()});
    });
    window = std::make_unique<TForm1>();
    window->show();
    // Mouse clicks are aimed at points inside visible widgets, so a test must not begin before the
    // window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(dir_.isValid());
  }

  // Undoes SetUp with the window going first, while the sink is still in place: a message sent
  // during destruction is still recorded and does not reach the sink that was there before. The
  // opener is reset even if the test never changed it, so no failing file layer leaks into the
  // next test.
  void TearDown() override {
    SetRecordFileOpener({});
    window.reset();
    SetMessageSink(previousSink_);
    ResetWindowState();
  }

  // Looks a child up by object name, at any depth below the window. A name that is not there fails
  // the test but null is still returned, as EXPECT does not stop anything, so callers that go on
  // to use the pointer need a name that exists.
  template <typename W>
  W* Find(const char* name) const {
    W* widget = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Types as a user would: the box's validator sees every key.
  void Type(const char* box, const QString& text) {
    QLineEdit* edit = Find<QLineEdit>(box);
    // Removes the prompt or earlier text first, so an empty text in a table really leaves the box
    // empty.
    edit->clear();
    // keyClicks knows Latin-1 keys only; a key event carries any character.
    for (QChar c : text) {
      // One event per character with no particular key code, so the text is what counts. The box
      // can drop one character and still take those after it, which
      // RecordBoxesTakeOnlyWhatWindows1251Holds checks.
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  // A real mouse event, so a button in a disabled panel does not react. Tests of closed panels
  // depend on that; calling the handler directly would go past it.
  void Press(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  // Rows count from 1, since row 0 holds the headings. The row is scrolled into view before the
  // click because the click is aimed at a point of the viewport, and a row scrolled away has no
  // point there.
  void ClickRequestRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    StringGrid* grid = window->StringGrid2;
    // In a helper an ASSERT leaves only the helper; the calling test goes on and may fail further
    // checks because nothing was clicked.
    ASSERT_TRUE(row >= 1 && row < grid->RowCount()) << "row " << row;
    grid->ScrollToCell(row, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->CellRect(row, 1).center());
  }

  // Works once per window: after a success the creation panel is disabled and a further click goes
  // nowhere. The creation message stays in messages until a test clears it.
  void CreateCars(int n) {
    Type("Edit5", QString::number(n));
    Press("Button2");
  }
  // Creates n blank requests. The grid gets its rows at once but they stay empty until the list is
  // shown, for example by an entry or a load.
  void CreateRequests(int n) {
    Type("Edit7", QString::number(n));
    Press("Button3");
  }

  // The numbers are passed as text so that malformed ones can be typed too. An empty position
  // appends; a position from 1 to the count overwrites, so "2" on a list of four replaces the
  // second car.
  void PutCar(const QString& brand, const QString& year, const QString& condition,
              const QString& price, const QString& position) {
    Type("Edit1", brand);
    Type("Edit2", year);
    Type("Edit3", condition);
    Type("Edit4", price);
    Type("Edit6", position);
    Press("Button1");
  }
  // The same for the other half, with the position in Edit12 and the same position rules.
  void PutRequest(const QString& phone, const QString& brand, const QString& condition,
                  const QString& budget, const QString& position) {
    Type("Edit8", phone);
    Type("Edit9", brand);
    Type("Edit10", condition);
    Type("Edit11", budget);
    Type("Edit12", position);
    Press("Button4");
  }

  // Writes the records back to back, then extraBytes times the letter x. Fewer extra bytes than a
  // record has give the file an incomplete tail. A file of the same name in the scratch folder is
  // replaced, and its path is returned.
  QString WriteFile(const QString& name, const std::vector<Bytes>& records,
                    std::size_t extraBytes = 0) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const Bytes& record : records) {
      file.write(reinterpret_cast<const char*>(record.data()), static_cast<qint64>(record.size()));
    }
    file.write(QByteArray(static_cast<qsizetype>(extraBytes), 'x'));
    // The QFile goes out of scope here, which flushes and closes it before the caller gives the
    // path to the window.
    return path;
  }

  // Puts the path into the name box and presses the load button. After FailAfter the tests press
  // the button on its own, since the opener then ignores the name.
  void LoadRequestsFrom(const QString& path) {
    Type("Edit14", path);
    Press("Button10");
  }
  void LoadCarsFrom(const QString& path) {
    Type("Edit13", path);
    Press("Button9");
  }

  // The five cells of a grid row, joined by "|".
  static QString Row(const StringGrid* grid, int row) {
    QStringList cells;
    // Cell takes the column first and then the row, while CellRect, ScrollToCell and ClickCell
    // take the row first.
    for (int col = 0; col < StringGrid::kColumns; ++col) cells << grid->Cell(col, row);
    return cells.join(QLatin1Char('|'));
  }
  // Begins at 1 to leave out the headings. A grid with headings alone gives an empty list, whereas
  // the untouched grid of a new window has one blank row and gives "||||".
  static QStringList Rows(const StringGrid* grid) {
    QStringList rows;
    for (int row = 1; row < grid->RowCount(); ++row) rows << Row(grid, row);
    return rows;
  }

  QStringList Texts() const {
    QStringList texts;
    for (const Recorded& m : messages) texts << m.text;
    return texts;
  }
  // Empties the record while reading it, so a test of several steps sees just what was said since
  // the last call.
  QStringList TakeTexts() {
    QStringList texts = Texts();
    messages.clear();
    return texts;
  }

  // Null before SetUp and again after TearDown has destroyed the window.
  std::unique_ptr<TForm1> window;
  std::vector<Recorded> messages;
  // Made anew with each fixture object and removed with its contents afterwards, so tests can
  // reuse file names without meeting each other's files.
  QTemporaryDir dir_;

 private:
  MessageSink previousSink_;
};

// ---- initial state ------------------------------------------------------

struct ControlCase {
  // The object name that Find looks for and also the name of the generated test, so it has to be
  // unique and made of letters, digits and underscores.
  const char* name;
  const char* className;
  const char* parent;
  // Relative to the parent named above, not to the window.
  QRect geometry;
  const char* text;  // caption or box text
  bool enabled;      // the control's own enabled state
  bool usable;       // enabled with all its parents
  int fontPixels;
  int tabOrder;  // within its parent; -1 for labels
};

// clang-format off
const ControlCase kControls[] = {
    {"StringGrid1", "StringGrid", "ClientArea", {8, 288, 449, 161}, "", false, false, 13, 0},
    {"GroupBox1", "QGroupBox", "ClientArea", {8, 56, 193, 225}, "Добавить машину", false, false, 13, 1},
    {"GroupBox2", "QGroupBox", "ClientArea", {8, 8, 193, 49}, "Создать массив", true, true, 11, 2},
    {"StringGrid2", "StringGrid", "ClientArea", {464, 288, 449, 161}, "", false, false, 13, 3},
    {"GroupBox3", "QGroupBox", "ClientArea", {464, 8, 193, 49}, "Создать массив", true, true, 11, 4},
    {"GroupBox4", "QGroupBox", "ClientArea", {464, 56, 193, 225}, "Добавить машину", false, false, 13, 5},
    {"GroupBox5", "QGroupBox", "ClientArea", {208, 8, 249, 273}, "Операции над машинами", false, false, 13, 6},
    {"GroupBox6", "QGroupBox", "ClientArea", {664, 8, 249, 273}, "Операции над запросами", false, false, 13, 7},
    {"Edit5", "QLineEdit", "GroupBox2", {8, 16, 57, 24}, "", true, true, 13, 0},
    {"Button2", "QPushButton", "GroupBox2", {72, 16, 113, 25}, "Создать", true, true, 11, 1},
    {"Label1", "QLabel", "GroupBox1", {48, 160, 133, 16}, "Вставить в позицию", true, false, 13, -1},
    {"Edit1", "QLineEdit", "GroupBox1", {8, 24, 177, 24}, "Марка", true, false, 13, 0},
    {"Edit2", "QLineEdit", "GroupBox1", {8, 56, 177, 24}, "Год выпуска", true, false, 13, 1},
    {"Edit3", "QLineEdit", "GroupBox1", {8, 88, 177, 24}, "Техническое состояние", true, false, 13, 2},
    {"Edit4", "QLineEdit", "GroupBox1", {8, 120, 177, 24}, "Запрашиваемая цена", true, false, 13, 3},
    {"Button1", "QPushButton", "GroupBox1", {8, 184, 177, 33}, "Добавить запись", true, false, 13, 4},
    {"Edit6", "QLineEdit", "GroupBox1", {8, 152, 33, 24}, "", true, false, 13, 5},
    {"Button5", "QPushButton", "GroupBox5", {8, 72, 233, 41}, "Отсортировать по марке", true, false, 13, 0},
    {"Button6", "QPushButton", "GroupBox5", {8, 112, 233, 41}, "Отсортировать по году выпуска", true, false, 13, 1},
    {"Button7", "QPushButton", "GroupBox5", {8, 152, 233, 41}, "Подбор машин для покупателя", true, false, 13, 2},
    {"Button8", "QPushButton", "GroupBox5", {8, 24, 233, 41}, "Вывести все машины", true, false, 13, 3},
    {"Button9", "QPushButton", "GroupBox5", {8, 200, 233, 41}, "Загрузить из файла", true, false, 13, 4},
    {"Edit13", "QLineEdit", "GroupBox5", {8, 240, 233, 24}, "Cars.txt", true, false, 13, 5},
    {"Edit7", "QLineEdit", "GroupBox3", {8, 16, 57, 24}, "", true, true, 13, 0},
    {"Button3", "QPushButton", "GroupBox3", {72, 16, 113, 25}, "Создать", true, true, 11, 1},
    {"Label2", "QLabel", "GroupBox4", {48, 160, 133, 16}, "Вставить в позицию", true, false, 13, -1},
    {"Edit8", "QLineEdit", "GroupBox4", {8, 24, 177, 24}, "Контактный телефон", true, false, 13, 0},
    {"Edit9", "QLineEdit", "GroupBox4", {8, 56, 177, 24}, "Марка", true, false, 13, 1},
    {"Edit10", "QLineEdit", "GroupBox4", {8, 88, 177, 24}, "Техническое состояние", true, false, 13, 2},
    {"Edit11", "QLineEdit", "GroupBox4", {8, 120, 177, 24}, "Финансовая способность", true, false, 13, 3},
    {"Button4", "QPushButton", "GroupBox4", {8, 184, 177, 33}, "Добавить запись", true, false, 13, 4},
    {"Edit12", "QLineEdit", "GroupBox4", {8, 152, 33, 24}, "", true, false, 13, 5},
    {"Button10", "QPushButton", "GroupBox6", {8, 200, 233, 41}, "Загрузить из файла", true, false, 13, 0},
    {"Edit14", "QLineEdit", "GroupBox6", {8, 240, 233, 24}, "Zapros.txt", true, false, 13, 1},
};
// clang-format on

// Test names and failure output show the case's name, not its bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name;
}

// Each widget class keeps its visible text under a different accessor. A class not handled here,
// such as the grid, gives a null string, which compares equal to the "" in the table.
QString TextOf(const QWidget* widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  return QString();
}

// Runs one test per row of kControls and adds the walk along the focus chain that the tab order
// check needs.
class ControlTest : public WindowTest, public ::testing::WithParamInterface<ControlCase> {
 protected:
  // The tab order counts within the parent: where the focus chain visits the
  // control among its siblings that take part in it (group boxes pass the
  // focus on to their controls).
  int TabOrderAmongSiblings(const QWidget* control) const {
    const QWidget* parent = control->parentWidget();
    QStringList siblings;
    QWidget* w = window.get();
    // The focus chain is a ring, so the walk starts at the window and ends on reaching it again.
    // Testing the condition at the end is needed because start and end are the same widget.
    do {
      w = w->nextInFocusChain();
      // A control takes part if Tab can focus it. Group boxes are let in by type, and labels drop
      // out, which is why they have -1 in the table.
      const bool inChain = (w->focusPolicy() & Qt::TabFocus) != 0 || qobject_cast<QGroupBox*>(w);
      if (w->parentWidget() == parent && inChain) siblings << w->objectName();
    } while (w != window.get());
    // The index among the kept siblings is the tab order: Button2 comes second in GroupBox2 and
    // gives 1. A control outside the chain gives -1.
    return static_cast<int>(siblings.indexOf(control->objectName()));
  }
};

// Compares one control with its table row. isEnabledTo the parent reads the control's own state,
// while isEnabled counts its ancestors too: Button1 is enabled itself but not usable, because its
// panel is closed until cars exist.
TEST_P(ControlTest, StartsAsDesigned) {
  const ControlCase& c = GetParam();
  auto* widget = Find<QWidget>(c.name);
  // Find has reported a null already; stopping here keeps the lines below from using it.
  ASSERT_NE(widget, nullptr);
  // inherits also accepts a subclass, so a control may be of a class derived from the one in the
  // table.
  EXPECT_TRUE(widget->inherits(c.className));
  EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
  EXPECT_EQ(widget->geometry(), c.geometry);
  EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text));
  EXPECT_EQ(widget->isEnabledTo(widget->parentWidget()), c.enabled);
  EXPECT_EQ(widget->isEnabled(), c.usable);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->font().pixelSize(), c.fontPixels);
  EXPECT_FALSE(widget->accessibleName().isEmpty());
  if (c.tabOrder >= 0) {
    EXPECT_EQ(TabOrderAmongSiblings(widget), c.tabOrder);
  }
}

// The control's name makes the test name, so a failure points straight at the table row.
INSTANTIATE_TEST_SUITE_P(Controls, ControlTest, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins down the state a new window starts in: no lists, no selected request row (-1), and two
// grids with their headings and one blank row.
TEST_F(WindowTest, WindowStartsAtItsPlaceWithBothGridsHeaded) {
  EXPECT_EQ(Form1, window.get());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Класс-массив: Kolvaren"));
  // frameGeometry includes the window frame, so position and size are those of the outer edge and
  // not of the client area.
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(308, 202));
  EXPECT_EQ(window->frameGeometry().size(), QSize(929, 491));
  EXPECT_EQ(window->font().pixelSize(), 11);
  EXPECT_EQ(SelectedRequestRow, -1);
  EXPECT_EQ(Cars, nullptr);
  EXPECT_EQ(Requests, nullptr);

  const QStringList carHeadings = {"№", "Марка", "Год выпуска", "Тех. состояние", "Цена"};
  const QStringList requestHeadings = {"№", "Телефон", "Марка", "Тех. состояние", "Возможности"};
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    EXPECT_EQ(window->StringGrid1->Cell(col, 0), carHeadings[col]);
    EXPECT_EQ(window->StringGrid2->Cell(col, 0), requestHeadings[col]);
  }
  for (const StringGrid* grid : {window->StringGrid1, window->StringGrid2}) {
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(Row(grid, 1), QStringLiteral("||||"));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, FocusStartsInTheCarSizeBoxAndTabVisitsTheCreationPanels) {
  window->activateWindow();
  // focusWidget() is null while no window of the program is active, so the test waits for
  // activation before it reads the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QStringList visited;
  // Five steps show the whole cycle: the four usable controls and then Edit5 again. The closed
  // panels are passed over.
  for (int i = 0; i < 5; ++i) {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, QStringList({"Edit5", "Button2", "Edit7", "Button3", "Edit5"}));
}

// The window is 929 by 491 with its frame, so 400 by 300 needs both scroll bars and 1400 by 900
// leaves room to spare. A layout that stretched or moved its controls would be caught by either
// size.
TEST_F(WindowTest, ShrinkingTheWindowBringsScrollBarsAndMovesNoControl) {
  const QRect before = window->Button10->geometry();
  window->resize(400, 300);
  // Scroll bars appear while events are handled, so they are read after that.
  QApplication::processEvents();
  auto* scroll = Find<QScrollArea>("ScrollBox");
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_EQ(window->Button10->geometry(), before);
  window->resize(1400, 900);
  QApplication::processEvents();
  EXPECT_EQ(window->Button10->geometry(), before);
  // Button10's geometry is relative to its group box and the grid's to the client area, so the two
  // checks cover both levels.
  EXPECT_EQ(window->StringGrid2->geometry(), QRect(464, 288, 449, 161));
}

// Nothing can be selected in a grid before its list exists, so neither grid
// shows a highlighted cell; creating the list shows the first row as current.
TEST_F(WindowTest, DisabledGridsShowNothingSelected) {
  for (const StringGrid* grid : {window->StringGrid1, window->StringGrid2}) {
    EXPECT_TRUE(grid->Highlighted() == StringGrid::Block{}) << grid->objectName().toStdString();
  }
  // Just the request half is created, so the car grid has to stay without a highlight below.
  CreateRequests(3);
  EXPECT_EQ(window->StringGrid2->CurrentRow(), 1);
  // Rows 1 to 1 and columns 0 to 4: the complete first data row.
  EXPECT_TRUE(window->StringGrid2->Highlighted() == (StringGrid::Block{1, 1, 0, 4}));
  EXPECT_TRUE(window->StringGrid1->Highlighted() == StringGrid::Block{});
  // A row shown as current is not yet a chosen request; the stored row stays -1 until the user
  // selects one.
  EXPECT_EQ(SelectedRequestRow, -1);
}

// Both lists are null here, so it is the disabled panels and grid that keep these clicks from the
// commands. No message, no list and no selected row may come of them.
TEST_F(WindowTest, DisabledPanelsIgnoreClicksUntilTheirListExists) {
  Press("Button1");
  Press("Button7");
  Press("Button9");
  Press("Button4");
  Press("Button10");
  QTest::mouseClick(window->StringGrid2->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(SelectedRequestRow, -1);
  EXPECT_EQ(Cars, nullptr);
  EXPECT_EQ(Requests, nullptr);
}

// ---- creation -----------------------------------------------------------

// One half of the window as creation sees it.
struct Side {
  const char* name;
  const char* sizeBox;
  const char* button;
  const char* creationPanel;
  const char* entryPanel;
  const char* operationsPanel;
  const char* grid;
  const char* created;     // the message after creation
  // A function pointer, not a number, because the list does not exist yet when the table is built;
  // the global is read afresh at each call.
  int (*count)();          // records in the list; -1 while there is none
  const char* otherPanel;  // the other half's creation panel
};

// Each half is crossed with each size in kCreateCases: 2 halves and 19 sizes give 38 tests.
const Side kSides[] = {
    {"Cars", "Edit5", "Button2", "GroupBox2", "GroupBox1", "GroupBox5", "StringGrid1",
     "Был создан объект: Kolvaren", [] { return Cars ? Cars->GetCount() : -1; }, "GroupBox3"},
    {"Requests", "Edit7", "Button3", "GroupBox3", "GroupBox4", "GroupBox6", "StringGrid2",
     "Был создан объект: Запросы", [] { return Requests ? Requests->GetCount() : -1; },
     "GroupBox2"},
};

// A creation that succeeds makes at least one record, so 0 and -1 are free to mark the two ways it
// can end without a list.
constexpr int kRefused = 0;
constexpr int kOutOfMemory = -1;

// A size that cannot be read and one that cannot be met are different endings: 2147483648 does not
// fit 32 signed bits and is refused, while 2147483647 is a valid number whose list finds no
// memory.
struct CreateCase {
  const char* name;
  // Typed exactly as written, spaces included: " 7" counts as 7, while "7 " is refused.
  const char* size;
  int created;  // records created, or kRefused, or kOutOfMemory
};

// clang-format off
const CreateCase kCreateCases[] = {
    {"Empty", "", kRefused},
    {"Spaces", " ", kRefused},
    {"Zero", "0", kRefused},
    {"Negative", "-3", kRefused},
    {"Fraction", "2.5", kRefused},
    {"Letters", "abc", kRefused},
    {"SignAlone", "+", kRefused},
    {"TrailingSpace", "7 ", kRefused},
    {"SpaceAfterSign", "+ 7", kRefused},
    {"PrefixAlone", "$", kRefused},
    {"TooLarge", "2147483648", kRefused},
    {"NegativeHex", "-$1", kRefused},
    {"Largest", "2147483647", kOutOfMemory},
    {"One", "1", 1},
    {"LeadingSpaces", " 7", 7},
    {"PlusSign", "+4", 4},
    {"Dollar", "$A", 10},
    {"ZeroX", "0x3", 3},
    {"LeadingZeros", "007", 7},
};
// clang-format on

void PrintTo(const Side& side, std::ostream* os) {
  *os << side.name;
}
void PrintTo(const CreateCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the same body for both halves, so a rule checked for cars is checked for requests too.
class CreateTest : public WindowTest,
                   public ::testing::WithParamInterface<std::tuple<Side, CreateCase>> {
 protected:
  // The state of a half before creation, which a refused or failed attempt has to leave behind: no
  // list, the creation panel still open, the other panels and the grid closed, and the grid at its
  // headings plus one blank row.
  void ExpectClosed(const Side& side) {
    EXPECT_EQ(side.count(), -1);
    EXPECT_TRUE(Find<QWidget>(side.creationPanel)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(side.entryPanel)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(side.operationsPanel)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(side.grid)->isEnabled());
    EXPECT_EQ(Find<StringGrid>(side.grid)->RowCount(), 2);
  }
};

// First checks what holds for all three endings: the size box keeps its text, no override cursor
// is left and the other half stays open for creation. Then c.created picks the ending.
TEST_P(CreateTest, CreatesOrRefuses) {
  const auto& [side, c] = GetParam();
  Type(side.sizeBox, QString::fromUtf8(c.size));
  Press(side.button);
  EXPECT_EQ(Find<QLineEdit>(side.sizeBox)->text(), QString::fromUtf8(c.size));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The other half is untouched and can still be created.
  EXPECT_TRUE(Find<QWidget>(side.otherPanel)->isEnabled());

  if (c.created == kRefused) {
    EXPECT_EQ(Texts(), QStringList{kBadSize});
    ExpectClosed(side);
    return;
  }
  if (c.created == kOutOfMemory) {
    // Has to stop the test on failure, because messages[0] is read next.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    // The caption depends on the path of the running program, so it is computed here instead of
    // being written out.
    EXPECT_EQ(messages[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(messages[0].text, QStringLiteral("Out of memory."));
    EXPECT_FALSE(messages[0].busyCursor);
    ExpectClosed(side);
    // Creation is still possible.
    messages.clear();
    // A small size after the failed one shows that the failure left no half-made list and no
    // closed panel.
    Type(side.sizeBox, QStringLiteral("3"));
    Press(side.button);
    EXPECT_EQ(Texts(), QStringList{QString::fromUtf8(side.created)});
    EXPECT_EQ(side.count(), 3);
    return;
  }

  EXPECT_EQ(side.count(), c.created);
  EXPECT_EQ(Texts(), QStringList{QString::fromUtf8(side.created)});
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  // Both operation panels start disabled, so finding one enabled inside the sink proves that the
  // half was opened before the message appeared.
  EXPECT_TRUE(messages[0].carSideOpen || messages[0].requestSideOpen)
      << "the message comes after the changes";
  EXPECT_FALSE(Find<QWidget>(side.creationPanel)->isEnabled());
  EXPECT_TRUE(Find<QWidget>(side.entryPanel)->isEnabled());
  EXPECT_TRUE(Find<QWidget>(side.operationsPanel)->isEnabled());
  EXPECT_TRUE(Find<QWidget>(side.grid)->isEnabled());
  const auto* grid = Find<StringGrid>(side.grid);
  // One row more than there are records, for the headings.
  EXPECT_EQ(grid->RowCount(), c.created + 1);
  EXPECT_EQ(Row(grid, c.created), QStringLiteral("||||")) << "rows stay unfilled";
  EXPECT_EQ(SelectedRequestRow, -1) << "creating selects no row";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CreateTest,
                         ::testing::Combine(::testing::ValuesIn(kSides),
                                            ::testing::ValuesIn(kCreateCases)),
                         [](const auto& info) {
                           // Joins half and case, as in Cars_Zero, which keeps the names unique
                           // over the whole product.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The second size differs from the first in each half, so a repeated creation would show in the
// counts as well as in the messages.
TEST_F(WindowTest, CreationRunsOncePerSide) {
  CreateCars(2);
  CreateCars(9);  // the panel is disabled: the click goes nowhere
  CreateRequests(3);
  CreateRequests(9);
  EXPECT_EQ(Texts(), QStringList({kCarsCreated, kRequestsCreated}));
  EXPECT_EQ(Cars->GetCount(), 2);
  EXPECT_EQ(Requests->GetCount(), 3);
}

// ---- adding and overwriting ---------------------------------------------

struct EntryCase {
  const char* name;
  // Boxes in screen order; the position last.
  const char* fields[4];
  const char* position;
  // Refused gives a message and changes nothing. Appended adds a fourth record. Overwritten
  // replaces the record at index. Unchanged is for a position that is a number but names no
  // record, such as 0 or 4 with three records: nothing is written and nothing is said, yet the
  // grid is shown afresh.
  enum Outcome { Refused, Appended, Overwritten, Unchanged } outcome;
  // Counts from 0, so position "2" goes with index 1. Only read for Overwritten.
  int index;            // the record overwritten
  // Read for Appended and Overwritten; the other outcomes leave it empty.
  const char* shownAs;  // the grid row's cells, joined by "|" (number first)
};

// Three blank cars are in the list before each case.
// clang-format off
const EntryCase kCarCases[] = {
    {"BrandPrompt", {"Марка", "2001", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"BrandEmpty", {"", "2001", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"ConditionPrompt", {"Audi", "2001", "Техническое состояние", "500"}, "", EntryCase::Refused, 0, ""},
    {"ConditionEmpty", {"Audi", "2001", "", "500"}, "", EntryCase::Refused, 0, ""},
    {"YearPrompt", {"Audi", "Год выпуска", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"YearEmpty", {"Audi", "", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"YearTrailingSpace", {"Audi", "2001 ", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"YearFraction", {"Audi", "20.01", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"PricePrompt", {"Audi", "2001", "Хорошее", "Запрашиваемая цена"}, "", EntryCase::Refused, 0, ""},
    {"PriceZero", {"Audi", "2001", "Хорошее", "0"}, "", EntryCase::Refused, 0, ""},
    {"PriceNegative", {"Audi", "2001", "Хорошее", "-1"}, "", EntryCase::Refused, 0, ""},
    {"PriceAllOnesHex", {"Audi", "2001", "Хорошее", "$FFFFFFFF"}, "", EntryCase::Refused, 0, ""},
    {"PriceOverflow", {"Audi", "2001", "Хорошее", "2147483648"}, "", EntryCase::Refused, 0, ""},
    {"PricePrefixAlone", {"Audi", "2001", "Хорошее", "0x"}, "", EntryCase::Refused, 0, ""},
    {"BrandPromptOtherCase", {"марка", "2001", "хорошее", "500"}, "", EntryCase::Appended, 3, "4|Марка|2001|Хорошее|500"},
    {"BrandPromptWithSpace", {"Марка ", "2001", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|Марка |2001|Хорошее|500"},
    {"BrandSpace", {" ", "2001", " ", "500"}, "", EntryCase::Appended, 3, "4| |2001| |500"},
    {"ConditionPromptOtherCase", {"Audi", "2001", "техническое состояние", "500"}, "", EntryCase::Appended, 3, "4|Audi|2001|Техническое состояние|500"},
    {"YearZero", {"Audi", "0", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|Audi|0|Хорошее|500"},
    {"YearNegative", {"Audi", "-5", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|Audi|-5|Хорошее|500"},
    {"YearLeadingSpaces", {"Audi", " 1999", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|Audi|1999|Хорошее|500"},
    {"PriceHex", {"Audi", "2001", "Хорошее", "$10"}, "", EntryCase::Appended, 3, "4|Audi|2001|Хорошее|16"},
    {"PricePlus", {"Audi", "2001", "Хорошее", "+7"}, "", EntryCase::Appended, 3, "4|Audi|2001|Хорошее|7"},
    {"PositionNotANumber", {"Audi", "2001", "Хорошее", "500"}, "abc", EntryCase::Appended, 3, "4|Audi|2001|Хорошее|500"},
    {"PositionTrailingSpace", {"Audi", "2001", "Хорошее", "500"}, "2 ", EntryCase::Appended, 3, "4|Audi|2001|Хорошее|500"},
    {"PositionTwo", {"audi", "2001", "хорошее", "500"}, "2", EntryCase::Overwritten, 1, "2|Audi|2001|Хорошее|500"},
    {"PositionHex", {"Audi", "2001", "Хорошее", "500"}, "$2", EntryCase::Overwritten, 1, "2|Audi|2001|Хорошее|500"},
    {"PositionCount", {"Audi", "2001", "Хорошее", "500"}, "3", EntryCase::Overwritten, 2, "3|Audi|2001|Хорошее|500"},
    {"PositionZero", {"Audi", "2001", "Хорошее", "500"}, "0", EntryCase::Unchanged, 0, ""},
    {"PositionMinusOne", {"Audi", "2001", "Хорошее", "500"}, "-1", EntryCase::Unchanged, 0, ""},
    {"PositionCountPlusOne", {"Audi", "2001", "Хорошее", "500"}, "4", EntryCase::Unchanged, 0, ""},
    {"PositionLowest", {"Audi", "2001", "Хорошее", "500"}, "-2147483648", EntryCase::Unchanged, 0, ""},
};
// clang-format on

// Three blank requests are in the list before each case.
// clang-format off
const EntryCase kRequestCases[] = {
    {"PhonePrompt", {"Контактный телефон", "Audi", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"PhoneEmpty", {"", "Audi", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"BrandPrompt", {"123", "Марка", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"BrandEmpty", {"123", "", "Хорошее", "500"}, "", EntryCase::Refused, 0, ""},
    {"ConditionPrompt", {"123", "Audi", "Техническое состояние", "500"}, "", EntryCase::Refused, 0, ""},
    {"ConditionEmpty", {"123", "Audi", "", "500"}, "", EntryCase::Refused, 0, ""},
    {"BudgetPrompt", {"123", "Audi", "Хорошее", "Финансовая способность"}, "", EntryCase::Refused, 0, ""},
    {"BudgetZero", {"123", "Audi", "Хорошее", "0"}, "", EntryCase::Refused, 0, ""},
    {"BudgetNegative", {"123", "Audi", "Хорошее", "-100"}, "", EntryCase::Refused, 0, ""},
    {"BudgetSpaces", {"123", "Audi", "Хорошее", " "}, "", EntryCase::Refused, 0, ""},
    {"PhoneLowerCaseLetters", {"звонить вечером", "audi", "хорошее", "500"}, "", EntryCase::Appended, 3, "4|звонить вечером|Audi|Хорошее|500"},
    {"PhonePromptOtherCase", {"контактный телефон", "Audi", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|контактный телефон|Audi|Хорошее|500"},
    {"BrandPromptOtherCase", {"123", "МАРКА", "Хорошее", "500"}, "", EntryCase::Appended, 3, "4|123|МАРКА|Хорошее|500"},
    {"BudgetHex", {"123", "Audi", "Хорошее", "0X1f"}, "", EntryCase::Appended, 3, "4|123|Audi|Хорошее|31"},
    {"PositionNotANumber", {"123", "Audi", "Хорошее", "500"}, "один", EntryCase::Appended, 3, "4|123|Audi|Хорошее|500"},
    {"PositionOne", {"123", "Audi", "Хорошее", "500"}, "1", EntryCase::Overwritten, 0, "1|123|Audi|Хорошее|500"},
    {"PositionCount", {"123", "Audi", "Хорошее", "500"}, "3", EntryCase::Overwritten, 2, "3|123|Audi|Хорошее|500"},
    {"PositionZero", {"123", "Audi", "Хорошее", "500"}, "0", EntryCase::Unchanged, 0, ""},
    {"PositionMinusOne", {"123", "Audi", "Хорошее", "500"}, "-1", EntryCase::Unchanged, 0, ""},
    {"PositionCountPlusOne", {"123", "Audi", "Хорошее", "500"}, "4", EntryCase::Unchanged, 0, ""},
    {"PositionLowest", {"123", "Audi", "Хорошее", "500"}, "-2147483648", EntryCase::Unchanged, 0, ""},
};
// clang-format on

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds the check that car and request entries share; the two test bodies differ in the boxes, the
// list and the look of a blank row.
class EntryTest : public WindowTest, public ::testing::WithParamInterface<EntryCase> {
 protected:
  // Checks the grid and the list after one press of "Добавить запись" on a
  // list of three blank records, shown as `blank`.
  void Check(const StringGrid* grid, int count, const QStringList& before,
             const QStringList& blank) {
    const EntryCase& c = GetParam();
    if (c.outcome == EntryCase::Refused) {
      // Rows that were never filled read "||||", unlike the rows of blank records, so a grid
      // refreshed after a refusal would fail the comparison with before.
      EXPECT_EQ(Texts(), QStringList{kBadFormat});
      EXPECT_EQ(count, 3);
      EXPECT_EQ(Rows(grid), before) << "a refusal leaves the grid alone";
      return;
    }
    EXPECT_TRUE(messages.empty()) << Texts().join(';').toStdString();
    // Three blank records were created, so an append makes four and the other outcomes leave
    // three.
    EXPECT_EQ(count, c.outcome == EntryCase::Appended ? 4 : 3);
    // Starts from the rows of the blank list and applies the one change the case expects. For
    // Unchanged it stays as it is.
    QStringList expected = blank;
    if (c.outcome == EntryCase::Appended) expected << QString::fromUtf8(c.shownAs);
    if (c.outcome == EntryCase::Overwritten) expected[c.index] = QString::fromUtf8(c.shownAs);
    // The grid shows the whole list afresh, also when nothing changed.
    EXPECT_EQ(Rows(grid), expected);
  }
};

TEST_P(EntryTest, Car) {
  const EntryCase& c = GetParam();
  CreateCars(3);
  // Drops the creation message, so that Check sees only what the entry itself says.
  messages.clear();
  const QStringList before = Rows(window->StringGrid1);
  PutCar(QString::fromUtf8(c.fields[0]), QString::fromUtf8(c.fields[1]),
         QString::fromUtf8(c.fields[2]), QString::fromUtf8(c.fields[3]),
         QString::fromUtf8(c.position));
  // The commands never change the boxes.
  EXPECT_EQ(window->Edit1->text(), QString::fromUtf8(c.fields[0]));
  EXPECT_EQ(window->Edit6->text(), QString::fromUtf8(c.position));
  // A blank car's empty texts are shown as a single space and its numbers as 0, so the row reads
  // number, brand, year, condition, price.
  Check(window->StringGrid1, Cars->GetCount(), before, {"1| |0| |0", "2| |0| |0", "3| |0| |0"});
}

INSTANTIATE_TEST_SUITE_P(Cars, EntryTest, ::testing::ValuesIn(kCarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, because gtest runs each TEST_P of a suite with each row given to that suite.
// Inside EntryTest the request rows would also be entered as cars.
class RequestEntryTest : public EntryTest {};

TEST_P(RequestEntryTest, Request) {
  const EntryCase& c = GetParam();
  CreateRequests(3);
  messages.clear();
  const QStringList before = Rows(window->StringGrid2);
  PutRequest(QString::fromUtf8(c.fields[0]), QString::fromUtf8(c.fields[1]),
             QString::fromUtf8(c.fields[2]), QString::fromUtf8(c.fields[3]),
             QString::fromUtf8(c.position));
  EXPECT_EQ(window->Edit8->text(), QString::fromUtf8(c.fields[0]));
  EXPECT_EQ(window->Edit12->text(), QString::fromUtf8(c.position));
  // A request has three texts and one number, so its blank row has three spaces and a single 0.
  Check(window->StringGrid2, Requests->GetCount(), before, {"1| | | |0", "2| | | |0", "3| | | |0"});
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestEntryTest, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- record boxes and Windows-1251 --------------------------------------

TEST_F(WindowTest, RecordBoxesTakeOnlyWhatWindows1251Holds) {
  CreateCars(1);
  CreateRequests(1);
  // The five boxes whose text goes into a record as text. The boxes for numbers and file names are
  // not held to the code page here.
  for (const char* box : {"Edit1", "Edit3", "Edit8", "Edit9", "Edit10"}) {
    SCOPED_TRACE(box);
    // Windows-1251 has neither Ω nor 中, so five of the seven characters remain. The z at the end
    // shows that typing goes on after a character was dropped.
    Type(box, QStringLiteral("Ё№€ΩЖ中z"));
    EXPECT_EQ(Find<QLineEdit>(box)->text(), QStringLiteral("Ё№€Жz"));
  }
  // File names go to the system as typed.
  Type("Edit13", QStringLiteral("Ω中.dat"));
  EXPECT_EQ(window->Edit13->text(), QStringLiteral("Ω中.dat"));

  messages.clear();
  PutCar(QStringLiteral("ёлка"), "1", QStringLiteral("№1 €"), "5", "1");
  EXPECT_EQ(Row(window->StringGrid1, 1), QStringLiteral("1|Ёлка|1|№1 €|5"));
  // The stored form: the fields in Windows-1251, parted by carriage returns, without the row
  // number and with the brand's first letter made a capital.
  EXPECT_EQ(Cars->CarText(0), ToCp1251(QStringLiteral("Ёлка\r1\r№1 €\r5")).value());
}

// A telephone number copied from elsewhere often holds a non-breaking hyphen:
// the paste keeps the rest and says what it left out.
TEST_F(WindowTest, PastedTelephoneKeepsWhatARecordCanHold) {
  CreateRequests(1);
  messages.clear();
  window->Edit8->clear();
  QApplication::clipboard()->setText(QStringLiteral("+7 912 345\u201167-89"));
  // Ctrl+V sends the text through the box's own paste handling, which setText would go around.
  QTest::keyClick(window->Edit8, Qt::Key_V, Qt::ControlModifier);
  // Just the U+2011 is gone, so 345 and 67 close up, while the ordinary hyphen before 89 is kept.
  EXPECT_EQ(window->Edit8->text(), QStringLiteral("+7 912 34567-89"));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("U+2011")))
      << QToolTip::text().toStdString();
  EXPECT_TRUE(messages.empty()) << "told without a message";
  // The tooltip is shared by the whole program; hidden here, it cannot be mistaken later for a new
  // one.
  QToolTip::hideText();
  PutRequest(window->Edit8->text(), "Kia", "New", "100", "1");
  EXPECT_EQ(Row(window->StringGrid2, 1), QStringLiteral("1|+7 912 34567-89|Kia|New|100"));
}

// No box limits the length of its text.
TEST_F(WindowTest, BoxesTakeTextsOfAnyLength) {
  CreateCars(1);
  CreateRequests(1);
  // Longer than 32767, the limit a QLineEdit has by default, so a box left at that limit would cut
  // the paste. Digits suit the number boxes as well as the text boxes.
  const QString longText(40'000, QLatin1Char('7'));
  QApplication::clipboard()->setText(longText);
  for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
    SCOPED_TRACE(box->objectName().toStdString());
    if (!box->isEnabled()) continue;  // the creation panels are closed now
    box->clear();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text().size(), longText.size());
    // One more key shows that the box takes further text and has not merely stopped at this
    // length.
    QTest::keyClick(box, Qt::Key_8);
    EXPECT_EQ(box->text().size(), longText.size() + 1);
  }
  // These boxes are disabled after creation and take no keys, so their text is set directly.
  for (QLineEdit* box : {window->Edit5, window->Edit7}) {
    box->setText(longText);
    EXPECT_EQ(box->text(), longText);
  }
}

// Text put into a box past its validator cannot reach a record.
TEST_F(WindowTest, TextThatWindows1251CannotHoldIsRefused) {
  CreateCars(1);
  messages.clear();
  // setText does not ask the validator, so the Ω reaches the command, which then has to refuse it
  // on its own.
  window->Edit1->setText(QStringLiteral("Ωmega"));
  window->Edit2->setText("1");
  window->Edit3->setText("ok");
  window->Edit4->setText("5");
  Press("Button1");
  EXPECT_EQ(Texts(), QStringList{kBadFormat});
  // The blank car as it is stored: empty brand, year 0, empty condition, price 0. The refusal has
  // written nothing into it.
  EXPECT_EQ(Cars->CarText(0), Text("\r0\r\r0"));
}

// ---- sorting, showing, matching -----------------------------------------

class FilledWindowTest : public WindowTest {
 protected:
  // The values are picked to tell orders and matches apart. Cars 3 and 4 share the year 2005,
  // which shows whether sorting is stable; cars 1 and 4 share the condition Good; no two share a
  // price. Positions 1 to 4 overwrite the four blanks, so no blank record is left.
  void SetUp() override {
    WindowTest::SetUp();
    CreateCars(4);
    PutCar("Volvo", "1999", "Good", "300", "1");
    PutCar("audi", "2010", "New", "900", "2");
    PutCar("Lada", "2005", "Old", "100", "3");
    PutCar("Bmw", "2005", "Good", "500", "4");
    messages.clear();
  }
};

// The years come out newest first: 2010, 2005, 2005, 1999, with the two of 2005 in the order they
// were entered. Position 1 then means the first row of the sorted list, so the car of 2010 is the
// one replaced, not the one entered first.
TEST_F(FilledWindowTest, SortingByYearThenOverwritingPositionOne) {
  Press("Button6");
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Audi|2010|New|900", "2|Lada|2005|Old|100", "3|Bmw|2005|Good|500",
                         "4|Volvo|1999|Good|300"}));
  PutCar("Kia", "2020", "New", "700", "1");
  EXPECT_EQ(Row(window->StringGrid1, 1), QStringLiteral("1|Kia|2020|New|700"));
  EXPECT_EQ(Cars->GetCount(), 4);
  EXPECT_TRUE(messages.empty());
}

// Brands come out from A to Z. The overwrite afterwards does not sort again: the new car stays in
// row 1 although its brand would belong at the end.
TEST_F(FilledWindowTest, SortingByBrandThenOverwritingPositionOne) {
  Press("Button5");
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Audi|2010|New|900", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100",
                         "4|Volvo|1999|Good|300"}));
  PutCar("Zaz", "1980", "Old", "50", "1");
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Zaz|1980|Old|50", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100",
                         "4|Volvo|1999|Good|300"}));
}

// The messages are cleared between the two presses, so the text is checked for the second one; the
// first shows that matching without a request list does no harm to what follows.
TEST_F(FilledWindowTest, MatchingBeforeAnyRequestRowIsSelected) {
  Press("Button7");  // no request list at all
  CreateRequests(2);
  messages.clear();
  Press("Button7");  // a list, but no row chosen by the user yet
  EXPECT_EQ(Texts(), QStringList{kSelectRequest});
  EXPECT_EQ(Cars->GetSelectionCount(), 0);
}

// A car matches when its brand, its condition or its price equals the request's, one of them being
// enough. This request therefore has to miss on all three: no car has its brand, the condition
// Broken or the price 1.
TEST_F(FilledWindowTest, MatchingThatFindsNothingLeavesTheGridAsItWas) {
  CreateRequests(1);
  PutRequest("1", "Kia", "Broken", "1", "1");
  ClickRequestRow(1);
  ASSERT_EQ(SelectedRequestRow, 1);
  Press("Button5");
  const QStringList before = Rows(window->StringGrid1);
  messages.clear();
  Press("Button7");
  EXPECT_EQ(Texts(), QStringList{kNoMatch});
  EXPECT_FALSE(messages[0].busyCursor);
  EXPECT_EQ(Rows(window->StringGrid1), before);
}

// No car has the requested brand. Cars 1 and 4 match by the condition Good and car 3 by the price
// 100. They appear in list order and are numbered anew from 1.
TEST_F(FilledWindowTest, MatchingShowsTheMatchesUntilTheListIsShownAgain) {
  CreateRequests(2);
  PutRequest("1", "Kia", "Good", "100", "2");  // condition Good, price 100
  ClickRequestRow(2);
  messages.clear();
  Press("Button7");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Volvo|1999|Good|300", "2|Lada|2005|Old|100", "3|Bmw|2005|Good|500"}));
  EXPECT_EQ(window->StringGrid1->Cell(4, 0), QStringLiteral("Цена")) << "car headings stay";
  // All four cars are back, so matching changed what the grid shows and not the list.
  Press("Button8");
  EXPECT_EQ(Rows(window->StringGrid1).size(), 4);
}

// Grid and selection part ways here: the second match empties the stored selection, but the rows
// of the first stay on the screen because nothing new is shown.
TEST_F(FilledWindowTest, MatchingThatFindsNothingKeepsThePreviousMatches) {
  CreateRequests(1);
  PutRequest("1", "Kia", "Good", "100", "1");
  ClickRequestRow(1);
  Press("Button7");
  const QStringList matches = Rows(window->StringGrid1);
  ASSERT_EQ(matches.size(), 3);
  PutRequest("1", "Kia", "Broken", "1", "1");
  ClickRequestRow(1);
  messages.clear();
  Press("Button7");
  EXPECT_EQ(Texts(), QStringList{kNoMatch});
  EXPECT_EQ(Cars->GetSelectionCount(), 0);
  EXPECT_EQ(Rows(window->StringGrid1), matches);
}

// A grid shows its list as it was when it was last shown: whatever changes
// the list without a view (a command that failed after the change) leaves
// the rows as they were, and the next view shows the change.
struct UnshownChange {
  const char* name;
  // Works on the global lists directly and not through a button, so no view follows. It captures
  // nothing, as the lists exist only once a test runs.
  std::function<void()> change;
  QStringList carsShownAfter;      // by "Вывести все машины"
  QStringList requestsShownAfter;  // by a missing file's reload
};

// Starts from the filled cars and runs one change per table row. SetCar and SetRequest count
// records from 0, so index 1 in the table shows up in grid row 2.
class UnshownChangeTest : public FilledWindowTest,
                          public ::testing::WithParamInterface<UnshownChange> {};

void PrintTo(const UnshownChange& c, std::ostream* os) {
  *os << c.name;
}

// What FilledWindowTest::SetUp leaves behind, in the order of entry; a change there has to be made
// here too. It stands before the tables that copy it, because objects at file level are
// initialised in the order they are defined.
const QStringList kFilledCars = {"1|Volvo|1999|Good|300", "2|Audi|2010|New|900",
                                 "3|Lada|2005|Old|100", "4|Bmw|2005|Good|500"};
// The requests that the test enters itself. After the row number comes the phone, which is also
// just 1 and 2.
const QStringList kTwoRequests = {"1|1|Kia|Good|100", "2|2|Lada|Old|7"};

// clang-format off
const UnshownChange kUnshownChanges[] = {
    {"SetCar", [] { Cars->SetCar("Kia", 2020, "New", 1, 1); },
     {"1|Volvo|1999|Good|300", "2|Kia|2020|New|1", "3|Lada|2005|Old|100", "4|Bmw|2005|Good|500"},
     kTwoRequests},
    {"AddCar", [] { Cars->AddCar("Kia", 2020, "New", 1); },
     kFilledCars + QStringList{"5|Kia|2020|New|1"}, kTwoRequests},
    {"SortByBrand", [] { Cars->Sort(1); },
     {"1|Audi|2010|New|900", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100", "4|Volvo|1999|Good|300"},
     kTwoRequests},
    {"SortByYear", [] { Cars->Sort(0); },
     {"1|Audi|2010|New|900", "2|Lada|2005|Old|100", "3|Bmw|2005|Good|500", "4|Volvo|1999|Good|300"},
     kTwoRequests},
    {"ClearCars", [] { Cars->Clear(); }, {}, kTwoRequests},
    {"SelectFor", [] { Cars->SelectFor("Lada", "", 0); }, kFilledCars, kTwoRequests},
    {"SetRequest", [] { Requests->SetRequest("9", "Opel", "bad", 5, 0); }, kFilledCars,
     {"1|9|Opel|Bad|5", "2|2|Lada|Old|7"}},
    {"AddRequest", [] { Requests->AddRequest("3", "Opel", "bad", 5); }, kFilledCars,
     kTwoRequests + QStringList{"3|3|Opel|Bad|5"}},
    {"ClearRequests", [] { Requests->Clear(); }, kFilledCars, {}},
};
// clang-format on

TEST_P(UnshownChangeTest, LeavesTheRowsUntilTheNextView) {
  // Shows both lists, changes one of them without a view, and expects the old rows; then shows
  // both again and expects the new ones.
  CreateRequests(2);
  PutRequest("1", "Kia", "Good", "100", "1");
  PutRequest("2", "Lada", "Old", "7", "2");
  Press("Button8");
  ASSERT_EQ(Rows(window->StringGrid1), kFilledCars);
  ASSERT_EQ(Rows(window->StringGrid2), kTwoRequests);
  const int current = window->StringGrid1->CurrentRow();
  // Rows drawn before the change are drawn again after it.
  window->StringGrid1->grab();
  window->StringGrid2->grab();
  GetParam().change();
  // Lets pending repaints and queued updates run, so a grid that read its list while painting
  // would give itself away in the checks below.
  QApplication::processEvents();
  window->StringGrid1->grab();
  EXPECT_EQ(Rows(window->StringGrid1), kFilledCars);
  EXPECT_EQ(Rows(window->StringGrid2), kTwoRequests);
  EXPECT_EQ(window->StringGrid1->CurrentRow(), current);

  messages.clear();
  Press("Button8");
  // The request half has no button that just shows its list. A file that is not there serves
  // instead: after the warning the unchanged list is shown again.
  LoadRequestsFrom(dir_.filePath("missing"));
  EXPECT_EQ(Texts(), QStringList{kNoFile});
  EXPECT_EQ(Rows(window->StringGrid1), GetParam().carsShownAfter);
  EXPECT_EQ(Rows(window->StringGrid2), GetParam().requestsShownAfter);
}

INSTANTIATE_TEST_SUITE_P(Changes, UnshownChangeTest, ::testing::ValuesIn(kUnshownChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Overwriting a record of the list the grid shows: the grid shows the change.
TEST_F(FilledWindowTest, OverwritingTheShownListsShowsTheChange) {
  CreateRequests(2);
  PutRequest("1", "Kia", "Good", "100", "1");
  Press("Button8");
  // Written while the full list is on the screen, so the grid has to replace row 2 and keep its
  // neighbours.
  PutCar("Zaz", "1980", "Old", "50", "2");
  PutRequest("2", "Opel", "New", "5", "2");
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|Volvo|1999|Good|300", "2|Zaz|1980|Old|50",
                                                    "3|Lada|2005|Old|100", "4|Bmw|2005|Good|500"}));
  EXPECT_EQ(Rows(window->StringGrid2), QStringList({"1|1|Kia|Good|100", "2|2|Opel|New|5"}));
}

// A sort of the cars the grid shows: the view after it has every sorted row,
// and a match afterwards shows the matches while the list stays sorted.
TEST_F(FilledWindowTest, SortingTheShownListThenMatching) {
  // Three views in a row, by entry, by year and by brand. The last must keep no row of the earlier
  // two.
  Press("Button8");
  Press("Button6");
  Press("Button5");
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Audi|2010|New|900", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100",
                         "4|Volvo|1999|Good|300"}));
  CreateRequests(1);
  // Only the condition Good can match, since no car has this brand or the price 1. The two matches
  // come in the sorted order of the list, not in the order of entry.
  PutRequest("1", "Kia", "Good", "1", "1");
  ClickRequestRow(1);
  EXPECT_EQ(TakeTexts(), QStringList{kRequestsCreated});
  Press("Button7");
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Bmw|2005|Good|500", "2|Volvo|1999|Good|300"}));
  Press("Button6");  // stable: Bmw stays before Lada
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Audi|2010|New|900", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100",
                         "4|Volvo|1999|Good|300"}));
  EXPECT_TRUE(messages.empty());
}

// A sort or an overwrite of the list its grid shows that fails (memory runs
// out at any of its allocations) leaves the list as it was; the grid shows
// it, row for row, and the failure is reported.
struct ShownList {
  // Object name of the grid that shows the list.
  const char* grid;
  // Called anew after each attempt, since the list's contents change while the table stays the
  // same.
  std::vector<Text> (*texts)();  // its records' texts, in order
};

// Takes no argument so that it fits ShownList::texts. It looks at the global list when called, so
// the list has to exist by then.
std::vector<Text> CarTexts() {
  return CarTexts(*Cars);
}
// The same for the request list.
std::vector<Text> RequestTexts() {
  return RequestTexts(*Requests);
}

const ShownList kShownCars = {"StringGrid1", CarTexts};
const ShownList kShownRequests = {"StringGrid2", RequestTexts};

struct FailedChange {
  const char* name;
  ShownList list;
  // Typed before the press; texts too long for a string to hold without the
  // heap, so that handing them to the list allocates.
  std::vector<std::pair<const char*, QString>> boxes;
  // Called directly instead of through a click, so the allocations counted are the command's own
  // and not those of delivering a mouse event.
  void (TForm1::*handler)(QObject* sender);  // the button's
  QStringList rowsAfter;                     // once the command goes through
};

void PrintTo(const FailedChange& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const FailedChange kFailedChanges[] = {
    {"SortByBrand", kShownCars, {}, &TForm1::Button5Click,
     {"1|Audi|2010|New|900", "2|Bmw|2005|Good|500", "3|Lada|2005|Old|100", "4|Volvo|1999|Good|300"}},
    {"SortByYear", kShownCars, {}, &TForm1::Button6Click,
     {"1|Audi|2010|New|900", "2|Lada|2005|Old|100", "3|Bmw|2005|Good|500", "4|Volvo|1999|Good|300"}},
    {"OverwriteCar", kShownCars,
     {{"Edit1", "Mercedes-Benz Sprinter"}, {"Edit2", "2020"}, {"Edit3", "Like new, one owner"},
      {"Edit4", "700"}, {"Edit6", "2"}},
     &TForm1::Button1Click,
     {"1|Volvo|1999|Good|300", "2|Mercedes-Benz Sprinter|2020|Like new, one owner|700",
      "3|Lada|2005|Old|100", "4|Bmw|2005|Good|500"}},
    {"OverwriteRequest", kShownRequests,
     {{"Edit8", "+7 495 123-45-67 ext 89"}, {"Edit9", "Opel"}, {"Edit10", "new"},
      {"Edit11", "5"}, {"Edit12", "2"}},
     &TForm1::Button4Click,
     {"1|1|Kia|Good|100", "2|+7 495 123-45-67 ext 89|Opel|New|5"}},
};
// clang-format on

class FailedChangeTest : public FilledWindowTest,
                         public ::testing::WithParamInterface<FailedChange> {
 protected:
  // Has to be done before allocations are made to fail, since typing allocates too.
  void TypeBoxes() {
    for (const auto& [box, text] : GetParam().boxes) Type(box, text);
  }
};

// Runs the command again and again, each time with a later allocation failing, and checks list,
// rows, current row, message and cursor after each attempt. The list may be in one of two states,
// untouched or completely changed.
TEST_P(FailedChangeTest, KeepsTheRowsAndReportsOutOfMemory) {
  const FailedChange& c = GetParam();
  CreateRequests(2);
  PutRequest("1", "Kia", "Good", "100", "1");
  PutRequest("2", "Lada", "Old", "7", "2");
  Press("Button8");
  messages.clear();
  StringGrid* grid = Find<StringGrid>(c.list.grid);
  const QStringList rows = Rows(grid);
  const int rowCount = grid->RowCount();
  const int current = grid->CurrentRow();
  const std::vector<Text> records = c.list.texts();
  // There must be one row per record before the start; otherwise comparing rows with records below
  // would prove nothing.
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(records.size()));
  grid->grab();  // rows drawn before the failure are drawn again after it

  // The list as the command leaves it when it goes through: the rows after
  // it, without their numbers.
  std::vector<Text> changed;
  for (const QString& row : c.rowsAfter) {
    // Cuts off the row number and turns the bars into carriage returns: "2|Bmw|2005|Good|500"
    // becomes the four fields parted by returns, in Windows-1251, the form in which the lists give
    // their texts.
    changed.push_back(
        ToCp1251(row.section(QLatin1Char('|'), 1).replace(QLatin1Char('|'), QLatin1Char('\r')))
            .value());
  }
  // Copies for the last run below: by then the loop has left the list changed, and the command is
  // to be tried on the list as it was.
  const Kolvaren cars = *Cars;
  const Kolvaren2 requests = *Requests;

  // The command's first allocation fails, then its second, and so on, until
  // the change itself has gone through: the list is as it was; after the
  // change only showing the list can fail, and then the list is changed.
  // Either way the grid shows the rows it showed.
  TypeBoxes();
  bool changedAlready = false;
  // An attempt that fails before the change leaves the list as it was, so the next can start from
  // the same records with n one higher. The bound of 400 only keeps the loop from running on if
  // the change is never seen.
  for (long n = 1; !changedAlready && n < 400; ++n) {
    FailAllocationOnThisThread(n);
    (window.get()->*c.handler)(nullptr);
    // Switched off before the checks, which allocate themselves. A false result means that no
    // allocation failed in this attempt, so trying a higher n is pointless.
    if (!StopFailingAllocations()) break;
    const std::vector<Text> now = c.list.texts();
    changedAlready = now == changed;
    // A state between the two, such as a list sorted half-way, fails here.
    ASSERT_TRUE(now == records || changedAlready) << "allocation " << n;
    EXPECT_EQ(grid->RowCount(), rowCount);
    EXPECT_EQ(Rows(grid), rows) << "allocation " << n;
    EXPECT_EQ(grid->CurrentRow(), current);
    // Painting must not fetch the changed records either, so the rows are compared again after a
    // repaint.
    grid->grab();
    EXPECT_EQ(Rows(grid), rows);
    ASSERT_EQ(messages.size(), 1U) << "allocation " << n;
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_EQ(messages[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(messages[0].text, QStringLiteral("Out of memory."));
    EXPECT_FALSE(messages[0].busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Each attempt is checked for exactly one message, so the record starts empty for the next.
    messages.clear();
  }
  // Reached without a change if the loop ended early or hit its bound; the test would then not
  // have covered a failure after the change.
  ASSERT_TRUE(changedAlready) << "the change met no failure";

  // Nothing is left half-done: the same command on the list as it was goes
  // through now.
  *Cars = cars;
  *Requests = requests;
  (window.get()->*c.handler)(nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(grid), c.rowsAfter);
}

INSTANTIATE_TEST_SUITE_P(Changes, FailedChangeTest, ::testing::ValuesIn(kFailedChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the typical road ---------------------------------------------------

TEST_F(WindowTest, TypicalRoad) {
  // One session from start to end: create, enter a car, load requests, choose one, match, and show
  // the whole list again, with the messages checked after the steps.
  CreateCars(5);
  EXPECT_EQ(TakeTexts(), QStringList{kCarsCreated});
  EXPECT_EQ(window->StringGrid1->RowCount(), 6);

  PutCar("toyota", "2015", "хорошее", "15000", "2");
  EXPECT_TRUE(TakeTexts().isEmpty());
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1| |0| |0", "2|Toyota|2015|Хорошее|15000",
                                                    "3| |0| |0", "4| |0| |0", "5| |0| |0"}));

  // Request 3 can match by brand alone: no car in the list has the condition Old or the price 7,
  // and the blank cars match on nothing.
  const QString file = WriteFile("Zapros.txt", EncodeAll(std::vector<RequestRecord>{
                                                   {"111", "Audi", "New", 1},
                                                   {"222", "Bmw", "New", 2},
                                                   {"333", "Toyota", "Old", 7},
                                                   {"444", "Kia", "New", 3},
                                               }));
  // One blank request is enough to open the panel; the load replaces the list, so row 3 exists
  // because of the file.
  CreateRequests(1);
  EXPECT_EQ(TakeTexts(), QStringList{kRequestsCreated});
  LoadRequestsFrom(file);
  EXPECT_TRUE(TakeTexts().isEmpty());
  EXPECT_EQ(Row(window->StringGrid2, 3), QStringLiteral("3|333|Toyota|Old|7"));

  ClickRequestRow(3);
  EXPECT_EQ(SelectedRequestRow, 3);
  Press("Button7");
  EXPECT_TRUE(TakeTexts().isEmpty());
  // The match is numbered 1 although the car is second in the list; after Button8 it is back in
  // row 2.
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|Toyota|2015|Хорошее|15000"}));

  Press("Button8");
  EXPECT_EQ(Rows(window->StringGrid1).size(), 5);
  EXPECT_EQ(Row(window->StringGrid1, 2), QStringLiteral("2|Toyota|2015|Хорошее|15000"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- loading ------------------------------------------------------------

TEST_F(WindowTest, LoadingCarsReplacesTheListAndShowsIt) {
  CreateCars(2);
  // The ten bytes behind the third record are too few for a fourth, so three rows are expected.
  // The Cyrillic file name also shows that the name gets from the box to the file system intact.
  const QString path = WriteFile(
      QStringLiteral("машины.dat"),
      EncodeAll(std::vector<CarRecord>{
          {"Opel", 2001, "Good", 10}, {"Ford", 1995, "Old", 20}, {"Fiat", 2003, "New", 30}}),
      10);
  messages.clear();
  LoadCarsFrom(path);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Opel|2001|Good|10", "2|Ford|1995|Old|20", "3|Fiat|2003|New|30"}));
}

// A file one byte short of a car record and an empty file both hold no whole record. Both loads
// succeed and leave empty lists, and no message is needed for the grids to shrink.
TEST_F(WindowTest, LoadingAFileWithoutAWholeRecordLeavesTheHeadingRowAlone) {
  CreateCars(3);
  CreateRequests(3);
  LoadCarsFrom(WriteFile("short.cars", {}, CarFileRecord::kSize - 1));
  LoadRequestsFrom(WriteFile("short.req", {}, 0));
  EXPECT_EQ(Cars->GetCount(), 0);
  EXPECT_EQ(Requests->GetCount(), 0);
  // One row, not two: a list loaded empty leaves the headings alone, unlike the grid of a new
  // window with its blank row beneath them.
  EXPECT_EQ(window->StringGrid1->RowCount(), 1);
  EXPECT_EQ(window->StringGrid2->RowCount(), 1);
  EXPECT_EQ(window->StringGrid1->Cell(1, 0), QStringLiteral("Марка"));
}

// Tells how to turn the path of an existing file into one that names nothing. Two of the three
// differ from it by a single space, so a loader that trimmed the name would find the file and the
// test would fail.
struct MissingFileCase {
  const char* name;
  const char* suffix;  // appended to the path of an existing file
};

const MissingFileCase kMissingFiles[] = {
    {"Absent", ".missing"},
    {"TrailingSpace", " "},
    {"LeadingSpace", nullptr},  // a space before the whole path
};

void PrintTo(const MissingFileCase& c, std::ostream* os) {
  *os << c.name;
}

class MissingFileTest : public WindowTest, public ::testing::WithParamInterface<MissingFileCase> {
 protected:
  // A null suffix selects the space in front, which also means that the path no longer starts at
  // the root.
  QString NameFor(const QString& existing) const {
    const MissingFileCase& c = GetParam();
    return c.suffix ? existing + QString::fromUtf8(c.suffix) : QStringLiteral(" ") + existing;
  }
};

// The name goes to the loader untrimmed; the warning comes, then the
// unchanged list is shown again.
TEST_P(MissingFileTest, CarsAreShownUnchanged) {
  // One match is put on the screen first. Finding both cars in the grid at the end proves that the
  // whole list was shown again after the warning and that the earlier rows were not simply left
  // there.
  CreateCars(2);
  PutCar("Audi", "2001", "Good", "5", "1");
  CreateRequests(1);
  PutRequest("1", "Audi", "x", "1", "1");
  ClickRequestRow(1);
  Press("Button7");
  // A real file, so only the altered name keeps this car from being loaded in place of the list.
  const QString existing =
      WriteFile("cars.dat", EncodeAll(std::vector<CarRecord>{{"Opel", 1, "x", 1}}));
  messages.clear();
  LoadCarsFrom(NameFor(existing));
  ASSERT_EQ(Texts(), QStringList{kNoFile});
  EXPECT_EQ(messages[0].kind, MessageKind::Warning);
  EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
  EXPECT_FALSE(messages[0].busyCursor);
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|Audi|2001|Good|5", "2| |0| |0"}));
}

// Position 2 leaves request 1 blank. The condition typed as x is shown as X, because its first
// letter is made a capital.
TEST_P(MissingFileTest, RequestsAreShownUnchanged) {
  CreateRequests(2);
  PutRequest("1", "Audi", "x", "1", "2");
  const QString existing =
      WriteFile("req.dat", EncodeAll(std::vector<RequestRecord>{{"9", "Opel", "x", 1}}));
  messages.clear();
  LoadRequestsFrom(NameFor(existing));
  ASSERT_EQ(Texts(), QStringList{kNoFile});
  EXPECT_EQ(messages[0].kind, MessageKind::Warning);
  EXPECT_EQ(Rows(window->StringGrid2), QStringList({"1| | | |0", "2|1|Audi|X|1"}));
}

INSTANTIATE_TEST_SUITE_P(Names, MissingFileTest, ::testing::ValuesIn(kMissingFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// An input/output error half-way: the report shows it, the grid is not
// refreshed, the list keeps what was read, and the window goes on working.
TEST_F(WindowTest, InputOutputErrorWhileLoadingCars) {
  CreateCars(3);
  Press("Button8");
  const QStringList before = Rows(window->StringGrid1);
  // One car is read, then the next read fails.
  FailAfter(EncodeAll(std::vector<CarRecord>{{"Opel", 2001, "Good", 10}}));
  messages.clear();
  // The name still in the box plays no part, since the replaced opener ignores it.
  Press("Button9");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(messages[0].text, QStringLiteral("Read beyond end of file."));
  EXPECT_FALSE(messages[0].busyCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Rows(window->StringGrid1), before);
  // The list was cleared and then got the one car read before the error, while the grid still
  // shows the three rows from before the load.
  EXPECT_EQ(Cars->GetCount(), 1);

  // Still usable: a later command works and a later load starts afresh.
  SetRecordFileOpener({});
  messages.clear();
  Press("Button8");
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|Opel|2001|Good|10"}));
  // Two cars and no trace of the earlier one: a new load does not add to what a failed load left.
  LoadCarsFrom(
      WriteFile("two.cars", EncodeAll(std::vector<CarRecord>{{"A", 1, "B", 2}, {"C", 3, "D", 4}})));
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|A|1|B|2", "2|C|3|D|4"}));
  EXPECT_TRUE(messages.empty());
}

// Memory that runs out half-way through a load of the shown list: the rows
// the grid showed stay, and the list keeps what was read.
TEST_F(FilledWindowTest, OutOfMemoryWhileLoadingCarsKeepsTheRows) {
  Press("Button8");
  FailAfter(EncodeAll(std::vector<CarRecord>{{"Opel", 2001, "Good", 10}}),
            ReadFailure::OutOfMemory);
  messages.clear();
  Press("Button9");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages[0].text, QStringLiteral("Out of memory."));
  EXPECT_EQ(Rows(window->StringGrid1), kFilledCars);
  // Four rows on the screen and one car in the list; the two agree again at the next view.
  EXPECT_EQ(Cars->GetCount(), 1);
}

// The empty position appends, so the grid shows three rows: two blank requests and the entered
// one. They stay on the screen although the list ends with the one request read before memory ran
// out.
TEST_F(WindowTest, OutOfMemoryWhileLoadingRequestsKeepsTheRows) {
  CreateRequests(2);
  PutRequest("1", "Audi", "x", "1", "");
  const QStringList before = Rows(window->StringGrid2);
  FailAfter(EncodeAll(std::vector<RequestRecord>{{"1", "Audi", "New", 900}}),
            ReadFailure::OutOfMemory);
  messages.clear();
  Press("Button10");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].text, QStringLiteral("Out of memory."));
  EXPECT_EQ(Rows(window->StringGrid2), before);
  EXPECT_EQ(Requests->GetCount(), 1);
}

// Here the very first read fails. The list ends empty all the same, which shows that it is cleared
// before the first record arrives, and the three rows stay in the grid.
TEST_F(WindowTest, InputOutputErrorWhileLoadingRequests) {
  CreateRequests(2);
  PutRequest("1", "Audi", "x", "1", "");
  const QStringList before = Rows(window->StringGrid2);
  FailAfter({});
  messages.clear();
  Press("Button10");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages[0].text, QStringLiteral("Read beyond end of file."));
  EXPECT_EQ(Rows(window->StringGrid2), before);
  EXPECT_EQ(Requests->GetCount(), 0);
}

// ---- loading the cars while they are matched ----------------------------

// However a car load ends, it leaves the matches alone: the selection keeps
// its count and its rows, and a grid that still shows them (the load failed
// or was cancelled) shows them under the same title.
enum class LoadEnd { Complete, InputOutputError, OutOfMemory, CannotOpen, Cancelled };

// Keeps apart what the grid shows right after the load and what the list holds, seen later through
// Button8. A load that fails part-way keeps the matches on the screen but leaves the one car it
// read in the list; a cancelled load leaves the old cars there.
struct MatchedLoadCase {
  const char* name;
  LoadEnd end;
  // The message texts expected from the load, in order; empty if it ends without a word.
  QStringList said;
  bool showsMatches;     // the car grid is not shown afresh
  QStringList carsThen;  // by "Вывести все машины" afterwards
};

void PrintTo(const MatchedLoadCase& c, std::ostream* os) {
  *os << c.name;
}

// The car list after a load that read one record and then failed.
const QStringList kOpel = {"1|Opel|2001|Good|10"};

// clang-format off
const MatchedLoadCase kMatchedLoads[] = {
    {"Complete", LoadEnd::Complete, {}, false, {"1|Opel|2001|Good|10", "2|Ford|1995|Old|20"}},
    {"InputOutputError", LoadEnd::InputOutputError, {"Read beyond end of file."}, true, kOpel},
    {"OutOfMemory", LoadEnd::OutOfMemory, {"Out of memory."}, true, kOpel},
    {"CannotOpen", LoadEnd::CannotOpen, {kNoFile}, false, kFilledCars},
    {"Cancelled", LoadEnd::Cancelled, {}, true, kFilledCars},
};
// clang-format on

class MatchedLoadTest : public FilledWindowTest,
                        public ::testing::WithParamInterface<MatchedLoadCase> {
 protected:
  // Presses the car load button and cancels the progress dialog once it shows.
  void PressLoadAndCancel() {
    // Press returns only when the load has ended, so the cancelling has to come from a timer that
    // fires while the load is running.
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      // Ticks before the dialog is visible do nothing, and ticks after the first Escape do nothing
      // either, so the key is sent once.
      if (cancelled || dialog == nullptr || !dialog->isVisible()) return;
      cancelled = true;
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start();
    Press("Button9");
    // A load that finished before its dialog came up would otherwise look like a cancelled one.
    EXPECT_TRUE(cancelled) << "the dialog never showed";
  }

  // Reads the matches from the car list and not from the grid, so they can be compared even when
  // the grid has gone on to show something else.
  std::vector<Text> SelectionTexts() const {
    std::vector<Text> texts;
    for (std::int32_t i = 0; i < Cars->GetSelectionCount(); ++i) {
      texts.push_back(Cars->SelectionText(i));
    }
    return texts;
  }
};

// Matches three cars, ends a load in one of five ways, and checks the stored matches twice: right
// after the load and again after the whole list was shown.
TEST_P(MatchedLoadTest, LeavesTheMatchesAlone) {
  const MatchedLoadCase& c = GetParam();
  CreateRequests(1);
  PutRequest("1", "Kia", "Good", "100", "1");  // condition Good, price 100
  ClickRequestRow(1);
  Press("Button7");
  const std::vector<Text> matched = SelectionTexts();
  ASSERT_EQ(matched.size(), 3U);
  const QStringList matches = Rows(window->StringGrid1);
  ASSERT_EQ(matches,
            QStringList({"1|Volvo|1999|Good|300", "2|Lada|2005|Old|100", "3|Bmw|2005|Good|500"}));
  // Remembered while the matches are on the screen, so the later comparison needs no wording of
  // its own.
  const QString title = window->CarGridTitle();
  const std::vector<Bytes> opel = EncodeAll(std::vector<CarRecord>{{"Opel", 2001, "Good", 10}});
  messages.clear();

  switch (c.end) {
    case LoadEnd::Complete:
      LoadCarsFrom(
          WriteFile("two.cars", EncodeAll(std::vector<CarRecord>{{"Opel", 2001, "Good", 10},
                                                                 {"Ford", 1995, "Old", 20}})));
      break;
    case LoadEnd::InputOutputError:
      FailAfter(opel);
      Press("Button9");
      break;
    case LoadEnd::OutOfMemory:
      FailAfter(opel, ReadFailure::OutOfMemory);
      Press("Button9");
      break;
    // Needs no special opener: a name in the scratch folder that no file has is enough.
    case LoadEnd::CannotOpen:
      LoadCarsFrom(dir_.filePath("missing.cars"));
      break;
    case LoadEnd::Cancelled:
      // Far more records than the test waits for.
      SetRecordFileOpener(SlowOpenerFor(5'000, std::chrono::milliseconds(2)));
      Type("Edit13", "cars.slow");
      PressLoadAndCancel();
      break;
  }

  EXPECT_EQ(TakeTexts(), c.said);
  // Holds for all five endings, even the complete load that replaced the cars these matches came
  // from. The selection therefore cannot depend on what the list holds at the moment.
  EXPECT_EQ(Cars->GetSelectionCount(), 3);
  EXPECT_EQ(SelectionTexts(), matched);
  if (c.showsMatches) {
    EXPECT_EQ(Rows(window->StringGrid1), matches);
    EXPECT_EQ(window->CarGridTitle(), title);
  } else {
    // The title that goes with the whole list, which these two endings show: the loaded cars, or
    // the old ones after the warning.
    EXPECT_EQ(window->CarGridTitle(), QStringLiteral("Машины"));
  }
  SetRecordFileOpener({});
  Press("Button8");
  // The grid shows the list itself now, which tells what the load did to it, while the selection
  // is checked to be unmoved once more.
  EXPECT_EQ(Rows(window->StringGrid1), c.carsThen);
  EXPECT_EQ(Cars->GetSelectionCount(), 3);
  EXPECT_EQ(SelectionTexts(), matched);
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, MatchedLoadTest, ::testing::ValuesIn(kMatchedLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the selected request row -------------------------------------------

TEST_F(FilledWindowTest, SelectedRowFollowsReloadsAsTheGridReportsIt) {
  // Goes through loads of 5, 3, 5, 0 and 2 requests while a row is selected. The stored row
  // changes when the grid reports a move, and not because the list got shorter.
  CreateRequests(1);
  const QString five = WriteFile("five.req", EncodeAll(kFiveRequests));
  const QString three = WriteFile(
      "three.req",
      EncodeAll(std::vector<RequestRecord>(kFiveRequests.begin(), kFiveRequests.begin() + 3)));
  const QString two = WriteFile("two.req", EncodeAll(std::vector<RequestRecord>(
                                               kFiveRequests.begin(), kFiveRequests.begin() + 2)));
  // Seven bytes are no whole record, so this load leaves an empty list.
  const QString none = WriteFile("none.req", {}, 7);
  LoadRequestsFrom(five);
  ClickRequestRow(5);
  EXPECT_EQ(SelectedRequestRow, 5);
  LoadRequestsFrom(three);
  EXPECT_EQ(SelectedRequestRow, 3) << "the grid reports its new last row";
  LoadRequestsFrom(five);
  ClickRequestRow(5);
  LoadRequestsFrom(none);
  // Without data rows the grid has no row to move to and reports nothing, so the old number stays
  // although the list is empty.
  EXPECT_EQ(SelectedRequestRow, 5);
  LoadRequestsFrom(two);
  EXPECT_EQ(SelectedRequestRow, 5) << "kept until the user selects a row";
  ClickRequestRow(2);
  EXPECT_EQ(SelectedRequestRow, 2);
  ClickRequestRow(2);
  EXPECT_EQ(SelectedRequestRow, 2);
  ClickRequestRow(1, Qt::ShiftModifier);
  EXPECT_EQ(SelectedRequestRow, 2) << "Shift+click only extends the block";
}

// A request list loaded empty after a selection: the stored row names no
// request, so matching asks for one and reads nothing.
TEST_F(FilledWindowTest, StaleSelectionAfterLoadingAFileWithoutRecords) {
  CreateRequests(1);
  LoadRequestsFrom(WriteFile("five.req", EncodeAll(kFiveRequests)));
  ClickRequestRow(4);
  Press("Button8");
  const QStringList before = Rows(window->StringGrid1);
  LoadRequestsFrom(WriteFile("none.req", {}, RequestFileRecord::kSize - 1));
  // The number outlives the list it came from. Two requests follow below, and row 4 names neither
  // of them.
  ASSERT_EQ(SelectedRequestRow, 4);
  LoadRequestsFrom(WriteFile("two.req", EncodeAll(std::vector<RequestRecord>(
                                            kFiveRequests.begin(), kFiveRequests.begin() + 2))));
  messages.clear();
  Press("Button7");
  EXPECT_EQ(Texts(), QStringList{kSelectRequest});
  EXPECT_EQ(Rows(window->StringGrid1), before);
  EXPECT_EQ(Cars->GetSelectionCount(), 0);
}

// Once the request grid has shown no rows, the rows a later load brings show
// nothing as selected: the stored row, which matching goes on using, names a
// request the user never picked. A click or a key picks one again.
TEST_F(FilledWindowTest, RowsBackAfterAnEmptyLoadShowNoSelectedRequest) {
  // Selects row 4, loads an empty file and then the five requests again. Stored row and highlight
  // differ from then on, until a key or a click brings them together.
  CreateRequests(1);
  const QString five = WriteFile("five.req", EncodeAll(kFiveRequests));
  LoadRequestsFrom(five);
  ClickRequestRow(4);
  LoadRequestsFrom(WriteFile("none.req", {}, 0));
  LoadRequestsFrom(five);
  StringGrid* grid = window->StringGrid2;
  EXPECT_EQ(SelectedRequestRow, 4);
  // Row 0 is the heading row, so no request is current.
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_TRUE(grid->Highlighted() == StringGrid::Block{});

  // Matching still uses the stored row: request 4, Volvo or Good or 4000.
  messages.clear();
  Press("Button7");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(window->StringGrid1),
            QStringList({"1|Volvo|1999|Good|300", "2|Bmw|2005|Good|500"}));

  // A key starts from the first request and is reported like any move.
  grid->setFocus();
  // From row 0 one step down leads to row 1. The earlier row 4 is not the starting point, though
  // it is still the stored one.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(SelectedRequestRow, 1);
  EXPECT_EQ(grid->CurrentRow(), 1);
  EXPECT_TRUE(grid->Highlighted() == (StringGrid::Block{1, 1, 0, 4}));
  QTest::keyClick(grid, Qt::Key_Down);
  // With a current row again, the next key moves on from it and the stored row follows.
  EXPECT_EQ(SelectedRequestRow, 2);

  // So does a click, after the next empty load.
  LoadRequestsFrom(WriteFile("none2.req", {}, 0));
  LoadRequestsFrom(five);
  EXPECT_EQ(grid->CurrentRow(), 0);
  ClickRequestRow(3);
  EXPECT_EQ(SelectedRequestRow, 3);
  EXPECT_EQ(grid->CurrentRow(), 3);
}

// A load that failed after clearing the list leaves old rows on the screen;
// selecting one of them selects no request.
TEST_F(FilledWindowTest, StaleSelectionAfterAFailedLoad) {
  // The failed load leaves five old rows over a list of one request, so the number of rows cannot
  // tell whether a selected row names a request.
  CreateRequests(1);
  LoadRequestsFrom(WriteFile("five.req", EncodeAll(kFiveRequests)));
  FailAfter(EncodeAll(std::vector<RequestRecord>{{"1", "Audi", "New", 900}}));
  messages.clear();
  Press("Button10");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  // The headings and the five requests of the first load.
  ASSERT_EQ(window->StringGrid2->RowCount(), 6) << "the old rows stay";
  ASSERT_EQ(Requests->GetCount(), 1);
  ClickRequestRow(4);
  // The click is taken and the number stored; it is matching that has to compare it with the
  // count, which is 1.
  ASSERT_EQ(SelectedRequestRow, 4);
  Press("Button8");
  const QStringList before = Rows(window->StringGrid1);
  messages.clear();
  Press("Button7");
  EXPECT_EQ(Texts(), QStringList{kSelectRequest});
  EXPECT_EQ(Rows(window->StringGrid1), before);

  // The one request the list does hold still matches.
  ClickRequestRow(1);
  messages.clear();
  Press("Button7");
  EXPECT_TRUE(messages.empty());
  // The request read before the failure agrees with the second car on brand, condition and price,
  // and with no other car on any of them.
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1|Audi|2010|New|900"}));
}

// ---- keyboard and cursor ------------------------------------------------

TEST_F(WindowTest, EnterOnAFocusedButtonPressesIt) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Type("Edit5", "2");
  window->Button2->setFocus();
  // Qt presses a focused push button on Return only if it is a default or auto-default button,
  // which one outside a dialog is not by itself. Space would work anyway and prove less.
  QTest::keyClick(window->Button2, Qt::Key_Return);
  EXPECT_EQ(Texts(), QStringList{kCarsCreated});
  ASSERT_NE(Cars, nullptr);
  EXPECT_EQ(Cars->GetCount(), 2);
}

TEST_F(WindowTest, NoMessageOpensUnderTheWaitCursor) {
  Type("Edit5", "x");
  Press("Button2");
  CreateCars(2);
  CreateRequests(1);
  Press("Button7");
  LoadCarsFrom(dir_.filePath("absent"));
  // One message per step: the bad size, cars created, requests created, no request selected, and
  // no such file. A step that said nothing would leave the cursor check weaker than it looks.
  ASSERT_EQ(messages.size(), 5U);
  for (const Recorded& m : messages) EXPECT_FALSE(m.busyCursor) << m.text.toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- overtyped prompts --------------------------------------------------

// How the mouse goes into a box.
enum class Gesture { Click, DoubleClick, Drag };

// The box has to be one that starts with a prompt. Edit6 and Edit12 start empty, so they have no
// place in the table.
struct PromptCase {
  const char* box;
  Gesture gesture;
};

std::ostream& operator<<(std::ostream& out, const PromptCase& c) {
  return out << c.box << "/" << static_cast<int>(c.gesture);
}

class PromptTest : public WindowTest, public ::testing::WithParamInterface<PromptCase> {
 protected:
  // Both halves are created because the entry boxes take no mouse or keys while their panels are
  // closed. The window is made active because the tests check focus.
  void SetUp() override {
    WindowTest::SetUp();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    CreateCars(1);
    CreateRequests(1);
    messages.clear();
  }

  // The gesture at a point inside the box's text, right of its middle: a
  // caret put there would split the prompt.
  static void Use(QLineEdit* box, Gesture gesture) {
    const QPoint at(box->width() * 2 / 3, box->height() / 2);
    switch (gesture) {
      case Gesture::Click:
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        break;
      case Gesture::DoubleClick:
        // A double click reaches a widget as an ordinary click followed by the double-click event,
        // so both are sent. The second would normally cut the selection down to one word.
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        QTest::mouseDClick(box, Qt::LeftButton, {}, at);
        break;
      // Pressed at two thirds of the width and released at one third, so an ordinary drag would
      // leave just the part between them selected.
      case Gesture::Drag: {
        QTest::mousePress(box, Qt::LeftButton, {}, at);
        // QTest::mouseMove carries no buttons; a drag's moves do.
        const QPoint to(box->width() / 3, at.y());
        QMouseEvent move(QEvent::MouseMove, to, box->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QTest::mouseRelease(box, Qt::LeftButton, {}, to);
        break;
      }
    }
  }
};

// The gesture must leave the text alone and select all of it, so that the first key typed replaces
// the whole prompt. keyClicks does not clear the box, unlike Type, and therefore shows whether
// that worked.
TEST_P(PromptTest, TypingAfterTheMouseReplacesThePrompt) {
  QLineEdit* box = Find<QLineEdit>(GetParam().box);
  const QString prompt = box->text();
  Use(box, GetParam().gesture);
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(box->text(), prompt);
  EXPECT_EQ(box->selectedText(), prompt);
  QTest::keyClicks(box, "Abc");
  EXPECT_EQ(box->text(), "Abc");
}

// The counterpart: text of the user's own is not selected by a click, so a single character in it
// can be corrected.
TEST_P(PromptTest, TextOtherThanThePromptTakesTheCaretWhereClicked) {
  QLineEdit* box = Find<QLineEdit>(GetParam().box);
  Type(GetParam().box, "Volvo 1999");
  // Past "Volvo", well before the text's end.
  const QPoint at(4 + box->fontMetrics().horizontalAdvance(QStringLiteral("Volvo")),
                  box->height() / 2);
  QTest::mouseClick(box, Qt::LeftButton, {}, at);
  EXPECT_TRUE(box->selectedText().isEmpty());
  // Strictly inside the text, so the caret was neither put at the start nor pushed to the end.
  EXPECT_GT(box->cursorPosition(), 0);
  EXPECT_LT(box->cursorPosition(), box->text().size());
}

// The eight boxes with a prompt each get a click. The double clicks go to Edit3 and Edit10, whose
// prompt has two words, so selecting just one of them would be noticed.
const PromptCase kPromptCases[] = {
    {"Edit1", Gesture::Click},        {"Edit2", Gesture::Click},  {"Edit3", Gesture::Click},
    {"Edit4", Gesture::Click},        {"Edit8", Gesture::Click},  {"Edit9", Gesture::Click},
    {"Edit10", Gesture::Click},       {"Edit11", Gesture::Click}, {"Edit3", Gesture::DoubleClick},
    {"Edit10", Gesture::DoubleClick}, {"Edit3", Gesture::Drag},   {"Edit11", Gesture::Drag},
};
// The tests are numbered, since the box name alone would not be unique: Edit3 occurs with three
// gestures.
INSTANTIATE_TEST_SUITE_P(Boxes, PromptTest, ::testing::ValuesIn(kPromptCases));

TEST_F(WindowTest, ClickedPromptsMakeTheTypedRecords) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  CreateCars(1);
  CreateRequests(1);
  // Clicks and types without clearing, so the records come out right only if the click has
  // selected the prompt. Type would hide the difference.
  const auto typeInto = [this](const char* name, const char* text) {
    QLineEdit* box = Find<QLineEdit>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    QTest::keyClicks(box, text);
  };
  typeInto("Edit1", "lada");
  typeInto("Edit2", "2010");
  typeInto("Edit3", "good");
  typeInto("Edit4", "500");
  Press("Button1");
  typeInto("Edit8", "911");
  typeInto("Edit9", "lada");
  typeInto("Edit10", "good");
  typeInto("Edit11", "600");
  Press("Button4");
  EXPECT_EQ(TakeTexts(), QStringList({kCarsCreated, kRequestsCreated}));
  // The position boxes were left empty, so both records are appended behind the blank one.
  EXPECT_EQ(Rows(window->StringGrid1), QStringList({"1| |0| |0", "2|Lada|2010|Good|500"}));
  EXPECT_EQ(Rows(window->StringGrid2), QStringList({"1| | | |0", "2|911|Lada|Good|600"}));
}

// ---- the box at fault ---------------------------------------------------

struct FaultCase {
  const char* name;
  const char* button;
  // Box and text, typed in order; a text starting with "=" is set past the
  // box's guard, as a paste of other software could.
  std::vector<std::pair<const char*, QString>> boxes;
  // The first box in the order of checking, which is not the order on the screen. In
  // CarConditionPrompt both the year and the condition still hold their prompts, and the condition
  // is the one expected: texts come before numbers, and the year before the price.
  const char* atFault;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
  return out << c.name;
}

// A prompted box that a row does not name keeps its prompt and so is wrong too. An empty list
// therefore means that all the prompted boxes are at fault and the first has to be picked.
const FaultCase kFaults[] = {
    {"CarPrompts", "Button1", {}, "Edit1", "Не верный формат вводимых данных"},
    {"CarBrandEmpty",
     "Button1",
     {{"Edit1", ""}, {"Edit2", "1"}, {"Edit3", "Good"}, {"Edit4", "5"}},
     "Edit1",
     "Не верный формат вводимых данных"},
    {"CarConditionPrompt",
     "Button1",
     {{"Edit1", "Lada"}, {"Edit4", "x"}},
     "Edit3",
     "Не верный формат вводимых данных"},
    {"CarYearBeforePrice",
     "Button1",
     {{"Edit1", "Lada"}, {"Edit2", "19x"}, {"Edit3", "Good"}, {"Edit4", "0"}},
     "Edit2",
     "Не верный формат вводимых данных"},
    {"CarPriceZero",
     "Button1",
     {{"Edit1", "Lada"}, {"Edit2", "1999"}, {"Edit3", "Good"}, {"Edit4", "0"}},
     "Edit4",
     "Не верный формат вводимых данных"},
    {"CarPricePrompt",
     "Button1",
     {{"Edit1", "Lada"}, {"Edit2", "1999"}, {"Edit3", "Good"}},
     "Edit4",
     "Не верный формат вводимых данных"},
    {"CarBrandNotInCodePage",
     "Button1",
     {{"Edit1", "=Lada ✓"}, {"Edit2", "1999"}, {"Edit3", "=Good ✓"}, {"Edit4", "5"}},
     "Edit1",
     "Не верный формат вводимых данных"},
    {"CarConditionNotInCodePage",
     "Button1",
     {{"Edit1", "Lada"}, {"Edit2", "1999"}, {"Edit3", "=Good ✓"}, {"Edit4", "5"}},
     "Edit3",
     "Не верный формат вводимых данных"},
    {"RequestPrompts", "Button4", {}, "Edit8", "Не верный формат вводимых данных"},
    {"RequestBrandPrompt",
     "Button4",
     {{"Edit8", "911"}, {"Edit11", "x"}},
     "Edit9",
     "Не верный формат вводимых данных"},
    {"RequestConditionPrompt",
     "Button4",
     {{"Edit8", "911"}, {"Edit9", "Lada"}},
     "Edit10",
     "Не верный формат вводимых данных"},
    {"RequestBudgetNegative",
     "Button4",
     {{"Edit8", "911"}, {"Edit9", "Lada"}, {"Edit10", "Good"}, {"Edit11", "-4"}},
     "Edit11",
     "Не верный формат вводимых данных"},
    {"RequestPhoneNotInCodePage",
     "Button4",
     {{"Edit8", "=911 ✓"}, {"Edit9", "=Lada ✓"}, {"Edit10", "Good"}, {"Edit11", "4"}},
     "Edit8",
     "Не верный формат вводимых данных"},
    {"RequestBrandNotInCodePage",
     "Button4",
     {{"Edit8", "911"}, {"Edit9", "=Lada ✓"}, {"Edit10", "=Good ✓"}, {"Edit11", "4"}},
     "Edit9",
     "Не верный формат вводимых данных"},
    {"CarSizeZero", "Button2", {{"Edit5", "0"}}, "Edit5", "Введите подходящий размер массива"},
    {"RequestSizeWord",
     "Button3",
     {{"Edit7", "two"}},
     "Edit7",
     "Введите подходящий размер массива"},
};

class FaultTest : public WindowTest, public ::testing::WithParamInterface<FaultCase> {};

// A refused command must say so once, put the focus into the box at fault with its text selected,
// and leave both grids as they were.
TEST_P(FaultTest, FocusGoesToTheFirstBoxAtFaultWithItsTextSelected) {
  const FaultCase& c = GetParam();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The entry buttons work only once their lists exist, while the size cases need the creation
  // panels still open, so the lists are created for Button1 and Button4 alone.
  const bool entry =
      QString::fromLatin1(c.button) == "Button1" || QString::fromLatin1(c.button) == "Button4";
  if (entry) {
    CreateCars(2);
    CreateRequests(2);
  }
  messages.clear();
  const QStringList carRows = Rows(window->StringGrid1);
  const QStringList requestRows = Rows(window->StringGrid2);
  for (const auto& [name, text] : c.boxes) {
    if (text.startsWith(QLatin1Char('='))) {
      // Drops the marker and sets the rest without asking the validator, which is how the ✓ gets
      // as far as the command.
      Find<QLineEdit>(name)->setText(text.mid(1));
    } else {
      Type(name, text);
    }
  }
  QPushButton* button = Find<QPushButton>(c.button);
  // The focus is put on the button and the press comes from the keyboard, so it is the command
  // that moves the focus into the box.
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(Texts(), QStringList{QString::fromUtf8(c.message)});
  QLineEdit* box = Find<QLineEdit>(c.atFault);
  EXPECT_EQ(QApplication::focusWidget(), box)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                      : std::string("nothing"));
  // Typing then replaces the wrong text. An empty box passes as well, since both strings are
  // empty.
  EXPECT_EQ(box->selectedText(), box->text());
  EXPECT_EQ(Rows(window->StringGrid1), carRows);
  EXPECT_EQ(Rows(window->StringGrid2), requestRows);
}

INSTANTIATE_TEST_SUITE_P(Entries, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the written row in view --------------------------------------------

struct WrittenCase {
  // Names the generated test; the stream operator prints it too, so a failure shows it instead of
  // raw bytes.
  const char* name;
  bool cars;
  // The position typed into the box. It counts from 1, as the grid's data rows do, so position 3
  // is grid row 3.
  const char* position;  // empty: appended
  int scrolledTo;        // the grid row shown before the write
  int written;           // the grid row that must then be in view; 0: none moves
};

std::ostream& operator<<(std::ostream& out, const WrittenCase& c) {
  return out << c.name;
}

// With 200 blank records in each list an append lands in grid row 201. The view is scrolled far
// from the written row beforehand, so the row can only be seen afterwards if the write brought it
// into view.
const WrittenCase kWritten[] = {
    {"CarAppended", true, "", 1, 201},
    {"CarOverwrittenAbove", true, "3", 200, 3},
    {"CarOverwrittenBelow", true, "150", 1, 150},
    {"CarPositionNoCarHas", true, "500", 100, 0},
    {"RequestAppended", false, "", 1, 201},
    {"RequestOverwrittenAbove", false, "2", 200, 2},
    {"RequestPositionNoRequestHas", false, "0", 100, 0},
};

class WrittenRowTest : public WindowTest, public ::testing::WithParamInterface<WrittenCase> {};

// A write has to scroll to its row without moving the current cell, because moving it in the
// request grid would also change the request that matching uses.
TEST_P(WrittenRowTest, ComesIntoViewAndTheCurrentCellStays) {
  const WrittenCase& c = GetParam();
  CreateCars(200);
  CreateRequests(200);
  StringGrid* grid = c.cars ? window->StringGrid1 : window->StringGrid2;
  // The user's current cell, then the view scrolled elsewhere by the user.
  grid->ClickCell(100, 2);
  // Scrolling leaves the current cell at row 100, so view and current cell are apart before the
  // write.
  grid->ScrollToCell(c.scrolledTo, 0);
  const int currentRow = grid->CurrentRow();
  const int currentColumn = grid->CurrentColumn();
  const int selectedRequest = SelectedRequestRow;
  const int top = grid->verticalScrollBar()->value();
  int selectEvents = 0;
  // Connected after the click above, so it counts only selections caused by the write. None is
  // allowed.
  QObject::connect(grid, &StringGrid::SelectCell, grid, [&](int, int, bool&) { ++selectEvents; });
  messages.clear();
  if (c.cars) {
    PutCar("Lada", "2010", "Good", "500", QString::fromLatin1(c.position));
  } else {
    PutRequest("911", "Lada", "Good", "600", QString::fromLatin1(c.position));
  }
  EXPECT_TRUE(messages.empty());
  if (c.written == 0) {
    // Nothing was written, so the view has to stay exactly where the user left it, although the
    // grid is shown afresh.
    EXPECT_EQ(grid->verticalScrollBar()->value(), top);
  } else {
    // Measured in the current column, as the view may be scrolled sideways for it; the whole cell
    // has to lie inside the viewport.
    const QRect cell = grid->CellRect(c.written, currentColumn);
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << "row " << c.written;
    // Column 1 holds the brand in the car grid and the phone in the request grid.
    EXPECT_EQ(grid->Cell(1, c.written), c.cars ? "Lada" : "911");
  }
  EXPECT_EQ(grid->CurrentRow(), currentRow);
  EXPECT_EQ(grid->CurrentColumn(), currentColumn);
  EXPECT_EQ(selectEvents, 0);
  EXPECT_EQ(SelectedRequestRow, selectedRequest);
}

INSTANTIATE_TEST_SUITE_P(Writes, WrittenRowTest, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- file names: chosen, dropped, shown ----------------------------------

// Where a drop lands: a control of the window, by name; the viewport of a
// grid when `viewport` is set.
struct DropCase {
  const char* target;
  bool viewport;
  const char* nameBox;  // the box the path goes into
};

std::ostream& operator<<(std::ostream& out, const DropCase& c) {
  return out << c.target << (c.viewport ? "/viewport" : "");
}

// The half decides and not the control: Edit8 is a text box itself, yet a file dropped on it goes
// into Edit14.
const DropCase kDrops[] = {
    {"StringGrid1", true, "Edit13"},  {"StringGrid1", false, "Edit13"},
    {"GroupBox1", false, "Edit13"},   {"GroupBox2", false, "Edit13"},
    {"GroupBox5", false, "Edit13"},   {"Button5", false, "Edit13"},
    {"Edit13", false, "Edit13"},      {"StringGrid2", true, "Edit14"},
    {"StringGrid2", false, "Edit14"}, {"GroupBox3", false, "Edit14"},
    {"GroupBox4", false, "Edit14"},   {"GroupBox6", false, "Edit14"},
    {"Edit8", false, "Edit14"},
};

class DropTest : public WindowTest, public ::testing::WithParamInterface<DropCase> {
 protected:
  // The drag of `urls` entering at the middle of the target and dropped
  // there, delivered to the control a user's drop lands on; whether the
  // drop was taken. File managers give the URLs as plain text too.
  bool Drop(const QList<QUrl>& urls, bool asText = false) {
    // The target's middle is translated to window coordinates first, so that childAt can find the
    // innermost widget at that point, which may be a child of the target.
    QWidget* target = Find<QWidget>(GetParam().target);
    if (GetParam().viewport) target = static_cast<StringGrid*>(target)->viewport();
    const QPoint inWindow = target->mapTo(window.get(), target->rect().center());
    QWidget* under = window->childAt(inWindow);
    EXPECT_NE(under, nullptr);
    const QPointF at = under->mapFrom(window.get(), inWindow);
    QMimeData data;
    data.setUrls(urls);
    if (asText) {
      QStringList lines;
      for (const QUrl& url : urls) lines << url.toString();
      data.setText(lines.join(QLatin1Char('\n')));
    }
    // The drag enters before it drops, as it does with a mouse. The result is taken from the drop
    // event alone.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &drop);
    return drop.isAccepted();
  }

  // Gives both halves known rows, so a drop that loaded the file or wrote a record would be
  // noticed.
  void Fill() {
    CreateCars(2);
    PutCar("Lada", "2010", "Good", "500", "1");
    CreateRequests(2);
    PutRequest("911", "Lada", "Good", "600", "2");
    messages.clear();
  }
};

TEST_P(DropTest, PutsTheFileIntoItsHalfsNameBoxAndNothingMore) {
  Fill();
  const QStringList carRows = Rows(window->StringGrid1);
  const QStringList requestRows = Rows(window->StringGrid2);
  const QString path = dir_.filePath("dropped list.cars");
  // A web address comes first and two local files follow: the first local one has to be taken, and
  // the rest, including the same addresses as plain text, must not end up in a box.
  EXPECT_TRUE(Drop({QUrl(QStringLiteral("https://example.org/a.cars")), QUrl::fromLocalFile(path),
                    QUrl::fromLocalFile(dir_.filePath("second"))},
                   true));
  QLineEdit* filled = Find<QLineEdit>(GetParam().nameBox);
  QLineEdit* other = filled == window->Edit13 ? window->Edit14 : window->Edit13;
  EXPECT_EQ(filled->text(), path);
  // The other half's box still has the name it was designed with.
  EXPECT_EQ(other->text(), other == window->Edit13 ? "Cars.txt" : "Zapros.txt");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(window->StringGrid1), carRows);
  EXPECT_EQ(Rows(window->StringGrid2), requestRows);
  EXPECT_EQ(Cars->GetCount(), 2);
  EXPECT_EQ(Requests->GetCount(), 2);
}

TEST_P(DropTest, DoesNothingBeforeItsHalfIsCreated) {
  // The other half exists: only this half's list counts.
  if (QString::fromLatin1(GetParam().nameBox) == "Edit13") {
    CreateRequests(1);
  } else {
    CreateCars(1);
  }
  messages.clear();
  // The drop is refused as a whole, so neither name box changes, not even that of the half that
  // does exist.
  EXPECT_FALSE(Drop({QUrl::fromLocalFile(dir_.filePath("early.cars"))}));
  EXPECT_EQ(window->Edit13->text(), "Cars.txt");
  EXPECT_EQ(window->Edit14->text(), "Zapros.txt");
  EXPECT_TRUE(messages.empty());
}

// Both halves exist here, so the refusal is due to what is dropped: first a web address, then no
// address at all.
TEST_P(DropTest, TakesOnlyLocalFiles) {
  Fill();
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/a.cars"))}));
  EXPECT_FALSE(Drop({}));
  EXPECT_EQ(window->Edit13->text(), "Cars.txt");
  EXPECT_EQ(window->Edit14->text(), "Zapros.txt");
}

// Numbered names, since a target can occur twice, as the grids do with and without their viewport.
INSTANTIATE_TEST_SUITE_P(Targets, DropTest, ::testing::ValuesIn(kDrops));

TEST_F(WindowTest, ADropBetweenTheHalvesFillsNoBox) {
  // Both halves are created, so either box could take the path; the place alone decides that
  // neither does.
  CreateCars(1);
  CreateRequests(1);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dir_.filePath("x.cars"))});
  // Right of the car operations panel, left of the request creation panel.
  const QPoint gap(
      (window->GroupBox5->mapTo(window.get(), QPoint(window->GroupBox5->width(), 0)).x() +
       window->GroupBox3->mapTo(window.get(), QPoint(0, 0)).x()) /
          2,
      window->GroupBox3->mapTo(window.get(), QPoint(0, 4)).y());
  // The widget under the gap belongs to neither half, and the drop is sent to it as if the mouse
  // were there.
  QWidget* under = window->childAt(gap);
  ASSERT_NE(under, nullptr);
  QDropEvent drop(under->mapFrom(window.get(), gap), Qt::CopyAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(under, &drop);
  EXPECT_EQ(window->Edit13->text(), "Cars.txt");
  EXPECT_EQ(window->Edit14->text(), "Zapros.txt");
}

// The tooltip is meant for text wider than its box. The designed names and short.txt fit and have
// none, while the long path does not fit and is shown whole.
TEST_F(WindowTest, NameBoxesShowAWholePathTheyCannotFitAsTheirTooltip) {
  CreateCars(1);
  CreateRequests(1);
  for (QLineEdit* box : {window->Edit13, window->Edit14}) {
    const QString designed = box->text();
    EXPECT_TRUE(box->toolTip().isEmpty()) << designed.toStdString();
    const QString path = QStringLiteral("/home/clerk/Документы/Автосалон/2027/январь/") + designed;
    // Typed character by character and later replaced by a short name, so the tooltip has to
    // follow the text both ways.
    Type(box->objectName().toLatin1().constData(), path);
    EXPECT_EQ(box->toolTip(), path);
    Type(box->objectName().toLatin1().constData(), QStringLiteral("short.txt"));
    EXPECT_TRUE(box->toolTip().isEmpty());
  }
}

struct ChooseCase {
  const char* name;
  const char* nameBox;
  const char* button;  // the load it stays for
  QString boxText;     // "%1" is the scratch folder
  QString folder;      // where the dialog opens; "%1" as above, "." the working directory
};

std::ostream& operator<<(std::ostream& out, const ChooseCase& c) {
  return out << c.name;
}

// A name without a folder and a relative one are taken from the working directory, which the
// fixture sets to the scratch folder. A folder that does not exist and an empty box both make the
// dialog open in the working directory.
const ChooseCase kChoices[] = {
    {"Relative", "Edit13", "Button9", "sub/Cars.txt", "%1/sub"},
    {"Absolute", "Edit14", "Button10", "%1/sub/deeper/Zapros.txt", "%1/sub/deeper"},
    {"BareName", "Edit13", "Button9", "Cars.txt", "%1"},
    {"MissingFolder", "Edit14", "Button10", "%1/none/Zapros.txt", "."},
    {"Empty", "Edit13", "Button9", "", "."},
};

class ChooseTest : public WindowTest, public ::testing::WithParamInterface<ChooseCase> {
 protected:
  // Creates the folders the table relies on. The folder called none is not created, which is what
  // the MissingFolder case needs.
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("sub/deeper"));
    // The working directory belongs to the whole process, so it is saved here and put back in
    // TearDown for the tests that follow.
    previous_ = QDir::currentPath();
    // The working directory a relative name is taken from.
    ASSERT_TRUE(QDir::setCurrent(dir_.filePath("sub/..")));
  }
  // Leaves the scratch folder before the fixture removes it, then lets the base class take down
  // the window.
  void TearDown() override {
    QDir::setCurrent(previous_);
    WindowTest::TearDown();
  }

  // Presses the box's button and answers the file dialog it opens with
  // `answer`, once it is up; the folder it opened in.
  QString Choose(QLineEdit* box, const std::function<void(QFileDialog*)>& answer) {
    QAction* choose = box->findChild<QAction*>(QStringLiteral("ChooseFile"));
    EXPECT_NE(choose, nullptr);
    if (choose == nullptr) return {};
    QString folder;
    // trigger() returns only after the dialog is closed, so the answer comes from a timer that
    // fires while the dialog is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      // Stopped before the answer, so that a further tick cannot answer the same dialog twice.
      poll.stop();
      // Read before the answer is given, since the answer may close the dialog or lead it
      // elsewhere.
      folder = dialog->directory().absolutePath();
      answer(dialog);
      // An answer that leaves the dialog open fails, rather than hanging.
      QTimer::singleShot(30000, dialog, [dialog] {
        ADD_FAILURE() << "the file dialog stayed open";
        dialog->reject();
      });
    });
    poll.start(10);
    choose->trigger();
    return folder;
  }

  QString previous_;
};

// Opens the dialog and cancels it. The folder it opened in is compared, and the box must keep its
// text letter for letter.
TEST_P(ChooseTest, OpensInTheBoxsFolderAndCancelChangesNothing) {
  const ChooseCase& c = GetParam();
  QLineEdit* box = Find<QLineEdit>(c.nameBox);
  box->setText(QString(c.boxText).replace("%1", dir_.path()));
  const QString before = box->text();
  // The expected folder is put into canonical form below, so dots and symbolic links in the
  // temporary path do not matter.
  const QString expected =
      c.folder == "." ? QDir::currentPath() : QString(c.folder).replace("%1", dir_.path());
  EXPECT_EQ(Choose(box, [](QFileDialog* dialog) { dialog->reject(); }),
            QFileInfo(expected).canonicalFilePath());
  EXPECT_EQ(box->text(), before);
  EXPECT_TRUE(messages.empty());
}

TEST_P(ChooseTest, PutsTheChosenPathIntoTheBoxWithoutLoading) {
  const ChooseCase& c = GetParam();
  CreateCars(1);
  CreateRequests(1);
  messages.clear();
  const QStringList carRows = Rows(window->StringGrid1);
  const QStringList requestRows = Rows(window->StringGrid2);
  // An empty file that does exist. If choosing it also loaded it, the list would become empty and
  // its rows would vanish from the grid.
  const QString chosen = WriteFile("chosen.records", {});
  QLineEdit* box = Find<QLineEdit>(c.nameBox);
  Choose(box, [&](QFileDialog* dialog) {
    // Typed as the user types it: selectFile leaves the name box alone while
    // that box has the focus, which it gets or not as the dialog comes up.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
      ADD_FAILURE() << "the file dialog has no name box";
      dialog->reject();
      return;
    }
    name->setText(chosen);
    // QFileDialog keeps accept() protected, while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  // Compared in canonical form, as the dialog may write the same path in another way.
  EXPECT_EQ(QFileInfo(box->text()).canonicalFilePath(), QFileInfo(chosen).canonicalFilePath());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rows(window->StringGrid1), carRows);
  EXPECT_EQ(Rows(window->StringGrid2), requestRows);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ChooseTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// The choose button is an action inside the box, so it must take no room from outside: the box
// keeps the geometry listed in kControls.
TEST_F(WindowTest, NameBoxesKeepTheirPlaceWithTheirChooseButton) {
  for (QLineEdit* box : {window->Edit13, window->Edit14}) {
    EXPECT_EQ(box->geometry(), QRect(8, 240, 233, 24));
    QAction* choose = box->findChild<QAction*>(QStringLiteral("ChooseFile"));
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->toolTip(), QStringLiteral("Выбрать файл…"));
    EXPECT_FALSE(choose->icon().isNull());
    EXPECT_TRUE(box->actions().contains(choose));
  }
}

}  // namespace

// Widgets need a QApplication, so it is built before the tests run and lives until they are done.
// It also takes out Qt's own arguments, such as -platform, before gtest reads what is left.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
