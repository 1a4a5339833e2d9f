#include "A.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVariant>
#include <array>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "BuyersDialog.h"
#include "Cp1251.h"
#include "EntryBoxes.h"
#include "ErrorReport.h"
#include "GetFail.h"
#include "GridCommands.h"
#include "LoadProgress.h"
#include "MessageDialog.h"
#include "StringGrid.h"
#include "Text.h"
#include "ViewRows.h"
#include "WindowPlacement.h"

TForm1* Form1 = nullptr;
std::unique_ptr<Kolvaren> Cars;
std::unique_ptr<Kolvaren2> Requests;
std::int32_t SelectedRequestRow = -1;

void ResetWindowState() {
  Cars.reset();
  Requests.reset();
  SelectedRequestRow = -1;
}

namespace {

const QString kBadSize = QStringLiteral("Введите подходящий размер массива");
const QString kBadFormat = QStringLiteral("Не верный формат вводимых данных");
const QString kSelectRequest = QStringLiteral("Выберите запрос в таблице запросов");
const QString kNoMatch = QStringLiteral("По данному запросу не найдено подходящих машин");
const QString kCarsCreated = QStringLiteral("Был создан объект: Kolvaren");
const QString kRequestsCreated = QStringLiteral("Был создан объект: Запросы");

// The entry boxes' initial texts: a box that still shows one counts as not filled.
const QString kPhonePrompt = QStringLiteral("Контактный телефон");
const QString kBrandPrompt = QStringLiteral("Марка");
const QString kConditionPrompt = QStringLiteral("Техническое состояние");

// A pointer for the whole application while it lives: the wait cursor while
// a command may take longer than a glance.
class OverrideCursor {
 public:
  explicit OverrideCursor(Qt::CursorShape shape = Qt::WaitCursor) {
    QApplication::setOverrideCursor(shape);
  }
  ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};

// A message shows the arrow over a busy pointer, so the user never answers a
// dialog under an hourglass.
void Say(const QString& text, MessageKind kind = MessageKind::Information) {
  std::optional<OverrideCursor> arrow;
  if (QApplication::overrideCursor() != nullptr) arrow.emplace(Qt::ArrowCursor);
  MessageDlg(text, kind);
}

// Only ASCII characters can make a number, so the box's UTF-8 bytes do.
std::optional<std::int32_t> NumberIn(const QLineEdit* box) {
  return IntegerText(box->text().toStdString());
}

// A box of an entry panel that holds neither its prompt nor nothing.
bool Filled(const QLineEdit* box, const QString& prompt) {
  return box->text() != prompt && !box->text().isEmpty();
}

// The first box a refused entry was refused for, taken in the order the
// checks are made: each check with the box it reads.
QLineEdit* FirstAtFault(std::initializer_list<std::pair<bool, QLineEdit*>> checks) {
  for (const auto& [passed, box] : checks) {
    if (!passed) return box;
  }
  return nullptr;
}

// Once the message is dismissed, the box at fault takes the focus with its
// text selected, so that typing replaces what was refused.
void Refuse(const QString& text, QLineEdit* box) {
  Say(text);
  box->setFocus(Qt::OtherFocusReason);
  box->selectAll();
}

// The position box counts from 1, the list from 0; the lowest position wraps to
// the highest index, which no list reaches.
std::int32_t IndexOf(std::int32_t position) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) - 1U);
}

// The grid counts its heading row in an int: a list of every record an int
// can number is reported like one that does not fit into memory, before
// anything has changed.
int GridRows(std::int64_t records) {
  if (records < 0) records = 0;
  if (records >= std::numeric_limits<int>::max()) throw std::bad_alloc();
  return static_cast<int>(records + 1);
}

// A list is created once, from its size box: the list first, so that when its
// memory cannot be had nothing else has changed; then its half
// of the window opens, in the order entry panel, operations panel, creation
// panel, grid.
template <typename List>
void CreateList(QLineEdit* sizeBox, std::unique_ptr<List>& list, QWidget* entryPanel,
                QWidget* operationsPanel, QWidget* creationPanel, StringGrid* grid,
                const QString& created) {
  const std::optional<std::int32_t> size = NumberIn(sizeBox);
  if (!size || *size < 1) {
    Refuse(kBadSize, sizeBox);
    return;
  }
  {
    OverrideCursor busy;
    const int rows = GridRows(*size);
    list = std::make_unique<List>(*size);
    entryPanel->setEnabled(true);
    operationsPanel->setEnabled(true);
    creationPanel->setEnabled(false);
    grid->setEnabled(true);
    grid->SetRowCount(rows);
  }
  Say(created);
}

// The grid row a command wrote brought into view, in the column the user is
// in; the current cell stays where the user put it. A position no record
// has wrote nothing, and the grid ignores such a row.
void ShowWritten(StringGrid* grid, std::int32_t row) {
  grid->ScrollToCell(row, grid->CurrentColumn());
}

// A request as printed atop its matches: its row and its fields.
QString RequestCaption(std::int32_t row, const Text& rowText) {
  QString fields = FromCp1251(rowText);
  fields.replace(QLatin1Char('\r'), QStringLiteral("; "));
  return QStringLiteral("запрос %1: %2").arg(row).arg(fields);
}

// Loads the list from the file named in `fileBox` (in UTF-8, as the operating
// system takes names); false when the user cancelled, which leaves the list
// and its grid as they were. The progress dialog goes before anything is said.
template <typename List, typename Loader>
bool Load(List& list, const QLineEdit* fileBox, QWidget* window, Loader load) {
  LoadResult result;
  {
    LoadProgressDialog progress(window);
    result = load(list, fileBox->text().toStdString(), progress.Callback());
  }
  if (result == LoadResult::Cancelled) return false;
  if (result == LoadResult::CannotOpen) {
    Say(QString::fromUtf8(kCannotOpenWarning.data(),
                          static_cast<qsizetype>(kCannotOpenWarning.size())),
        MessageKind::Warning);
  }
  return true;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  Form1 = this;
  try {
    setupUi(this);
    StringGrid1->SetRowSelect(false);
    StringGrid2->SetRowSelect(true);
    ApplyFonts();
    GuardRecordBoxes();
    BindEvents();
    // Find, copy and print on the grids (keys and context menus).
    new GridCommands(this, {{StringGrid1, QStringLiteral("Поиск в таблице машин"),
                             [this] { return CarGridTitle(); }},
                            {StringGrid2, QStringLiteral("Поиск в таблице запросов"),
                             [] { return QStringLiteral("Запросы покупателей"); }}});
    AddBuyersCommand();
    EaseEntry();
    KeepDesignedPlace(this, QRect(308, 202, 929, 491));
    FormCreate(this);
  } catch (...) {
    Form1 = nullptr;
    throw;
  }
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

// Designer fonts take points only; the form is laid out in pixels, so the
// pixel sizes travel as a property and are set here.
void TForm1::ApplyFonts() {
  const auto apply = [](QWidget* widget) {
    const QVariant size = widget->property("fontPixelSize");
    if (!size.isValid()) return;
    QFont font = widget->font();
    font.setPixelSize(size.toInt());
    widget->setFont(font);
  };
  apply(this);
  for (QWidget* child : findChildren<QWidget*>()) apply(child);
}

// What these boxes show goes byte for byte into a record, so they leave out
// what Windows-1251 cannot hold. The size and file name boxes take any text.
// No box limits the length of its text.
void TForm1::GuardRecordBoxes() {
  for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4, Edit6, Edit8, Edit9, Edit10, Edit11, Edit12}) {
    GuardCp1251Box(box);
  }
  for (QLineEdit* box : findChildren<QLineEdit*>()) {
    box->setMaxLength(std::numeric_limits<int>::max());
  }
}

// The entry panels' designed texts are prompts to overtype; the file name
// boxes can be chosen into or dropped onto.
void TForm1::EaseEntry() {
  for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4, Edit8, Edit9, Edit10, Edit11}) {
    SelectPromptOnClick(box, box->text());
  }
  MakeFileNameBox(Edit13);
  MakeFileNameBox(Edit14);
  setAcceptDrops(true);
  for (QLineEdit* box : findChildren<QLineEdit*>()) box->installEventFilter(this);
}

void TForm1::BindEvents() {
  const auto bind = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, handler] { (this->*handler)(button); });
  };
  bind(Button1, &TForm1::Button1Click);
  bind(Button2, &TForm1::Button2Click);
  bind(Button5, &TForm1::Button5Click);
  bind(Button6, &TForm1::Button6Click);
  bind(Button7, &TForm1::Button7Click);
  bind(Button8, &TForm1::Button8Click);
  bind(Button9, &TForm1::Button9Click);
  bind(Button3, &TForm1::Button3Click);
  bind(Button4, &TForm1::Button4Click);
  bind(Button10, &TForm1::Button10Click);
  connect(StringGrid2, &StringGrid::SelectCell, this, [this](int col, int row, bool& canSelect) {
    StringGrid2SelectCell(StringGrid2, col, row, canSelect);
  });
}

void TForm1::FormCreate(QObject* /*Sender*/) {
  const QStringList cars = {"№", "Марка", "Год выпуска", "Тех. состояние", "Цена"};
  const QStringList requests = {"№", "Телефон", "Марка", "Тех. состояние", "Возможности"};
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    StringGrid1->SetHeading(col, cars[col]);
    StringGrid2->SetHeading(col, requests[col]);
  }
}

void TForm1::Show_Grid1(const Kolvaren& list, std::int32_t count) {
  std::shared_ptr<const CarView> cars = list.CarsView();
  StringGrid1->ShowRows(GridRows(count), RowsOf(cars, count));
  carGridView_ = std::move(cars);
  carGridMatchedTo_.clear();
}

QString TForm1::CarGridTitle() const {
  if (carGridMatchedTo_.isEmpty()) return QStringLiteral("Машины");
  return QStringLiteral("Подбор машин для покупателя: ") + carGridMatchedTo_;
}

void TForm1::Show_Grid2(const Kolvaren2& list, std::int32_t count) {
  StringGrid2->ShowRows(GridRows(count), RowsOf(list.RequestsView(), count));
}

void TForm1::Show_Grid3(const Kolvaren& list, std::int32_t count) {
  if (count <= 0) {
    Say(kNoMatch);
    return;
  }
  std::shared_ptr<const CarView> matches = list.SelectionView();
  StringGrid1->ShowRows(GridRows(count), RowsOf(matches, count));
  carGridView_ = std::move(matches);
}

void TForm1::StringGrid2SelectCell(QObject* /*Sender*/, std::int32_t /*ACol*/, std::int32_t ARow,
                                   bool& /*CanSelect*/) {
  SelectedRequestRow = ARow;
}

// The commands below are reachable only once their list exists (its panels
// are disabled until then); the checks for an absent list keep a direct call
// from touching nothing.

void TForm1::Button2Click(QObject* /*Sender*/) {
  Guarded([this] {
    CreateList(Edit5, Cars, GroupBox1, GroupBox5, GroupBox2, StringGrid1, kCarsCreated);
  });
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    const std::optional<std::int32_t> year = NumberIn(Edit2);
    const std::optional<std::int32_t> price = NumberIn(Edit4);
    const std::optional<std::int32_t> position = NumberIn(Edit6);
    // Text set past the boxes' guards may hold characters a record cannot.
    const std::optional<Text> brand = ToCp1251(Edit1->text());
    const std::optional<Text> condition = ToCp1251(Edit3->text());
    QLineEdit* fault = FirstAtFault({{Filled(Edit1, kBrandPrompt), Edit1},
                                     {Filled(Edit3, kConditionPrompt), Edit3},
                                     {year.has_value(), Edit2},
                                     {price.has_value() && *price > 0, Edit4},
                                     {brand.has_value(), Edit1},
                                     {condition.has_value(), Edit3}});
    if (fault != nullptr) {
      Refuse(kBadFormat, fault);
      return;
    }
    OverrideCursor busy;
    std::int32_t written;
    if (!position) {
      Cars->AddCar(*brand, *year, *condition, *price);
      written = Cars->GetCount();
    } else {
      Cars->SetCar(*brand, *year, *condition, *price, IndexOf(*position));
      written = *position;
    }
    Show_Grid1(*Cars, Cars->GetCount());
    ShowWritten(StringGrid1, written);
  });
}

void TForm1::Button8Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    OverrideCursor busy;
    Show_Grid1(*Cars, Cars->GetCount());
  });
}

void TForm1::Button5Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    OverrideCursor busy;
    Cars->Sort(1);
    Show_Grid1(*Cars, Cars->GetCount());
  });
}

void TForm1::Button6Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    OverrideCursor busy;
    Cars->Sort(0);
    Show_Grid1(*Cars, Cars->GetCount());
  });
}

void TForm1::Button7Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    // The grid keeps reporting rows the list may no longer hold (a reload with
    // fewer requests, a load that failed half-way): such a row selects nothing.
    if (SelectedRequestRow < 1 || !Requests || SelectedRequestRow > Requests->GetCount()) {
      Say(kSelectRequest);
      return;
    }
    const std::int32_t index = SelectedRequestRow - 1;
    OverrideCursor busy;
    const std::int32_t budget = Requests->RequestBudget(index);
    const Text condition = Requests->RequestCondition(index);
    const Text brand = Requests->RequestBrand(index);
    Cars->SelectFor(brand, condition, budget);
    Show_Grid3(*Cars, Cars->GetSelectionCount());
    if (Cars->GetSelectionCount() > 0) {
      carGridMatchedTo_ = RequestCaption(SelectedRequestRow, Requests->RequestText(index));
    }
  });
}

void TForm1::Button9Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Cars) return;
    OverrideCursor busy;
    if (Load(*Cars, Edit13, this, LoadCars)) Show_Grid1(*Cars, Cars->GetCount());
  });
}

void TForm1::Button3Click(QObject* /*Sender*/) {
  Guarded([this] {
    CreateList(Edit7, Requests, GroupBox4, GroupBox6, GroupBox3, StringGrid2, kRequestsCreated);
  });
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Requests) return;
    const std::optional<std::int32_t> budget = NumberIn(Edit11);
    const std::optional<std::int32_t> position = NumberIn(Edit12);
    const std::optional<Text> phone = ToCp1251(Edit8->text());
    const std::optional<Text> brand = ToCp1251(Edit9->text());
    const std::optional<Text> condition = ToCp1251(Edit10->text());
    QLineEdit* fault = FirstAtFault({{Filled(Edit8, kPhonePrompt), Edit8},
                                     {Filled(Edit9, kBrandPrompt), Edit9},
                                     {Filled(Edit10, kConditionPrompt), Edit10},
                                     {budget.has_value() && *budget > 0, Edit11},
                                     {phone.has_value(), Edit8},
                                     {brand.has_value(), Edit9},
                                     {condition.has_value(), Edit10}});
    if (fault != nullptr) {
      Refuse(kBadFormat, fault);
      return;
    }
    OverrideCursor busy;
    std::int32_t written;
    if (!position) {
      Requests->AddRequest(*phone, *brand, *condition, *budget);
      written = Requests->GetCount();
    } else {
      Requests->SetRequest(*phone, *brand, *condition, *budget, IndexOf(*position));
      written = *position;
    }
    Show_Grid2(*Requests, Requests->GetCount());
    ShowWritten(StringGrid2, written);
  });
}

void TForm1::Button10Click(QObject* /*Sender*/) {
  Guarded([this] {
    if (!Requests) return;
    OverrideCursor busy;
    if (Load(*Requests, Edit14, this, LoadRequests)) Show_Grid2(*Requests, Requests->GetCount());
  });
}

void TForm1::AddBuyersCommand() {
  buyersAction_ = new QAction(QStringLiteral("Покупатели для этой машины…"), StringGrid1);
  buyersAction_->setObjectName(QStringLiteral("BuyersAction"));
  buyersAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  buyersAction_->setShortcutContext(Qt::WidgetShortcut);
  connect(buyersAction_, &QAction::triggered, this, [this] { ShowBuyersOfCurrentCar(); });
  StringGrid1->addAction(buyersAction_);
  buyersAction_->setEnabled(false);
  // Whether there is a car and a request list is worked out when the item
  // is about to be used: as the menu opens, and before Ctrl+B is looked up.
  StringGrid1->installEventFilter(this);
}

namespace {

// The first local file among the dragged URLs; empty when there is none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A box would take a dragged file's name as text to insert where it is
  // dropped; a file goes where a drop anywhere else on its half puts it.
  if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
       event->type() == QEvent::Drop) &&
      qobject_cast<QLineEdit*>(watched) != nullptr) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (!DroppedFile(drag->mimeData()).isEmpty()) {
      TakeFileDrag(drag, static_cast<QWidget*>(watched)->mapTo(this, drag->position().toPoint()));
      return true;
    }
  }
  if (watched == StringGrid1 &&
      (event->type() == QEvent::ContextMenu || event->type() == QEvent::ShortcutOverride)) {
    buyersAction_->setEnabled(HasCurrentCar());
  }
  return QWidget::eventFilter(watched, event);
}

QLineEdit* TForm1::NameBoxAt(QPoint pos) const {
  struct Half {
    bool created;
    std::array<const QWidget*, 4> parts;
    QLineEdit* nameBox;
  };
  const Half halves[] = {
      {Cars != nullptr, {StringGrid1, GroupBox1, GroupBox2, GroupBox5}, Edit13},
      {Requests != nullptr, {StringGrid2, GroupBox3, GroupBox4, GroupBox6}, Edit14},
  };
  for (const QWidget* widget = childAt(pos); widget != nullptr && widget != this;
       widget = widget->parentWidget()) {
    for (const Half& half : halves) {
      for (const QWidget* part : half.parts) {
        if (widget == part) return half.created ? half.nameBox : nullptr;
      }
    }
  }
  return nullptr;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  TakeFileDrag(event, event->position().toPoint());
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  TakeFileDrag(event, event->position().toPoint());
}

void TForm1::dropEvent(QDropEvent* event) {
  TakeFileDrag(event, event->position().toPoint());
}

void TForm1::TakeFileDrag(QDropEvent* event, QPoint pos) {
  const QString path = DroppedFile(event->mimeData());
  QLineEdit* box = path.isEmpty() ? nullptr : NameBoxAt(pos);
  if (box == nullptr) {
    event->ignore();
    return;
  }
  if (event->type() == QEvent::Drop) box->setText(path);
  event->acceptProposedAction();
}

bool TForm1::HasCurrentCar() const {
  const int row = StringGrid1->CurrentRow();
  return Requests != nullptr && carGridView_ != nullptr && row >= 1 && row <= carGridView_->Count();
}

namespace {

// A car as its caption names it: brand, year, condition, price. Line breaks
// and NULs a file may have put into a text show as spaces in a title.
QString CarCaption(const CarView& cars, std::int32_t index) {
  const CarRecord& car = cars.At(index);
  QString caption = FromCp1251(cars.Texts()[car.text[CarTraits::kBrand]]) + QStringLiteral(", ") +
                    QString::number(car.year) + QStringLiteral(", ") +
                    FromCp1251(cars.Texts()[car.text[CarTraits::kCondition]]) +
                    QStringLiteral(", ") + QString::number(car.price);
  for (QChar& c : caption) {
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  }
  return caption;
}

}  // namespace

void TForm1::ShowBuyersOfCurrentCar() {
  Guarded([this] {
    if (!HasCurrentCar()) return;
    const std::int32_t index = StringGrid1->CurrentRow() - 1;
    const CarRecord& car = carGridView_->At(index);
    BuyersDialog* dialog;
    {
      OverrideCursor busy;
      Kolvaren2::Positions buyers =
          Requests->BuyersFor(carGridView_->Texts()[car.text[CarTraits::kBrand]],
                              carGridView_->Texts()[car.text[CarTraits::kCondition]], car.price);
      dialog = new BuyersDialog(this, CarCaption(*carGridView_, index), Requests->RequestsView(),
                                std::move(buyers));
    }
    connect(dialog, &BuyersDialog::Chosen, this, [this](int requestRow) {
      StringGrid2->ClickCell(requestRow, 0);
      StringGrid2->setFocus();
    });
    dialog->show();
    dialog->activateWindow();
  });
}
