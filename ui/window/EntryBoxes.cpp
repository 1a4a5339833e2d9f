#include "EntryBoxes.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

class PromptClick : public QObject {
 public:
  PromptClick(QLineEdit* box, QString prompt)
      : QObject(box), box_(box), prompt_(std::move(prompt)) {
    box->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && box_->isEnabled() && box_->text() == prompt_) {
        // The press never reaches the box, so neither does the caret or a
        // word's selection; nor does a drag then, which starts at a press.
        box_->setFocus(Qt::MouseFocusReason);
        box_->selectAll();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QLineEdit* box_;
  QString prompt_;
};

// The folder of the path in a name box, a relative one taken from the
// working directory; the working directory when there is no such folder.
QString FolderToChooseFrom(const QString& path) {
  if (!path.isEmpty()) {
    // An absolute path ignores the folder it is taken from.
    const QFileInfo folder(QFileInfo(QDir::current(), path).absolutePath());
    if (folder.isDir()) return folder.absoluteFilePath();
  }
  return QDir::currentPath();
}

// Whether the box shows its whole text: the text's width against the room
// between the frame and the trailing button.
bool TextFits(const QLineEdit* box) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth =
      box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  room = room.marginsRemoved(box->textMargins());
  for (const QToolButton* button : box->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    if (!button->isHidden()) room.setRight(std::min(room.right(), button->geometry().left() - 1));
  }
  // QLineEdit keeps two pixels clear on each side of its text.
  return box->fontMetrics().horizontalAdvance(box->text()) <= room.width() - 4;
}

class FileNameBox : public QObject {
 public:
  explicit FileNameBox(QLineEdit* box) : QObject(box), box_(box) {
    const QString choose = QStringLiteral("Выбрать файл…");
    QAction* action = box->addAction(box->style()->standardIcon(QStyle::SP_DialogOpenButton),
                                     QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("ChooseFile"));
    action->setText(choose);
    action->setToolTip(choose);
    connect(action, &QAction::triggered, this, &FileNameBox::Choose);
    connect(box, &QLineEdit::textChanged, this, &FileNameBox::UpdateTip);
    box->installEventFilter(this);
    UpdateTip();
  }

 protected:
  // The room for the text changes with the box's size and font; the
  // tooltip is brought up to date before it can show.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::FontChange:
      case QEvent::ToolTip:
        UpdateTip();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void UpdateTip() { box_->setToolTip(TextFits(box_) ? QString() : box_->text()); }

  void Choose() {
    const QString path = QFileDialog::getOpenFileName(
        box_->window(), QStringLiteral("Выбрать файл"), FolderToChooseFrom(box_->text()));
    if (!path.isEmpty()) box_->setText(path);
  }

  QLineEdit* box_;
};

}  // namespace

void SelectPromptOnClick(QLineEdit* box, const QString& prompt) {
  new PromptClick(box, prompt);
}

void MakeFileNameBox(QLineEdit* box) {
  new FileNameBox(box);
}
