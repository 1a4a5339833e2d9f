#pragma once

// The one seam every dialog goes through, so tests can record messages
// instead of blocking on them.

#include <QString>
#include <functional>

class QWidget;

enum class MessageKind {
  Information,  // caption "Information", information icon
  Warning,      // caption "Warning", exclamation icon
  Error,        // the error report: caption the application's title, error icon
};

struct Message {
  MessageKind kind;
  QString caption;
  QString text;
};

using MessageSink = std::function<void(const Message&)>;

// Shows a modal message with one "OK" button (default and escape button),
// centred on the screen; or hands it to the installed sink.
void MessageDlg(const QString& text, MessageKind kind);

// Installs a sink that receives every message instead of the dialog; an
// empty sink restores the real dialog. Returns the previous sink.
MessageSink SetMessageSink(MessageSink sink);

// Shows a message of any kind through the seam.
void ShowMessage(const Message& message);

// Builds the real dialog without showing it (for tests of its looks).
class QMessageBox;
QMessageBox* CreateMessageBox(const Message& message, QWidget* parent = nullptr);
