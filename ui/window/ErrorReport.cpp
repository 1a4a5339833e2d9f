#include "ErrorReport.h"

#include <QCoreApplication>
#include <exception>
#include <new>

#include "MessageDialog.h"

// Plain string work: the report of running out of memory must not need an
// object of its own (QFileInfo would allocate one).
QString ApplicationTitle(const QString& programPath) {
  QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

void ShowErrorReport(const QString& message) {
  ShowMessage(Message{MessageKind::Error, ApplicationTitle(QCoreApplication::applicationFilePath()),
                      ErrorReportText(message)});
}

void ReportCurrentException() {
  QString text;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    text = QStringLiteral("Out of memory");
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("Unknown error");
  }
  try {
    ShowErrorReport(text);
  } catch (...) {
    // Nothing may leave a handler; a report that cannot be shown is lost.
  }
}
