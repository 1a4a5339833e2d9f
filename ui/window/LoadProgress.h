#pragma once

// A load that may take long: the busy pointer from the start (the caller's),
// and once it has run for about a second a modal dialog with the records read
// out of the file's total and "Отмена". The window repaints meanwhile; no
// other command can start (the dialog is modal, and before it shows the
// user's input waits). Cancel leaves the list as it was, with no message.
//
// The load runs into a list of its own, which takes the list's place when it
// ends: on success, and on an error after the open (the records read before
// the error are kept, as a load in place keeps them). On Cancel it is dropped
// and the list keeps its records. While a shown list is reloaded the grid
// holds its old records anyway, so that costs no more memory than a load in
// place; a list the grid does not show (it shows matches) is held twice for
// the length of the load.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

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

// Runs `load(list, progress)` for `list` as described above and returns its
// result; rethrows what the load throws after the list took the records read.
template <typename List, typename Load>
LoadResult LoadWithProgress(QWidget* parent, List& list, Load load) {
  List loaded(0);
  LoadResult result;
  {
    LoadProgressDialog progress(parent);
    try {
      result = load(loaded, progress.Callback());
    } catch (...) {
      list = std::move(loaded);
      throw;
    }
  }
  if (result == LoadResult::Loaded) list = std::move(loaded);
  return result;
}
