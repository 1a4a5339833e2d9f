// Every command of the window, pressed through its button offscreen, with
// each allocation of its work failing in turn, for good: allocation N fails
// and every one after it too, for N = 1, 2, 3, ... until the command runs
// through without meeting the failure. Failing is switched on around the
// press only, so the points counted are those of the command's list and
// loader work and its view, not Qt's start-up or the test's own set-up. A
// second table does the same to the steps of the large arrays: the memory
// check that says no, and the mapping that is not had.
//
// What "after" means comes from what each command is there to do, worked out
// from the window before it: a list the command does not change stays
// exactly as it was, and so does the selection, which only matching builds
// (from the cars and the request, by hand) and creating the cars starts
// empty. Where a command does change a list, its run with memory to spare
// shows how.
//
// After each failure: each list is as before the command or as after it (a
// load keeps the records it read before the failure, as its contract says),
// each grid shows rows it showed before or would show after, the error
// report said "Out of memory.", and showing all cars and then matching a
// request work and show the right rows. Each command's count of failed
// points is printed (qInfo) as it ends.
//
// Only the window's controls, its grids' cells and the lists' public reads
// are used, so the sweep holds whatever the lists keep inside.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "A.h"
#include "ErrorReport.h"
#include "FailingAllocation.h"
#include "GetFail.h"
#include "ListTexts.h"
#include "Memory.h"
#include "MessageDialog.h"
#include "RecordLayout.h"
#include "RefusingMemory.h"
#include "SortLimits.h"
#include "StorageFixture.h"
#include "StringGrid.h"

// Found by argument-dependent lookup, for readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kOutOfMemory = QStringLiteral("Out of memory.");
const QString kNoMatch = QStringLiteral("По данному запросу не найдено подходящих машин");

// ---- the lists' files ---------------------------------------------------------

// A brand and a condition longer than a string holds without the heap, so
// that copying a record allocates, and short enough for every file slot.
const char* const kLong = "Mercedes-Benz Vito 1";
const char* const kLongCondition = "Like new, one owner";

Bytes CarFile(int cars, int distinctBrands, int distinctYears, int yearStep = 1) {
  Bytes bytes;
  for (int i = 0; i < cars; ++i) {
    const int brand = (i * 7) % distinctBrands;
    const std::string name = brand == 0 ? std::string(kLong) : "Brand " + std::to_string(brand);
    const int year = 1950 + ((i * 5) % distinctYears) * yearStep;
    bytes += Car(name, year, i % 3 == 0 ? "Good" : kLongCondition, 100 + i % 4);
  }
  return bytes;
}

Bytes RequestFile() {
  return Request("111", "Brand 3", "Good", 7) +
         Request("+7 495 123-45-67 ext 89", kLong, "Old", 101) + Request("333", "Kia", "Rusty", 5);
}

// A file layer that hands out the given records, then fails the next read
// with an input/output error.
class BreakingFile : public RecordFile {
 public:
  BreakingFile(Bytes bytes, std::size_t recordSize) : bytes_(std::move(bytes)), size_(recordSize) {}
  bool WholeRecordLeft() override { return true; }
  void Read(std::span<std::byte> record) override {
    if (at_ + size_ > bytes_.size()) throw InOutError(kReadBeyondEndOfFile);
    std::memcpy(record.data(), bytes_.data() + at_, size_);
    at_ += size_;
  }
  void Close() override {}

 private:
  Bytes bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ---- the window and what it shows ----------------------------------------------

struct Recorded {
  MessageKind kind;
  QString text;
  bool operator==(const Recorded&) const = default;
};

void PrintTo(const Recorded& m, std::ostream* os) {
  *os << static_cast<int>(m.kind) << ' ';
  PrintTo(m.text, os);
}

// Everything a user and the lists' public reads can tell about the window.
struct State {
  std::optional<std::vector<Text>> cars;
  std::optional<std::vector<Text>> selection;
  std::optional<std::vector<Text>> requests;
  QStringList grid1;
  QStringList grid2;
};

std::vector<Text> CarRows() {
  return CarTexts(*Cars);
}
std::vector<Text> SelectionRows() {
  return SelectionTexts(*Cars);
}
std::vector<Text> RequestRows() {
  return RequestTexts(*Requests);
}

std::vector<Text> Fields(const Text& row) {
  std::vector<Text> fields(1);
  for (char c : row) {
    if (c == '\r') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Of a long list of rows, the first and the last few and their number are
// what the checks compare, so that lists of a million bytes stay quick.
constexpr int kRowsCompared = 16;

bool Compared(std::size_t row, std::size_t rows) {
  return row < kRowsCompared || row + kRowsCompared >= rows;
}

// The grid rows `records` show, numbered from 1 (the texts are ASCII; an
// empty cell shows a space), sampled as Sampled does.
QStringList GridRowsOf(const std::vector<Text>& records) {
  QStringList rows;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!Compared(i, records.size())) {
      if (i == kRowsCompared) rows << QStringLiteral("... %1 rows ...").arg(records.size());
      continue;
    }
    QStringList cells{QString::number(i + 1)};
    for (const Text& field : Fields(records[i])) {
      cells << (field.empty() ? QStringLiteral(" ") : QString::fromLatin1(field));
    }
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// The cars that match request `index`, by hand: brand, condition or budget.
std::vector<Text> MatchesOf(const std::vector<Text>& cars, std::int32_t index) {
  const Text brand = Requests->RequestBrand(index);
  const Text condition = Requests->RequestCondition(index);
  const Text budget = std::to_string(Requests->RequestBudget(index));
  std::vector<Text> matches;
  for (const Text& car : cars) {
    const std::vector<Text> f = Fields(car);
    if (f[0] == brand || f[2] == condition || f[3] == budget) matches.push_back(car);
  }
  return matches;
}

// The window of one run of a command: made afresh for every failing point,
// as each list is created once per window.
class Desk {
 public:
  Desk() {
    ResetWindowState();
    SetRecordFileOpener({});
    messages_.reserve(16);  // recording a message allocates nothing
    previousSink_ = SetMessageSink([this](const Message& m) {
      if (messages_.size() < messages_.capacity()) messages_.push_back({m.kind, m.text});
    });
    window_ = std::make_unique<TForm1>();
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  ~Desk() {
    window_.reset();
    SetMessageSink(previousSink_);
    ResetWindowState();
  }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  TForm1& Window() { return *window_; }

  void Set(const char* box, const QString& text) {
    window_->findChild<QLineEdit*>(QString::fromLatin1(box))->setText(text);
  }
  QPushButton* Button(const char* name) {
    return window_->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  void Press(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }

  void CreateCars(int n) {
    Set("Edit5", QString::number(n));
    Press("Button2");
  }
  void CreateRequests(int n) {
    Set("Edit7", QString::number(n));
    Press("Button3");
  }
  void LoadCars(const std::string& path) {
    Set("Edit13", QString::fromStdString(path));
    Press("Button9");
  }
  void LoadRequests(const std::string& path) {
    Set("Edit14", QString::fromStdString(path));
    Press("Button10");
  }
  void ClickRequestRow(int row) {
    StringGrid* grid = window_->StringGrid2;
    ASSERT_TRUE(row >= 1 && row < grid->RowCount()) << "row " << row;
    grid->ScrollToCell(row, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
  }

  State Now() const {
    State state;
    if (Cars) {
      state.cars = CarRows();
      state.selection = SelectionRows();
    }
    if (Requests) state.requests = RequestRows();
    state.grid1 = Rows(window_->StringGrid1);
    state.grid2 = Rows(window_->StringGrid2);
    return state;
  }

  // The grid's rows, sampled as GridRowsOf does.
  static QStringList Rows(const StringGrid* grid) {
    QStringList rows;
    const auto dataRows = static_cast<std::size_t>(grid->RowCount() - 1);
    for (int row = 1; row < grid->RowCount(); ++row) {
      if (!Compared(static_cast<std::size_t>(row - 1), dataRows)) {
        if (row - 1 == kRowsCompared) rows << QStringLiteral("... %1 rows ...").arg(dataRows);
        continue;
      }
      QStringList cells;
      for (int col = 0; col < StringGrid::kColumns; ++col) cells << grid->Cell(col, row);
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }

  std::vector<Recorded> TakeMessages() {
    std::vector<Recorded> said = std::move(messages_);
    ForgetMessages();
    return said;
  }
  void ForgetMessages() {
    messages_.clear();
    messages_.reserve(16);
  }

 private:
  std::unique_ptr<TForm1> window_;
  std::vector<Recorded> messages_;
  MessageSink previousSink_;
};

// ---- the commands --------------------------------------------------------------

// The files of a run, written once.
struct Files {
  TempDir dir;
  std::string cars = dir.Write("cars", CarFile(9, 4, 6));
  std::string moreCars = dir.Write("more-cars", CarFile(6, 3, 3));
  // More distinct brands and years than the moves in groups fill at once.
  std::string manyKeys = dir.Write("many-keys", CarFile(80, 71, 70));
  std::string wideSpan = dir.Write("wide-span", CarFile(9, 4, 3, 60000));
  std::string requests = dir.Write("requests", RequestFile());
  std::string moreRequests = dir.Write("more-requests", Request("9", "Kia", "New", 9));
  std::string missing = dir / "missing";
};

// Lists whose blocks take the large arrays (from kLargeArrayBytes on), even
// at 16 bytes a record: the car file's first request matches three cars in
// four, a large selection.
struct LargeFiles {
  static constexpr int kCars = 100000;
  static constexpr int kRequests = 70000;
  TempDir dir;
  std::string cars = dir.Write("cars", CarFile(kCars, 4, 6));
  std::string moreCars = dir.Write("more-cars", CarFile(kCars + 1, 3, 3));
  std::string requests = dir.Write("requests", [] {
    Bytes bytes = Request("1", kLong, kLongCondition, 7);
    for (int i = 1; i < kRequests; ++i) bytes += Request(std::to_string(i + 1), "Kia", "New", i);
    return bytes;
  }());
};

const LargeFiles& TheLargeFiles() {
  static const LargeFiles files;
  return files;
}

const Files& TheFiles() {
  static const Files files;
  return files;
}

// The two lists created, loaded and shown, request 1 picked.
void Loaded(Desk& desk, const std::string& cars) {
  desk.CreateCars(1);
  desk.CreateRequests(1);
  desk.LoadCars(cars);
  desk.LoadRequests(TheFiles().requests);
  desk.ClickRequestRow(1);
}

struct Command {
  const char* name;
  // How the window stands before the press (limits of the sorts included).
  std::function<void(Desk&)> setup;
  std::vector<std::pair<const char*, QString>> boxes;
  const char* button;
  // The command replaces a list with a file's records: failing after the
  // open, it may leave any first records of the file.
  bool loads = false;
};

void PrintTo(const Command& c, std::ostream* os) {
  *os << c.name;
}

std::function<void(Desk&)> LoadedWith(std::string Files::*file, SortLimits limits = {}) {
  return [file, limits](Desk& desk) {
    SetSortLimits(limits);
    Loaded(desk, TheFiles().*file);
  };
}

std::function<void(Desk&)> Matched(std::string Files::*file, const char* sortButton) {
  return [file, sortButton](Desk& desk) {
    Loaded(desk, TheFiles().*file);
    if (sortButton != nullptr) desk.Press(sortButton);
    desk.Press("Button7");
  };
}

// Years by the radix sort, as a wide span of years takes them.
const SortLimits kYearsByRadix{1};

const std::vector<std::pair<const char*, QString>> kCarBoxes = {
    {"Edit1", QString::fromLatin1(kLong)},
    {"Edit2", "2021"},
    {"Edit3", QString::fromLatin1(kLongCondition)},
    {"Edit4", "101"}};
const std::vector<std::pair<const char*, QString>> kRequestBoxes = {
    {"Edit8", "+7 912 345-67-89 home"}, {"Edit9", "Brand 1"}, {"Edit10", "Good"}, {"Edit11", "5"}};

std::vector<std::pair<const char*, QString>> At(std::vector<std::pair<const char*, QString>> boxes,
                                                const char* box, const char* position) {
  boxes.emplace_back(box, QString::fromLatin1(position));
  return boxes;
}

std::vector<Command> Commands() {
  const auto nothing = [](Desk&) {};
  const auto loaded = LoadedWith(&Files::cars);
  // Matched first, so that the selection has something to lose.
  const auto breaking = [](std::size_t recordSize, Bytes bytes) {
    return [recordSize, bytes](Desk& desk) {
      Matched(&Files::cars, nullptr)(desk);
      SetRecordFileOpener([recordSize, bytes](const std::string&, std::size_t size) {
        EXPECT_EQ(size, recordSize);
        return std::unique_ptr<RecordFile>(std::make_unique<BreakingFile>(bytes, size));
      });
    };
  };
  return {
      {"CreateCars", nothing, {{"Edit5", "3"}}, "Button2"},
      {"CreateRequests", nothing, {{"Edit7", "2"}}, "Button3"},
      {"AddCar", loaded, At(kCarBoxes, "Edit6", ""), "Button1"},
      {"OverwriteCarInside", loaded, At(kCarBoxes, "Edit6", "2"), "Button1"},
      {"OverwriteCarOutside", loaded, At(kCarBoxes, "Edit6", "99"), "Button1"},
      {"AddRequest", loaded, At(kRequestBoxes, "Edit12", ""), "Button4"},
      {"OverwriteRequestInside", loaded, At(kRequestBoxes, "Edit12", "2"), "Button4"},
      {"OverwriteRequestOutside", loaded, At(kRequestBoxes, "Edit12", "0"), "Button4"},
      {"ShowAllCars", Matched(&Files::cars, nullptr), {}, "Button8"},
      {"SortByBrand", loaded, {}, "Button5"},
      {"SortByYearCounting", loaded, {}, "Button6"},
      {"SortByBrandManyKeys", LoadedWith(&Files::manyKeys), {}, "Button5"},
      {"SortByYearByRadix", LoadedWith(&Files::cars, kYearsByRadix), {}, "Button6"},
      {"SortByYearManyKeysByRadix", LoadedWith(&Files::manyKeys, kYearsByRadix), {}, "Button6"},
      {"SortByYearWideSpanOfYears", LoadedWith(&Files::wideSpan), {}, "Button6"},
      {"MatchFinds", loaded, {}, "Button7"},
      {"MatchFindsAgain", Matched(&Files::cars, nullptr), {}, "Button7"},
      {"MatchFindsAfterASort", Matched(&Files::cars, "Button5"), {}, "Button7"},
      {"MatchFindsNone",
       [](Desk& desk) {
         Loaded(desk, TheFiles().cars);
         desk.ClickRequestRow(3);
       },
       {},
       "Button7"},
      {"MatchFindsNoneAfterASort",
       [](Desk& desk) {
         Loaded(desk, TheFiles().cars);
         desk.Press("Button6");
         desk.Press("Button7");
         desk.ClickRequestRow(3);
       },
       {},
       "Button7"},
      {"LoadCars",
       [](Desk& desk) {
         desk.CreateCars(2);
         desk.CreateRequests(1);
       },
       {{"Edit13", QString::fromStdString(TheFiles().cars)}},
       "Button9",
       true},
      {"ReloadCars",
       loaded,
       {{"Edit13", QString::fromStdString(TheFiles().moreCars)}},
       "Button9",
       true},
      {"ReloadMatchedCars",
       Matched(&Files::cars, nullptr),
       {{"Edit13", QString::fromStdString(TheFiles().cars)}},
       "Button9",
       true},
      {"LoadRequests",
       [](Desk& desk) {
         desk.CreateCars(1);
         desk.CreateRequests(2);
       },
       {{"Edit14", QString::fromStdString(TheFiles().requests)}},
       "Button10",
       true},
      {"ReloadRequests",
       loaded,
       {{"Edit14", QString::fromStdString(TheFiles().moreRequests)}},
       "Button10",
       true},
      {"LoadMissingCars",
       loaded,
       {{"Edit13", QString::fromStdString(TheFiles().missing)}},
       "Button9"},
      {"LoadMissingRequests",
       loaded,
       {{"Edit14", QString::fromStdString(TheFiles().missing)}},
       "Button10"},
      {"LoadCarsMeetingAnInputOutputError",
       breaking(CarFileRecord::kSize, Car(kLong, 2000, "Good", 1) + Car("Kia", 2001, "Old", 2)),
       {},
       "Button9",
       true},
      {"LoadRequestsMeetingAnInputOutputError",
       breaking(RequestFileRecord::kSize, Request("1", kLong, "Good", 1)),
       {},
       "Button10",
       true},
  };
}

std::vector<Command> LargeCommands() {
  const auto loaded = [](SortLimits limits) {
    return [limits](Desk& desk) {
      SetSortLimits(limits);
      desk.CreateCars(1);
      desk.CreateRequests(1);
      desk.LoadCars(TheLargeFiles().cars);
      desk.LoadRequests(TheLargeFiles().requests);
      desk.ClickRequestRow(1);
    };
  };
  const SortLimits byRadix{1};
  const auto created = [](Desk& desk) {
    desk.CreateCars(1);
    desk.CreateRequests(1);
  };
  const QString cars = QString::fromStdString(TheLargeFiles().cars);
  const QString requests = QString::fromStdString(TheLargeFiles().requests);
  return {
      {"CreateCars", [](Desk&) {}, {{"Edit5", QString::number(LargeFiles::kCars)}}, "Button2"},
      {"CreateRequests",
       [](Desk&) {},
       {{"Edit7", QString::number(LargeFiles::kRequests)}},
       "Button3"},
      {"AddCar", loaded({}), At(kCarBoxes, "Edit6", ""), "Button1"},
      {"OverwriteCarInside", loaded({}), At(kCarBoxes, "Edit6", "2"), "Button1"},
      {"AddRequest", loaded({}), At(kRequestBoxes, "Edit12", ""), "Button4"},
      {"ShowAllCars",
       [loaded](Desk& desk) {
         loaded({})(desk);
         desk.Press("Button7");
       },
       {},
       "Button8"},
      {"SortByBrand", loaded({}), {}, "Button5"},
      {"SortByYearCounting", loaded({}), {}, "Button6"},
      {"SortByYearByRadix", loaded(byRadix), {}, "Button6"},
      {"MatchFinds", loaded({}), {}, "Button7"},
      {"LoadCars", created, {{"Edit13", cars}}, "Button9", true},
      {"ReloadCars",
       loaded({}),
       {{"Edit13", QString::fromStdString(TheLargeFiles().moreCars)}},
       "Button9",
       true},
      {"ReloadMatchedCars",
       [loaded](Desk& desk) {
         loaded({})(desk);
         desk.Press("Button7");
       },
       {{"Edit13", QString::fromStdString(TheLargeFiles().moreCars)}},
       "Button9",
       true},
      {"LoadRequests", created, {{"Edit14", requests}}, "Button10", true},
      {"ReloadRequests", loaded({}), {{"Edit14", requests}}, "Button10", true},
  };
}

// ---- what each command is there to do -----------------------------------------

// The lists a command's button changes; it leaves every other one as it was.
struct Changes {
  bool cars = false;
  bool requests = false;
};

Changes ChangedBy(const std::string& button) {
  if (button == "Button1" || button == "Button2" || button == "Button5" || button == "Button6" ||
      button == "Button9") {
    return {true, false};
  }
  if (button == "Button3" || button == "Button4" || button == "Button10") return {false, true};
  return {};
}

// The selection after the command: matching the selected request builds it
// from the cars, creating the cars starts it empty, every other command
// leaves it exactly as it was (loads included, however they end).
std::optional<std::vector<Text>> SelectionAfter(const std::string& button, const State& before) {
  if (button == "Button2" && !before.cars) return std::vector<Text>{};
  if (button == "Button7" && before.cars && before.requests && SelectedRequestRow >= 1 &&
      SelectedRequestRow <= static_cast<std::int32_t>(before.requests->size())) {
    return MatchesOf(*before.cars, SelectedRequestRow - 1);
  }
  return before.selection;
}

// ---- the checks ----------------------------------------------------------------

bool IsPrefix(const std::vector<Text>& part, const std::vector<Text>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A list as before or after the command; a load may also leave any first
// records of what it would have loaded.
::testing::AssertionResult BeforeOrAfter(const char* what,
                                         const std::optional<std::vector<Text>>& now,
                                         const std::optional<std::vector<Text>>& before,
                                         const std::optional<std::vector<Text>>& after,
                                         bool prefixes) {
  if (now == before || now == after) return ::testing::AssertionSuccess();
  if (prefixes && now && after && IsPrefix(*now, *after)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << what << " is neither as before nor as after: ";
  if (!now) return failure << "absent";
  failure << now->size() << " rows";
  for (const Text& row : *now) failure << " [" << ::testing::PrintToString(row) << "]";
  return failure;
}

::testing::AssertionResult ShowsSeenRows(const char* grid, const QStringList& now,
                                         const QStringList& before, const QStringList& after) {
  if (now == before || now == after) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << grid << " shows rows no user could have seen: " << now.join(" / ").toStdString();
}

// Nothing is left half-done: the whole list comes back, and matching request
// 1 shows the cars that match it.
void ExpectTheNextCommandsWork(Desk& desk) {
  if (!Cars) return;
  desk.ForgetMessages();
  desk.Press("Button8");
  const std::vector<Text> cars = CarRows();
  EXPECT_EQ(Desk::Rows(desk.Window().StringGrid1), GridRowsOf(cars)) << "after showing all";
  EXPECT_TRUE(desk.TakeMessages().empty());
  if (!Requests || Requests->GetCount() == 0) return;
  desk.ClickRequestRow(1);
  desk.Press("Button7");
  const std::vector<Text> matches = MatchesOf(cars, 0);
  const std::vector<Recorded> said = desk.TakeMessages();
  if (matches.empty()) {
    EXPECT_EQ(said, (std::vector<Recorded>{{MessageKind::Information, kNoMatch}}));
    EXPECT_EQ(Desk::Rows(desk.Window().StringGrid1), GridRowsOf(cars));
  } else {
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(Desk::Rows(desk.Window().StringGrid1), GridRowsOf(matches)) << "after matching";
  }
  EXPECT_EQ(Cars->GetSelectionCount(), static_cast<std::int32_t>(matches.size()));
}

// One run of a command: its set-up (never failing), then the press with
// `arm` switched on around it; whether the press met the failure, and what
// the window then holds and said.
struct Outcome {
  bool met = false;
  State before;
  State after;
  std::vector<Recorded> said;
  // As the command is specified to leave it.
  std::optional<std::vector<Text>> selection;
};

class SweepTest : public ::testing::TestWithParam<Command> {
 protected:
  void TearDown() override {
    StopFailingAllocations();
    CountOwnAllocationsOnly(false);
    StopRefusingMemory();
    SetSortLimits({});
    SetRecordFileOpener({});
  }

  // Runs the command in a fresh window; `arm` switches failing on and
  // returns nothing, `disarm` switches it off and says whether it failed.
  template <typename Arm, typename Disarm>
  Outcome RunCommand(Desk& desk, Arm arm, Disarm disarm) {
    const Command& c = GetParam();
    c.setup(desk);
    for (const auto& [box, text] : c.boxes) desk.Set(box, text);
    desk.ForgetMessages();
    Outcome run;
    run.before = desk.Now();
    run.selection = SelectionAfter(c.button, run.before);
    QPushButton* button = desk.Button(c.button);
    arm();
    button->click();
    run.met = disarm();
    run.said = desk.TakeMessages();
    run.after = desk.Now();
    return run;
  }

  // Fails point N = 1, 2, ... of the command for good until it runs through;
  // returns how many points failed.
  template <typename Arm, typename Disarm>
  long Sweep(Arm arm, Disarm disarm) {
    const Command& c = GetParam();
    const Changes changes = ChangedBy(c.button);
    Outcome done;
    {
      Desk desk;
      done = RunCommand(
          desk, [] {}, [] { return false; });
      for (const Recorded& m : done.said) {
        EXPECT_NE(m.text, kOutOfMemory) << "the command fails with memory to spare";
      }
      // With memory to spare, the command does what it is there to do.
      EXPECT_EQ(done.after.selection, done.selection) << "the selection";
      if (!changes.cars) {
        EXPECT_EQ(done.after.cars, done.before.cars) << "the car list";
      }
      if (!changes.requests) {
        EXPECT_EQ(done.after.requests, done.before.requests) << "the request list";
      }
    }
    constexpr long kMostPoints = 2000;
    long n = 1;
    for (; n <= kMostPoints; ++n) {
      SCOPED_TRACE("failing point " + std::to_string(n) + " and every one after it");
      Desk desk;
      const Outcome run = RunCommand(
          desk, [&arm, n] { arm(n); }, disarm);
      if (!run.met) {
        EXPECT_EQ(run.said, done.said);
        EXPECT_EQ(run.after.cars, done.after.cars);
        EXPECT_EQ(run.after.selection, done.after.selection);
        EXPECT_EQ(run.after.requests, done.after.requests);
        EXPECT_EQ(run.after.grid1, done.after.grid1);
        EXPECT_EQ(run.after.grid2, done.after.grid2);
        break;
      }
      const State& now = run.after;
      EXPECT_TRUE(BeforeOrAfter("the car list", now.cars, run.before.cars,
                                changes.cars ? done.after.cars : run.before.cars,
                                c.loads && changes.cars));
      EXPECT_TRUE(BeforeOrAfter("the selection", now.selection, run.before.selection, run.selection,
                                false));
      EXPECT_TRUE(BeforeOrAfter("the request list", now.requests, run.before.requests,
                                changes.requests ? done.after.requests : run.before.requests,
                                c.loads && changes.requests));
      EXPECT_TRUE(ShowsSeenRows("the car grid", now.grid1, run.before.grid1, done.after.grid1));
      EXPECT_TRUE(ShowsSeenRows("the request grid", now.grid2, run.before.grid2, done.after.grid2));
      // A failure the command got round (a sort without its scratch buffer)
      // leaves it done as with memory to spare.
      const bool gotRound = run.said == done.said && now.cars == done.after.cars &&
                            now.selection == done.after.selection &&
                            now.requests == done.after.requests;
      // A load whose file fails first reports that failure, also when memory
      // then runs out for the records read before it.
      const bool firstErrorReported =
          run.said == done.said && done.said.size() == 1 && done.said[0].kind == MessageKind::Error;
      if (!gotRound && !firstErrorReported) {
        EXPECT_EQ(run.said, (std::vector<Recorded>{{MessageKind::Error, kOutOfMemory}}));
      }
      desk.Window().StringGrid1->grab();
      desk.Window().StringGrid2->grab();
      ExpectTheNextCommandsWork(desk);
      if (HasFatalFailure()) break;
    }
    EXPECT_LE(n, kMostPoints) << "the command never ran through";
    return n - 1;
  }
};

// ---- every allocation ----------------------------------------------------------

using AllocationSweep = SweepTest;

TEST_P(AllocationSweep, EachAllocationFailingForGood) {
  CountOwnAllocationsOnly(true);
  // The memory checks pass without reading the system's figures, whose
  // allocations depend on the machine; the table below fails the checks.
  RefuseMemoryFrom(0);
  const long points =
      Sweep([](long n) { FailAllocation(n, true); }, [] { return StopFailingAllocations(); });
  qInfo("out-of-memory sweep: %s: %ld allocation points failed", GetParam().name, points);
}

INSTANTIATE_TEST_SUITE_P(Commands, AllocationSweep, ::testing::ValuesIn(Commands()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every step of a large array -----------------------------------------------

using LargeArraySweep = SweepTest;

TEST_P(LargeArraySweep, EachMemoryCheckAndMappingRefusedForGood) {
  const long points = Sweep(RefuseMemoryFrom, StopRefusingMemory);
  qInfo("out-of-memory sweep: %s: %ld large-array steps refused", GetParam().name, points);
}

INSTANTIATE_TEST_SUITE_P(Commands, LargeArraySweep, ::testing::ValuesIn(LargeCommands()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
