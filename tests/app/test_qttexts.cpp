// Qt's own texts speak Russian through the program body's own start-up call,
// whatever the locale (the test runs under LANG=C): the edit boxes' menu, the
// standard buttons, the print and file dialogs. The program's own messages
// and its error report keep their English captions and their one "OK" with
// the translations loaded. Without the translations Qt stays English and
// nothing stops.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "ErrorReport.h"
#include "MessageDialog.h"
#include "QtTexts.h"

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

QString CancelText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

// Without the "&" that marks a mnemonic, as the buttons read to a user.
QStringList ButtonTexts(const QWidget& widget) {
  QStringList texts;
  for (const QPushButton* button : widget.findChildren<QPushButton*>()) {
    texts << QString(button->text()).remove(QLatin1Char('&'));
  }
  return texts;
}

}  // namespace

class TestQtTexts : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void QtSpeaksRussian();
  void MessagesKeepTheirTexts_data();
  void MessagesKeepTheirTexts();
  void MissingTranslationsLeaveQtEnglish_data();
  void MissingTranslationsLeaveQtEnglish();
};

void TestQtTexts::cleanup() {
  // Deleting a translator uninstalls it.
  qDeleteAll(qApp->findChildren<QTranslator*>());
  SetMessageSink({});
}

void TestQtTexts::QtSpeaksRussian() {
  QCOMPARE(CancelText(), QStringLiteral("Cancel"));
  QVERIFY(InstallRussianQtTexts(*qApp));
  QCOMPARE(CancelText(), QStringLiteral("Отмена"));

  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) items << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  QCOMPARE(items, QStringList({"&Отменить действие", "&Повторить действие", "&Вырезать",
                               "&Копировать", "В&ставить", "Удалить", "Выделить всё"}));

  QPrinter printer;
  QPrintDialog print(&printer);
  const QStringList printButtons = ButtonTexts(print);
  for (const QString& text : {QStringLiteral("Печать"), QStringLiteral("Отмена")}) {
    QVERIFY2(printButtons.contains(text), qPrintable(printButtons.join(QLatin1Char('|'))));
  }

  QFileDialog files;
  files.setOption(QFileDialog::DontUseNativeDialog);
  const QStringList fileButtons = ButtonTexts(files);
  QVERIFY2(fileButtons.contains(QStringLiteral("Отмена")),
           qPrintable(fileButtons.join(QLatin1Char('|'))));
}

void TestQtTexts::MessagesKeepTheirTexts_data() {
  QTest::addColumn<std::function<void()>>("show");
  QTest::addColumn<QString>("caption");
  QTest::newRow("information") << std::function<void()>([] {
    MessageDlg(QStringLiteral("Был создан объект: Kolvaren"), MessageKind::Information);
  }) << QStringLiteral("Information");
  QTest::newRow("warning") << std::function<void()>([] {
    MessageDlg(QStringLiteral("Указанного файла нет"), MessageKind::Warning);
  }) << QStringLiteral("Warning");
  QTest::newRow("error report") << std::function<void()>([] {
    Guarded([] { throw std::runtime_error("I/O error 5"); });
  }) << ApplicationTitle(QCoreApplication::applicationFilePath());
}

// The real dialog, read from inside its own loop and closed by its button; a
// watchdog closes a dialog left open.
void TestQtTexts::MessagesKeepTheirTexts() {
  QFETCH(std::function<void()>, show);
  QFETCH(QString, caption);
  QVERIFY(InstallRussianQtTexts(*qApp));
  QString title;
  QStringList buttons;
  QMessageBox::StandardButtons standard;
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    // The "OK" is the program's own, no standard button whose text Qt's
    // catalogue gives.
    standard = box->standardButtons();
    for (const QAbstractButton* button : box->buttons()) buttons << button->text();
    if (box->buttons().size() == 1) {
      answered = true;
      box->buttons().front()->click();
    }
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  watchdog.start(30'000);
  show();
  QVERIFY(answered);
  QVERIFY(watchdog.isActive());
  QCOMPARE(title, caption);
  QCOMPARE(buttons, QStringList({"OK"}));
  QCOMPARE(standard, QMessageBox::StandardButtons(QMessageBox::NoButton));
}

void TestQtTexts::MissingTranslationsLeaveQtEnglish_data() {
  QTest::addColumn<QByteArray>("file");  // what qtbase_ru.qm holds; none when null
  QTest::newRow("no file") << QByteArray();
  QTest::newRow("not a catalogue") << QByteArray("not a translation catalogue");
}

void TestQtTexts::MissingTranslationsLeaveQtEnglish() {
  QFETCH(QByteArray, file);
  const QTemporaryDir folder;
  if (!file.isNull()) {
    QFile qm(folder.filePath(QStringLiteral("qtbase_ru.qm")));
    QVERIFY(qm.open(QIODevice::WriteOnly));
    QCOMPARE(qm.write(file), file.size());
  }
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qtbase_ru.qm")));
  QVERIFY(!InstallRussianQtTextsFrom(*qApp, folder.path()));
  QVERIFY(qApp->findChildren<QTranslator*>().isEmpty());
  QCOMPARE(CancelText(), QStringLiteral("Cancel"));
}

QTEST_MAIN(TestQtTexts)
#include "test_qttexts.moc"
