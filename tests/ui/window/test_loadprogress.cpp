// Long loads through a slow record file: after about a second a modal dialog
// shows the records read out of the file's total with "Отмена"; the events
// go on meanwhile and no other command starts; Cancel, with the keyboard or
// the mouse, leaves the list, its grid and the selection exactly as they
// were, without a message. A load that ends or fails with the dialog open
// ends as any load does.

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "GetFail.h"
#include "GridWindow.h"
#include "LoadProgress.h"
#include "SlowRecordFile.h"

using namespace std::chrono_literals;

class TestLoadProgress : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void CancelLeavesEverythingAsItWas_data();
  void CancelLeavesEverythingAsItWas();
  void ALoadThatEndsWithTheDialogOpenShowsTheList();
  void AnErrorWithTheDialogOpenKeepsWhatWasRead();

 private:
  // Presses the load button of one side, calling `whileOpen` with the dialog
  // once it shows (then no more); the time from the press to the dialog, or
  // -1 when it never showed.
  qint64 Load(bool requests, const std::function<void(QProgressDialog*)>& whileOpen);

  std::unique_ptr<GridWindow> w;
};

void TestLoadProgress::init() {
  w = std::make_unique<GridWindow>();
  w->ShowCars({{QStringLiteral("Лада"), 2001, QStringLiteral("Хорошее"), 100},
               {QStringLiteral("Opel"), 2002, QStringLiteral("Новое"), 200},
               {QStringLiteral("Audi"), 2003, QStringLiteral("Битое"), 300}});
  w->ShowRequests({{QStringLiteral("1"), QStringLiteral("Opel"), QStringLiteral("x"), 1},
                   {QStringLiteral("2"), QStringLiteral("Лада"), QStringLiteral("y"), 2}});
  w->window->Edit13->setText(QStringLiteral("cars.slow"));
  w->window->Edit14->setText(QStringLiteral("requests.slow"));
}

void TestLoadProgress::cleanup() {
  SetRecordFileOpener({});
  w.reset();
}

qint64 TestLoadProgress::Load(bool requests,
                              const std::function<void(QProgressDialog*)>& whileOpen) {
  QElapsedTimer clock;
  qint64 shownAfter = -1;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || shownAfter >= 0) return;
    shownAfter = clock.elapsed();
    whileOpen(dialog);
  });
  poll.start();
  clock.start();
  QTest::mouseClick(requests ? w->window->Button10 : w->window->Button9, Qt::LeftButton);
  poll.stop();
  return shownAfter;
}

void TestLoadProgress::CancelLeavesEverythingAsItWas_data() {
  QTest::addColumn<bool>("requests");
  QTest::addColumn<bool>("mouse");
  QTest::newRow("cars, Escape") << false << false;
  QTest::newRow("cars, click on Отмена") << false << true;
  QTest::newRow("requests, Escape") << true << false;
  QTest::newRow("requests, click on Отмена") << true << true;
}

void TestLoadProgress::CancelLeavesEverythingAsItWas() {
  QFETCH(bool, requests);
  QFETCH(bool, mouse);
  StringGrid* grid = requests ? w->window->StringGrid2 : w->window->StringGrid1;
  GridWindow::ClickRow(grid, 2);
  const QStringList rows = GridWindow::Rows(grid);
  const int count = requests ? Requests->GetCount() : Cars->GetCount();
  const std::int32_t selected = SelectedRequestRow;
  // Far more records than the test waits for.
  SetRecordFileOpener(SlowOpenerFor(100'000, 2ms));
  QString caption;
  QString label;
  QStringList rowsWhileOpen;
  bool modal = false;
  const qint64 shownAfter = Load(requests, [&](QProgressDialog* dialog) {
    caption = dialog->windowTitle();
    label = dialog->labelText();
    // No other command starts meanwhile: the dialog keeps the user's input
    // from the window (QTest's own clicks would pass it by; the run under
    // Xvfb clicks the window for real).
    modal = dialog->windowModality() == Qt::ApplicationModal && dialog->isModal();
    rowsWhileOpen = GridWindow::Rows(grid);
    auto* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel != nullptr);
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    if (mouse) {
      QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  });
  QVERIFY2(shownAfter >= 900, qPrintable(QString::number(shownAfter)));
  QCOMPARE(caption, LoadProgressDialog::Caption());
  QVERIFY2(label.startsWith(QStringLiteral("Прочитано записей: ")), qPrintable(label));
  QVERIFY2(label.endsWith(QStringLiteral(" из 100") + QChar(0xA0) + QStringLiteral("000")),
           qPrintable(label));
  QVERIFY(modal);
  QCOMPARE(rowsWhileOpen, rows);
  // As before, with nothing said.
  QVERIFY(w->messages.isEmpty());
  QCOMPARE(GridWindow::Rows(grid), rows);
  QCOMPARE(requests ? Requests->GetCount() : Cars->GetCount(), count);
  QCOMPARE(grid->CurrentRow(), 2);
  QCOMPARE(SelectedRequestRow, selected);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QVERIFY(w->window->findChildren<QProgressDialog*>().isEmpty());
  // The list still works: matching uses the old requests and cars.
  GridWindow::ClickRow(w->window->StringGrid2, 1);
  w->window->Button7->click();
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1),
           QStringList({QStringLiteral("1|Opel|2002|Новое|200")}));
}

void TestLoadProgress::ALoadThatEndsWithTheDialogOpenShowsTheList() {
  // About a second and a half of reading.
  SetRecordFileOpener(SlowOpenerFor(700, 2ms));
  Load(false, [](QProgressDialog*) {});
  QVERIFY(w->messages.isEmpty());
  QCOMPARE(Cars->GetCount(), 700);
  QCOMPARE(w->window->StringGrid1->RowCount(), 701);
  QCOMPARE(w->window->StringGrid1->Cell(2, 700), QStringLiteral("0"));
  QVERIFY(w->window->findChildren<QProgressDialog*>().isEmpty());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestLoadProgress::AnErrorWithTheDialogOpenKeepsWhatWasRead() {
  const QStringList rows = GridWindow::Rows(w->window->StringGrid1);
  SetRecordFileOpener(SlowOpenerFor(100'000, 2ms, 700));
  Load(false, [](QProgressDialog*) {});
  QCOMPARE(w->messages.size(), 1);
  QCOMPARE(w->messages[0].kind, MessageKind::Error);
  QCOMPARE(w->messages[0].text, QStringLiteral("Read beyond end of file."));
  // The list keeps the records read; the grid is not shown afresh.
  QCOMPARE(Cars->GetCount(), 700);
  QCOMPARE(GridWindow::Rows(w->window->StringGrid1), rows);
  QVERIFY(w->window->findChildren<QProgressDialog*>().isEmpty());
}

QTEST_MAIN(TestLoadProgress)
#include "test_loadprogress.moc"
