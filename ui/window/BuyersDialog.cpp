#include "BuyersDialog.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "GridCommands.h"
#include "StringGrid.h"
#include "ViewRows.h"

namespace {

// What the grid's rows are made from: the requests and the positions of the
// fitting ones. Row i shows request positions[i] as the request grid does,
// under its number there.
struct Buyers {
  std::shared_ptr<const RequestView> requests;
  std::shared_ptr<const Kolvaren2::Positions> positions;
};

RowSource RowsOfBuyers(std::shared_ptr<const Buyers> buyers) {
  const RowSource::Append append = [](const void* from, std::int32_t index, std::string& out) {
    const auto& rows = *static_cast<const Buyers*>(from);
    AppendRow(*rows.requests, (*rows.positions)[static_cast<std::size_t>(index)], out);
  };
  const auto count = static_cast<std::int32_t>(buyers->positions->size());
  return RowSource{std::move(buyers), count, append, nullptr};
}

}  // namespace

QString BuyersDialog::CaptionFor(const QString& car) {
  return QStringLiteral("Покупатели для: ") + car;
}

QString BuyersDialog::NoBuyersText() {
  return QStringLiteral("Подходящих покупателей нет");
}

BuyersDialog::BuyersDialog(QWidget* parent, const QString& car,
                           std::shared_ptr<const RequestView> requests,
                           Kolvaren2::Positions positions)
    : QDialog(parent),
      grid_(new StringGrid(this)),
      none_(new QLabel(NoBuyersText(), this)),
      positions_(std::make_shared<const Kolvaren2::Positions>(std::move(positions))) {
  setObjectName(QStringLiteral("BuyersDialog"));
  setWindowTitle(CaptionFor(car));
  setAccessibleName(windowTitle());
  setWindowModality(Qt::ApplicationModal);
  setAttribute(Qt::WA_DeleteOnClose);

  // The grid counts its heading row in an int.
  if (positions_->size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::bad_alloc();
  }
  // A window takes no font from its parent: the window's own, as its grids
  // have it, so that the columns hold what the window's columns hold.
  if (parent != nullptr) setFont(parent->font());
  QFont font = grid_->font();
  font.setPixelSize(13);
  grid_->setFont(font);
  grid_->setObjectName(QStringLiteral("BuyersGrid"));
  grid_->setAccessibleName(QStringLiteral("Таблица покупателей"));
  grid_->SetRowSelect(true);
  grid_->SetHeading(0, QStringLiteral("№ запроса"));
  grid_->SetHeading(1, QStringLiteral("Телефон"));
  grid_->SetHeading(2, QStringLiteral("Марка"));
  grid_->SetHeading(3, QStringLiteral("Тех. состояние"));
  grid_->SetHeading(4, QStringLiteral("Возможности"));
  grid_->ShowRows(
      static_cast<int>(positions_->size()) + 1,
      RowsOfBuyers(std::make_shared<const Buyers>(Buyers{std::move(requests), positions_})));
  grid_->viewport()->installEventFilter(this);
  none_->setObjectName(QStringLiteral("NoBuyersNote"));
  none_->setAccessibleName(NoBuyersText());
  none_->setVisible(positions_->empty());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addWidget(none_);
  new GridCommands(this, {{grid_, QStringLiteral("Поиск в покупателях"),
                           [title = windowTitle()] { return title; }}});
  // The five columns and a scroll bar; some fifteen rows.
  resize(grid_->HeadingRect(StringGrid::kColumns - 1).right() + 61, 360);
  grid_->setFocus();
}

void BuyersDialog::Choose(int row) {
  if (row < 1 || row > static_cast<int>(positions_->size())) return;
  const int requestRow = (*positions_)[static_cast<std::size_t>(row - 1)] + 1;
  accept();
  emit Chosen(requestRow);
}

void BuyersDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Without a row to choose, Enter only closes.
    if (grid_->CurrentRow() < 1) {
      reject();
      return;
    }
    Choose(grid_->CurrentRow());
    return;
  }
  QDialog::keyPressEvent(event);
}

bool BuyersDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int row = grid_->RowAtY(mouse->position().toPoint().y());
    if (mouse->button() == Qt::LeftButton && row >= 1) {
      Choose(row);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
