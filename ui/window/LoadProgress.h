#pragma once

// A load that may take long: the busy pointer from the start (the caller's),
// and once it has run for about a second a modal dialog with the records read
// out of the file's total and "Отмена". The window repaints meanwhile; no
// other command can start (the dialog is modal, and before it shows the
// user's input waits). Cancel stops the load, which gives the list its old
// records back (LoadResult::Cancelled); the caller then leaves the grid as
// it was, with no message. While the list is loaded the grid goes on showing
// the records it showed, from the view it holds.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "GetFail.h"

class QProgressDialog;
class QWidget;

class LoadProgressDialog {
 public:
  // How long a load runs before the dialog shows.
  static constexpr int kShowAfterMs = 1000;

  explicit LoadProgressDialog(QWidget* parent);
  ~LoadProgressDialog();
  LoadProgressDialog(const LoadProgressDialog&) = delete;
  LoadProgressDialog& operator=(const LoadProgressDialog&) = delete;

  // The loader's progress callback: keeps the window painted, shows and
  // updates the dialog, and answers false once the user cancelled.
  bool Tick(std::uint64_t read, std::uint64_t total);
  LoadProgress Callback() {
    return [this](std::uint64_t read, std::uint64_t total) { return Tick(read, total); };
  }

  static QString Caption();
  static QString LabelText(std::uint64_t read, std::uint64_t total);

 private:
  void Show(std::uint64_t total);

  QWidget* parent_;
  QElapsedTimer sinceStart_;
  qint64 lastEventsMs_ = 0;
  QPointer<QProgressDialog> dialog_;
  bool cursorPushed_ = false;
  bool cancelled_ = false;
};
