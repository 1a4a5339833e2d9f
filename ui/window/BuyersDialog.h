#pragma once

// "Покупатели для: …": the requests a car would be matched to, one row each
// in list order, in a grid like the window's own (find, copy and print
// included). The dialog is modal but the handler that opens it does not
// wait for it. Enter or a double click on a row chooses that request
// (Chosen, then the dialog closes); Escape closes it and changes nothing.
// It reads only what it was given: the requests as they were when it opened.

#include <QDialog>
#include <QString>
#include <memory>

#include "Kolvaren.h"

class QLabel;
class StringGrid;

class BuyersDialog : public QDialog {
  Q_OBJECT

 public:
  // `car` names the car in the caption ("Лада, 2018, Отличное, 690000");
  // `positions` are those of the fitting requests in `requests`.
  BuyersDialog(QWidget* parent, const QString& car, std::shared_ptr<const RequestView> requests,
               Kolvaren2::Positions positions);

  StringGrid* Grid() const { return grid_; }
  // Shown instead of rows when no request fits.
  QLabel* NoBuyersNote() const { return none_; }

  static QString CaptionFor(const QString& car);
  static QString NoBuyersText();

 signals:
  // The request grid row (from 1) of the request chosen.
  void Chosen(int requestRow);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Chooses the request in data row `row` of the dialog's grid, if any.
  void Choose(int row);

  StringGrid* grid_;
  QLabel* none_;
  // Shared with the grid's rows, which make their texts from it.
  std::shared_ptr<const Kolvaren2::Positions> positions_;
};
