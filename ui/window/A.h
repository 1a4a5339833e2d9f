#pragma once

// The main window: the car half on the left, the request half on the right.
// The controls come from A.ui; this class only wires them to the lists, the
// loaders and the grid views.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "Kolvaren.h"
#include "ui_A.h"

class QAction;
class QDropEvent;
class QLineEdit;

class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Sets Form1 as soon as the object exists, builds the controls, then runs
  // FormCreate. Form1 is reset when construction fails and when the window goes.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void FormCreate(QObject* Sender);

  // Each view shows the list in its grid as the list is now: the row count
  // becomes count + 1 and the data rows show the records, whatever the list
  // does afterwards, until the next view.
  void Show_Grid1(const Kolvaren& list, std::int32_t count);
  void Show_Grid3(const Kolvaren& list, std::int32_t count);
  void Show_Grid2(const Kolvaren2& list, std::int32_t count);

  void StringGrid2SelectCell(QObject* Sender, std::int32_t ACol, std::int32_t ARow,
                             bool& CanSelect);

  // Car side.
  void Button2Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button8Click(QObject* Sender);
  void Button5Click(QObject* Sender);
  void Button6Click(QObject* Sender);
  void Button7Click(QObject* Sender);
  void Button9Click(QObject* Sender);

  // Request side.
  void Button3Click(QObject* Sender);
  void Button4Click(QObject* Sender);
  void Button10Click(QObject* Sender);

  // The line atop each printed page of the car grid: the request the matches
  // it shows were made for, or "Машины".
  QString CarGridTitle() const;

  // "Покупатели для этой машины…" (Ctrl+B, the car grid's context menu): the
  // requests the car in the car grid's current row would be matched to, in
  // a dialog of their own; the one chosen there becomes the selected request
  // as a click on its row would make it. Nothing without a request list or
  // a current car.
  void ShowBuyersOfCurrentCar();
  bool HasCurrentCar() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A local file dropped onto a half of the window (its grid or its panels)
  // goes into that half's file name box, once the half's list exists;
  // nothing else changes, the load stays the user's press.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ApplyFonts();
  void GuardRecordBoxes();
  void BindEvents();
  void AddBuyersCommand();
  void EaseEntry();
  // The file name box of the half under `pos` whose list exists, or null.
  QLineEdit* NameBoxAt(QPoint pos) const;
  // Accepts or refuses a drag of a file at `pos` (window coordinates), and
  // at its drop puts the file into its half's name box.
  void TakeFileDrag(QDropEvent* event, QPoint pos);

  // The request the car grid's matches were made for; empty while it shows
  // the car list.
  QString carGridMatchedTo_;
  // The cars the car grid shows (the list or the matches), for the car in
  // its current row.
  std::shared_ptr<const CarView> carGridView_;
  QAction* buyersAction_ = nullptr;
};

// The window's state for the whole run.
extern TForm1* Form1;
extern std::unique_ptr<Kolvaren> Cars;
extern std::unique_ptr<Kolvaren2> Requests;
extern std::int32_t SelectedRequestRow;

// Drops both lists and forgets the selected row, as at start-up; for tests
// that build one window after another in one process.
void ResetWindowState();
