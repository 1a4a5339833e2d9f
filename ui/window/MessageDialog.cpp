#include "MessageDialog.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <utility>

// Every message shown, for whoever needs to know what the user was told
// (QT_LOGGING_RULES="kolvaren.messages.info=true"); silent by default.
Q_LOGGING_CATEGORY(lcMessages, "kolvaren.messages", QtWarningMsg)

namespace {

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

// Centres its dialog on the screen by its outer frame, title bar included.
// A window manager tells the frame only once the dialog is on the screen, so
// the dialog is centred when it shows and once more, for good, when its frame
// becomes known; without a window manager the first time is the last. Each
// event until then asks for the frame, which the platform keeps once known.
class CentreOnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
      shown_ = true;
      framed_ = false;
      Centre(dialog);
    } else if (shown_ && !framed_ && event->type() != QEvent::Hide && !Frame(dialog).isNull()) {
      // The frame shows up with whatever event follows the window manager's
      // framing (activation, exposure), not necessarily with a move.
      framed_ = true;
      Centre(dialog);
    }
    return false;
  }

 private:
  static QMargins Frame(const QWidget* dialog) {
    const QWindow* handle = dialog->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
  }

  static void Centre(QWidget* dialog) {
    const QScreen* screen = dialog->screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = Frame(dialog);
    const QSize outer = dialog->size().grownBy(frame);
    // A window's position is its frame's.
    dialog->move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
  }

  bool shown_ = false;
  bool framed_ = false;
};

QString CaptionOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return QStringLiteral("Information");
    case MessageKind::Warning:
      return QStringLiteral("Warning");
    case MessageKind::Error:
      break;
  }
  return QString();
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  return std::exchange(Sink(), std::move(sink));
}

QMessageBox* CreateMessageBox(const Message& message, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  switch (message.kind) {
    case MessageKind::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case MessageKind::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case MessageKind::Error:
      box->setIcon(QMessageBox::Critical);
      break;
  }
  box->setWindowTitle(message.caption);
  box->setText(message.text);
  box->setTextFormat(Qt::PlainText);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  box->setWindowModality(Qt::ApplicationModal);
  box->installEventFilter(new CentreOnScreen(box));
  return box;
}

void ShowMessage(const Message& message) {
  if (Sink()) {
    Sink()(message);
    return;
  }
  qCInfo(lcMessages).noquote() << message.caption + QLatin1Char('|') + message.text;
  // The parent may go while the box is open (and take the box with it).
  const QPointer<QMessageBox> box = CreateMessageBox(message, QApplication::activeWindow());
  box->exec();
  delete box.data();
}

void MessageDlg(const QString& text, MessageKind kind) {
  ShowMessage(Message{kind, CaptionOf(kind), text});
}
