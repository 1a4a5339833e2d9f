/*
 * Delivers each message either to an installed sink or to a blocking QMessageBox. MessageDlg picks
 * a caption by kind and passes on to ShowMessage, which tests the shared sink first and builds a
 * box only when that is empty. SetMessageSink swaps the sink, and the new one stays in force until
 * the next swap.
 */
#include "MessageDialog.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <utility>

// Every message shown, for whoever needs to know what the user was told
// (QT_LOGGING_RULES="kolvaren.messages.info=true"); silent by default.
Q_LOGGING_CATEGORY(lcMessages, "kolvaren.messages", QtWarningMsg)

namespace {

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

// Centres its dialog on the screen once the dialog knows its own size.
class CentreOnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = static_cast<QWidget*>(watched);
      if (const QScreen* screen = dialog->screen()) {
        const QRect area = screen->availableGeometry();
        // On a 1920x1080 area at the origin, a 400x200 dialog moves to (959-199, 539-99) = (760,
        // 440).
        dialog->move(area.center() - dialog->rect().center());
      }
    }
    // False lets the dialog still process its own show event.
    return false;
  }
};

QString CaptionOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return QStringLiteral("Information");
    case MessageKind::Warning:
      return QStringLiteral("Warning");
    case MessageKind::Error:
      // Error gets an empty caption here; the error report passes its own title straight to
      // ShowMessage.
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
  // Without this, text that looks like markup would be rendered instead of shown literally.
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
  // If the parent already destroyed the box during exec, the pointer is null and the delete does
  // nothing.
  delete box.data();
}

void MessageDlg(const QString& text, MessageKind kind) {
  ShowMessage(Message{kind, CaptionOf(kind), text});
}
