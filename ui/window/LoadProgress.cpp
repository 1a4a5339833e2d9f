#include "LoadProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QProgressDialog>
#include <algorithm>

namespace {

// How often the window gets to paint and the dialog to move on.
constexpr qint64 kEventsEveryMs = 40;
// The bar counts in thousandths: a file may hold more records than an int.
constexpr int kBarSteps = 1000;

}  // namespace

LoadProgressDialog::LoadProgressDialog(QWidget* parent) : parent_(parent) {
  sinceStart_.start();
}

LoadProgressDialog::~LoadProgressDialog() {
  delete dialog_.data();
  if (cursorPushed_) QApplication::restoreOverrideCursor();
}

QString LoadProgressDialog::Caption() {
  return QStringLiteral("Загрузка");
}

QString LoadProgressDialog::LabelText(std::uint64_t read, std::uint64_t total) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  return QStringLiteral("Прочитано записей: %1 из %2")
      .arg(russian.toString(static_cast<qulonglong>(read)),
           russian.toString(static_cast<qulonglong>(std::max(read, total))));
}

void LoadProgressDialog::Show(std::uint64_t total) {
  auto* dialog = new QProgressDialog(parent_);
  dialog_ = dialog;
  dialog->setObjectName(QStringLiteral("LoadProgress"));
  dialog->setWindowTitle(Caption());
  dialog->setAccessibleName(Caption());
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setCancelButtonText(QStringLiteral("Отмена"));
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  dialog->setRange(0, kBarSteps);
  dialog->setLabelText(LabelText(0, total));
  // Its button and Escape cancel; so does closing it.
  QObject::connect(dialog, &QProgressDialog::canceled, [this] { cancelled_ = true; });
  QObject::connect(dialog, &QDialog::rejected, [this] { cancelled_ = true; });
  // The pointer says the program is busy, yet the dialog takes clicks.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorPushed_ = true;
  dialog->show();
}

bool LoadProgressDialog::Tick(std::uint64_t read, std::uint64_t total) {
  const qint64 now = sinceStart_.elapsed();
  if (now - lastEventsMs_ < kEventsEveryMs) return !cancelled_;
  lastEventsMs_ = now;
  if (dialog_ == nullptr && now < kShowAfterMs) {
    // Paint, but keep the user's input for later, as a command that does not
    // look at the events would.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return !cancelled_;
  }
  if (dialog_ == nullptr) Show(total);
  const std::uint64_t whole = std::max(read, total);
  dialog_->setLabelText(LabelText(read, total));
  dialog_->setValue(whole == 0 ? 0 : static_cast<int>(read * kBarSteps / whole));
  // The dialog is modal: the user reaches only its button.
  QCoreApplication::processEvents();
  return !cancelled_;
}
