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
// Before a window manager shows the dialog it frames it, tells the frame and
// may place it itself, in no fixed order, and each move lands some time after
// it is asked for. So until the dialog is on the screen at the centre, every
// event centres it again by the frame known then; afterwards it stays where
// the user moves it.
class CentreOnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      placing_ = event->type() == QEvent::Show;
    }
    if (placing_) placing_ = !Centre(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  // Asks for the centred place unless the dialog is there; true once it is
  // there and on the screen.
  static bool Centre(QWidget* dialog) {
    QWindow* handle = dialog->windowHandle();
    const QScreen* screen = dialog->screen();
    if (handle == nullptr || screen == nullptr) return false;
    const QRect area = screen->availableGeometry();
    const QMargins frame = handle->frameMargins();
    const QSize outer = dialog->size().grownBy(frame);
    const QRect centred(area.x() + (area.width() - outer.width()) / 2,
                        area.y() + (area.height() - outer.height()) / 2, outer.width(),
                        outer.height());
    if (handle->frameGeometry() == centred) return handle->isExposed();
    // The inner rectangle, not the outer position: the widget learns a new
    // frame only with its next move or resize, and until then would place a
    // position given by the frame as though there were none.
    dialog->setGeometry(centred.marginsRemoved(frame));
    return false;
  }

  bool placing_ = false;
};

QString CaptionOf(MessageKind kind) {
  if (kind == MessageKind::Information) return QStringLiteral("Information");
  return kind == MessageKind::Warning ? QStringLiteral("Warning") : QString();
}

QMessageBox::Icon IconOf(MessageKind kind) {
  if (kind == MessageKind::Information) return QMessageBox::Information;
  return kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical;
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  return std::exchange(Sink(), std::move(sink));
}

QMessageBox* CreateMessageBox(const Message& message, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setIcon(IconOf(message.kind));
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
