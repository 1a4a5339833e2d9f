/*
 * Checks how an error becomes a message to the user: the caption made from the program's path, the
 * closing period added to the text, and the guard that runs a handler and reports what it throws.
 * Reports are caught by a message sink that a test installs before it calls the code, so no dialog
 * opens. That sink is shared by the whole program and is therefore reset after each test. The
 * first two groups are plain tables of input and expected text; the later ones pass real
 * exceptions through the guard and look at what reached the sink.
 */
#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "ErrorReport.h"
#include "MessageDialog.h"

using Thrower = std::function<void()>;
// Lets a handler be stored in a QVariant, which the test table needs for its Thrower column.
Q_DECLARE_METATYPE(Thrower)

class TestErrorReport : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test knows this slot by its name and runs it after every test function and data row, failed
  // ones too.
  void cleanup();
  void Title_data();
  void Title();
  void Period_data();
  void Period();
  void ReportGoesThroughTheSeam();
  void GuardedReportsAndSwallows_data();
  void GuardedReportsAndSwallows();
  void GuardedKeepsWorkDoneBeforeTheError();
  void GuardedSurvivesAFailingReport();
};

// The sinks below hold references to locals of the test that set them, so none may stay installed
// once that test has returned.
void TestErrorReport::cleanup() {
  SetMessageSink({});
}

// The directory goes first, then everything from the first dot of what is left, then all but the
// first character is lowered: "/opt/app.d/KOLVAREN" gives "Kolvaren". Cutting at the dot before
// the directory would end inside "app.d". A name that starts with a dot leaves an empty title, so
// the lowering must cope with having no first character.
void TestErrorReport::Title_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("directory and extension go") << "/x/Kolvaren.exe"
                                              << "Kolvaren";
  QTest::newRow("upper case lowered after the first") << "PROJECT1.EXE"
                                                      << "Project1";
  QTest::newRow("everything from the first dot goes") << "a.b.c"
                                                      << "a";
  QTest::newRow("first character kept as it is") << "/usr/bin/kolvaren"
                                                 << "kolvaren";
  QTest::newRow("dots in the directory do not count") << "/opt/app.d/KOLVAREN"
                                                      << "Kolvaren";
  QTest::newRow("cyrillic lowered too") << "/x/ПРОГРАММА.exe"
                                        << "Программа";
  QTest::newRow("leading dot leaves nothing") << "/x/.kolvaren"
                                              << "";
  QTest::newRow("one character") << "/x/K.exe"
                                 << "K";
  QTest::newRow("empty") << ""
                         << "";
}

void TestErrorReport::Title() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(ApplicationTitle(path), title);
}

// The last character's code decides: above that of '.' (0x2E) a period is added, otherwise the
// text stays as it is. So "a/" (0x2F) gets one and "a-" (0x2D) does not, nor do '!', a comma or a
// space, which all lie lower. Letters and digits lie above, Cyrillic included.
void TestErrorReport::Period_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("empty message") << ""
                                 << "";
  QTest::newRow("ends in a period") << "File not found."
                                    << "File not found.";
  QTest::newRow("ends in a letter") << "Disk full"
                                    << "Disk full.";
  QTest::newRow("ends in a digit") << "Error 5"
                                   << "Error 5.";
  QTest::newRow("ends in a cyrillic letter") << "Ошибка"
                                             << "Ошибка.";
  QTest::newRow("ends in !") << "Stop!"
                             << "Stop!";
  QTest::newRow("ends in a comma") << "a,"
                                   << "a,";
  QTest::newRow("ends in a hyphen, just below the period") << "a-"
                                                           << "a-";
  QTest::newRow("ends in a slash, just above the period") << "a/"
                                                          << "a/.";
  QTest::newRow("ends in a space") << "a "
                                   << "a ";
}

void TestErrorReport::Period() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorReportText(message), shown);
}

void TestErrorReport::ReportGoesThroughTheSeam() {
  std::vector<Message> seen;
  SetMessageSink([&seen](const Message& m) { seen.push_back(m); });
  ShowErrorReport(QStringLiteral("Disk full"));
  // QCOMPARE leaves the function when it fails, so seen[0] is read only if there is a message.
  QCOMPARE(seen.size(), std::size_t{1});
  QCOMPARE(seen[0].kind, MessageKind::Error);
  QCOMPARE(seen[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
  // Ties the test to the name of its own executable: building it under another name fails here.
  QCOMPARE(seen[0].caption, QStringLiteral("test_errorreport"));
  QCOMPARE(seen[0].text, QStringLiteral("Disk full."));
}

// std::bad_array_new_length derives from std::bad_alloc, so both give the fixed memory text, not
// their own what(). Other standard exceptions show what(), read as UTF-8 and closed with a period;
// a thrown int has no text to show and gets a general one.
void TestErrorReport::GuardedReportsAndSwallows_data() {
  QTest::addColumn<Thrower>("handler");
  QTest::addColumn<QStringList>("reports");
  QTest::newRow("no error") << Thrower([] {}) << QStringList();
  QTest::newRow("std::exception") << Thrower([] { throw std::runtime_error("Disk full"); })
                                  << QStringList{"Disk full."};
  QTest::newRow("message in utf-8")
      << Thrower([] { throw std::runtime_error("Указанного файла нет"); })
      << QStringList{"Указанного файла нет."};
  QTest::newRow("out of memory") << Thrower([] { throw std::bad_alloc(); })
                                 << QStringList{"Out of memory."};
  QTest::newRow("array too long") << Thrower([] { throw std::bad_array_new_length(); })
                                  << QStringList{"Out of memory."};
  QTest::newRow("not a std::exception")
      << Thrower([] { throw 42; }) << QStringList{"Unknown error."};
}

void TestErrorReport::GuardedReportsAndSwallows() {
  QFETCH(Thrower, handler);
  QFETCH(QStringList, reports);
  QStringList seen;
  // A failed QCOMPARE in here returns from the lambda only; the text is then not collected, and
  // the comparison after the call fails as well.
  SetMessageSink([&seen](const Message& m) {
    QCOMPARE(m.kind, MessageKind::Error);
    seen << m.text;
  });
  Guarded(handler);
  QCOMPARE(seen, reports);
}

// The guard stops the error but undoes nothing: both elements added before the throw stay.
void TestErrorReport::GuardedKeepsWorkDoneBeforeTheError() {
  SetMessageSink([](const Message&) {});
  std::vector<int> list;
  Guarded([&list] {
    list.push_back(1);
    list.push_back(2);
    throw std::runtime_error("Disk full");
  });
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  QCOMPARE(list, (std::vector<int>{1, 2}));
}

// A sink that throws stands for a report that itself runs out of memory. That second exception
// must not leave Guarded, and must not be reported in turn, which would call the same failing sink
// again; hence exactly one attempt.
void TestErrorReport::GuardedSurvivesAFailingReport() {
  int attempts = 0;
  SetMessageSink([&attempts](const Message&) {
    ++attempts;
    throw std::bad_alloc();
  });
  Guarded([] { throw std::runtime_error("Disk full"); });
  QCOMPARE(attempts, 1);
}

// Makes a QCoreApplication without a GUI, enough for applicationFilePath, which needs an
// application object.
QTEST_GUILESS_MAIN(TestErrorReport)
#include "test_errorreport.moc"
