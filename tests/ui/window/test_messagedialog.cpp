/*
 * Drives MessageDlg along its two routes: into a sink installed with SetMessageSink, which takes
 * the message instead of a dialog, and into a real modal box. The sink is shared state outside the
 * test object, so it is emptied after each case, and the cases that show a box rely on it being
 * empty. Those cases go through ShowAndAnswer, because MessageDlg blocks until its box closes and
 * the answer has to come from inside that wait. BoxLooks takes a box from CreateMessageBox and
 * inspects it without showing it.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "MessageDialog.h"

// Lets the data tables below hold a MessageKind in a column and QFETCH read it back.
Q_DECLARE_METATYPE(MessageKind)

class TestMessageDialog : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void SinkRecordsEachKind_data();
  void SinkRecordsEachKind();
  void EmptySinkRestoresTheDialog();
  void BoxLooks_data();
  void BoxLooks();
  void RealDialogIsCentredAndClosesWithOk_data();
  void RealDialogIsCentredAndClosesWithOk();
  void DialogStaysWhereTheUserMovesIt();
};

namespace {

// Shows a real message and hands its box to `answer` from inside the box's
// own loop; a watchdog closes a box left open after five seconds. True when
// the answer, not the watchdog, closed it.
bool ShowAndAnswer(const std::function<void(QWidget* box)>& answer) {
  // Queued before MessageDlg blocks; the box's own event loop is what runs it.
  QTimer::singleShot(0, [&] {
    // With no modal widget up, `answer` is not called at all, so callers set a flag of their own
    // inside it.
    if (QWidget* box = QApplication::activeModalWidget()) answer(box);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  watchdog.start(5000);
  MessageDlg(QStringLiteral("Выберите запрос в таблице запросов"), MessageKind::Information);
  // A single-shot timer turns inactive once it fires, so still active means the box closed within
  // the 5000 ms.
  return watchdog.isActive();
}

}  // namespace

// The sinks capture locals of the test functions by reference, so none may outlive its test. This
// runs also when a failed check returns early.
void TestMessageDialog::cleanup() {
  SetMessageSink({});
}

void TestMessageDialog::SinkRecordsEachKind_data() {
  QTest::addColumn<MessageKind>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("caption");
  QTest::newRow("information") << MessageKind::Information
                               << QStringLiteral("Был создан объект: Kolvaren")
                               << QStringLiteral("Information");
  QTest::newRow("warning") << MessageKind::Warning << QStringLiteral("Указанного файла нет")
                           << QStringLiteral("Warning");
  QTest::newRow("empty text") << MessageKind::Information << QString()
                              << QStringLiteral("Information");
}

void TestMessageDialog::SinkRecordsEachKind() {
  QFETCH(MessageKind, kind);
  QFETCH(QString, text);
  QFETCH(QString, caption);
  std::vector<Message> seen;
  SetMessageSink([&seen](const Message& m) { seen.push_back(m); });
  MessageDlg(text, kind);
  // Checked first: a failed QCOMPARE leaves the function, so seen[0] is not read from an empty
  // vector.
  QCOMPARE(seen.size(), std::size_t{1});
  QCOMPARE(seen[0].kind, kind);
  QCOMPARE(seen[0].caption, caption);
  QCOMPARE(seen[0].text, text);
}

void TestMessageDialog::EmptySinkRestoresTheDialog() {
  int first = 0;
  int second = 0;
  SetMessageSink([&first](const Message&) { ++first; });
  // Installing a sink replaces the old one and returns it; the two are not chained, so one message
  // leaves `first` at 0 and `second` at 1.
  const MessageSink previous = SetMessageSink([&second](const Message&) { ++second; });
  QVERIFY(static_cast<bool>(previous));
  MessageDlg(QStringLiteral("x"), MessageKind::Information);
  QCOMPARE(first, 0);
  QCOMPARE(second, 1);
  // The first call hands back the second sink, and the next one hands back the empty sink just
  // set.
  QVERIFY(static_cast<bool>(SetMessageSink({})));
  QVERIFY(!static_cast<bool>(SetMessageSink({})));
}

void TestMessageDialog::BoxLooks_data() {
  QTest::addColumn<MessageKind>("kind");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("icon");
  QTest::newRow("information") << MessageKind::Information << QStringLiteral("Information")
                               << int(QMessageBox::Information);
  QTest::newRow("warning") << MessageKind::Warning << QStringLiteral("Warning")
                           << int(QMessageBox::Warning);
  QTest::newRow("error report") << MessageKind::Error << QStringLiteral("Kolvaren")
                                << int(QMessageBox::Critical);
}

void TestMessageDialog::BoxLooks() {
  QFETCH(MessageKind, kind);
  QFETCH(QString, caption);
  QFETCH(int, icon);
  // Markup in a message is shown as typed, never interpreted.
  const QString text = QStringLiteral("<b>Марка</b> & цена");
  // The caller owns the box, hence the unique_ptr.
  const std::unique_ptr<QMessageBox> box(CreateMessageBox(Message{kind, caption, text}));
  QCOMPARE(box->windowTitle(), caption);
  QCOMPARE(int(box->icon()), icon);
  QCOMPARE(box->text(), text);
  QCOMPARE(box->textFormat(), Qt::PlainText);
  QCOMPARE(box->windowModality(), Qt::ApplicationModal);
  const QList<QAbstractButton*> buttons = box->buttons();
  QCOMPARE(buttons.size(), 1);
  QCOMPARE(buttons[0]->text(), QStringLiteral("OK"));
  // The one button is both default and escape button, so Return and Escape each close the box.
  QCOMPARE(box->defaultButton(), buttons[0]);
  QCOMPARE(box->escapeButton(), buttons[0]);
}

void TestMessageDialog::RealDialogIsCentredAndClosesWithOk_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("enter takes the default button") << int(Qt::Key_Return);
  QTest::newRow("escape takes the same button") << int(Qt::Key_Escape);
}

void TestMessageDialog::RealDialogIsCentredAndClosesWithOk() {
  QFETCH(int, key);
  bool seen = false;
  QPoint offCentre;
  const bool closedByKey = ShowAndAnswer([&](QWidget* box) {
    seen = true;
    const QRect area = box->screen()->availableGeometry();
    // Measured before the key is sent, while the box is still up, and with the window frame
    // included.
    offCentre = box->frameGeometry().center() - area.center();
    QTest::keyClick(box, Qt::Key(key));
  });
  QVERIFY(seen);
  QVERIFY(closedByKey);
  // Integer centres round down: a span of 400 pixels from 0 has its centre at 199. The two pixels
  // of tolerance absorb such rounding.
  QVERIFY2(
      std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2,
      qPrintable(QStringLiteral("off centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void TestMessageDialog::DialogStaysWhereTheUserMovesIt() {
  bool exposed = false;
  QPoint moved;
  QPoint after;
  const bool closedByKey = ShowAndAnswer([&](QWidget* box) {
    exposed = QTest::qWaitForWindowExposed(box);
    // The target is relative to where the box stands: from (500, 300) it goes to (460, 330).
    moved = box->pos() + QPoint(-40, 30);
    box->move(moved);
    // Neither the move's own events nor a repaint take it back to the centre.
    box->update();
    // Delivers the pending events before the position is read, so that a handler moving the box
    // back would show up in `after`.
    QCoreApplication::processEvents();
    after = box->pos();
    QTest::keyClick(box, Qt::Key_Return);
  });
  QVERIFY(exposed);
  QVERIFY(closedByKey);
  QCOMPARE(after, moved);
}

QTEST_MAIN(TestMessageDialog)
#include "test_messagedialog.moc"
