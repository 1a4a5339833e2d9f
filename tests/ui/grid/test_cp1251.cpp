/*
 * Checks the conversion between QString and Windows-1251 bytes in both directions, and the guard
 * that keeps a line edit to characters this code page can hold. The table-driven tests come in
 * pairs: the slot ending in _data fills the rows, and QtTest runs its partner once for each. The
 * box test sends text in by five routes, then compares the text, the caret and the tooltip that
 * names what was left out.
 */
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolTip>

#include "Cp1251.h"

// How text reaches a guarded box.
enum class Entry { Type, Paste, Drop, InputMethod, SetText };
// Makes the enum known to Qt's metatype system, through which the test table stores its Entry
// column.
Q_DECLARE_METATYPE(Entry)

class TestCp1251 : public QObject {
  Q_OBJECT

 private slots:
  void EveryAssignedByteRoundTrips();
  void UnassignedByteShowsAsReplacement();
  void KnownCharacters_data();
  void KnownCharacters();
  void Refused_data();
  void Refused();
  void GuardedBoxKeepsWhatCanBeHeld_data();
  void GuardedBoxKeepsWhatCanBeHeld();
};

void TestCp1251::EveryAssignedByteRoundTrips() {
  for (int value = 0; value < 256; ++value) {
    // The one byte without a character; the next test covers it.
    if (value == 0x98) continue;
    const std::string byte(1, static_cast<char>(value));
    const QString text = FromCp1251(byte);
    // QCOMPARE leaves the function on a mismatch, so front() below is not reached with an empty
    // text.
    QCOMPARE(text.size(), 1);
    QVERIFY2(IsCp1251(text.front()), qPrintable(QString::number(value, 16)));
    const std::optional<std::string> back = ToCp1251(text);
    QVERIFY2(back.has_value(), qPrintable(QString::number(value, 16)));
    QCOMPARE(*back, byte);
  }
}

void TestCp1251::UnassignedByteShowsAsReplacement() {
  const QString text = FromCp1251("\x98");
  QCOMPARE(text, QString(QChar(0xFFFD)));
  // What it shows cannot be typed back into a record.
  QVERIFY(!ToCp1251(text).has_value());
}

void TestCp1251::KnownCharacters_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("numero sign") << QByteArray("\xB9") << QStringLiteral("№");
  QTest::newRow("capital A to YA") << QByteArray("\xC0\xDF") << QStringLiteral("АЯ");
  QTest::newRow("small a to ya") << QByteArray("\xE0\xFF") << QStringLiteral("ая");
  QTest::newRow("yo") << QByteArray("\xA8\xB8") << QStringLiteral("Ёё");
  QTest::newRow("euro and ellipsis") << QByteArray("\x88\x85") << QStringLiteral("€…");
  QTest::newRow("no-break space") << QByteArray("\xA0") << QStringLiteral("\u00A0");
  // The length is given because the constructor would otherwise stop at the nul: four letters, the
  // nul, a space and the digit make 7.
  QTest::newRow("ascii and nul") << QByteArray("Lada\0 7", 7)
                                 << QStringLiteral("Lada") + QChar(0) + QStringLiteral(" 7");
  QTest::newRow("brand") << QByteArray("\xC2\xC0\xC7") << QStringLiteral("ВАЗ");
  QTest::newRow("empty") << QByteArray() << QString();
}

void TestCp1251::KnownCharacters() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  // Built from pointer and size, so that a nul inside the bytes does not cut the view short.
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  QCOMPARE(FromCp1251(view), text);
  const std::optional<std::string> back = ToCp1251(text);
  QVERIFY(back.has_value());
  QCOMPARE(*back, std::string(view));
}

void TestCp1251::Refused_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("latin a umlaut") << QStringLiteral("Mär");
  QTest::newRow("greek omega") << QStringLiteral("Ω");
  QTest::newRow("cjk") << QStringLiteral("车");
  QTest::newRow("emoji, a surrogate pair") << QStringLiteral("Lada 🚗");
  // 0xD83D is the first half of the pair that makes up the car emoji above, here without its
  // second half.
  QTest::newRow("lone high surrogate") << QString(QChar(0xD83D));
  QTest::newRow("replacement character") << QString(QChar(0xFFFD));
  // The first letter converts, so the refusal has to come from the second: one character that
  // cannot be held refuses the whole text, with no partial result.
  QTest::newRow("held letter, then one that is not") << QStringLiteral("ґ") + QChar(0x0100);
}

void TestCp1251::Refused() {
  QFETCH(QString, text);
  QVERIFY(!ToCp1251(text).has_value());
}

void TestCp1251::GuardedBoxKeepsWhatCanBeHeld_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("selectFrom");  // the selection, or the caret when selectLength is 0
  QTest::addColumn<int>("selectLength");
  QTest::addColumn<Entry>("entry");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QStringList>("named");  // in the notice; none: no notice

  const QString nbHyphen(QChar(0x2011));
  QTest::newRow("typed Omega refused and told") << "ab" << 2 << 0 << Entry::Type << "Ω"
                                                << "ab" << 2 << QStringList{"«Ω» U+03A9"};
  QTest::newRow("typed Cyrillic kept") << "ab" << 1 << 0 << Entry::Type << "ж"
                                       << "aжb" << 2 << QStringList{};
  // Only the U+2011 goes; the plain hyphen before 89 stays. Ten characters before it and five
  // after put the caret at 15.
  QTest::newRow("telephone pasted with a non-breaking hyphen")
      << "" << 0 << 0 << Entry::Paste << "+7 912 345" + nbHyphen + "67-89"
      << "+7 912 34567-89" << 15 << QStringList{"«‑» U+2011"};
  // The selection covers the two middle letters. One pasted letter survives in their place, so the
  // caret ends at 1 + 1 = 2, not at 4 as the full paste would have it.
  QTest::newRow("paste over a selection, caret after the kept part")
      << "Лада" << 1 << 2 << Entry::Paste << "ΩоΩ"
      << "Лоа" << 2 << QStringList{"«Ω» U+03A9"};
  // The caret is at the end with nothing selected, so a paste filtered down to nothing leaves both
  // text and caret as they were.
  QTest::newRow("paste of nothing that can be held")
      << "Лада" << 4 << 0 << Entry::Paste << "ΩΣ"
      << "Лада" << 4 << QStringList{"«Ω» U+03A9", "«Σ» U+03A3"};
  // Each emoji is two QChars, yet the notice has to give the code point U+1F697 and not the two
  // halves. The three letters kept put the caret at 3.
  QTest::newRow("emoji named once by its code") << "" << 0 << 0 << Entry::Paste << "Ки🚗а🚗"
                                                << "Киа" << 3 << QStringList{"«🚗» U+1F697"};
  // A zero-width space would show as empty quotes, so the name expected has the code alone.
  QTest::newRow("invisible character named by its code")
      << "" << 0 << 0 << Entry::Paste << QString("a") + QChar(0x200B) + "b"
      << "ab" << 2 << QStringList{"U+200B"};
  QTest::newRow("paste that can be held is quiet") << "" << 0 << 0 << Entry::Paste << "Шкода № 5"
                                                   << "Шкода № 5" << 9 << QStringList{};
  QTest::newRow("Latin letter Windows-1251 lacks") << "" << 0 << 0 << Entry::Paste << "Škoda"
                                                   << "koda" << 4 << QStringList{"«Š» U+0160"};
  QTest::newRow("drop keeps what can be held") << "" << 0 << 0 << Entry::Drop << "Ωмега"
                                               << "мега" << 4 << QStringList{"«Ω» U+03A9"};
  QTest::newRow("input method keeps what can be held")
      << "x" << 1 << 0 << Entry::InputMethod << "日ё"
      << "xё" << 2 << QStringList{"«日» U+65E5"};
  // The program's own text is only tested, as before: it stays as set.
  QTest::newRow("text set by the program stays") << "" << 0 << 0 << Entry::SetText << "Ωmega"
                                                 << "Ωmega" << 5 << QStringList{};
}

void TestCp1251::GuardedBoxKeepsWhatCanBeHeld() {
  QFETCH(QString, before);
  QFETCH(int, selectFrom);
  QFETCH(int, selectLength);
  QFETCH(Entry, entry);
  QFETCH(QString, input);
  QFETCH(QString, after);
  QFETCH(int, caret);
  QFETCH(QStringList, named);

  QWidget window;
  auto* box = new QLineEdit(&window);
  box->setGeometry(10, 10, 177, 24);
  // The guard is on before the first text is set, so the starting text and the SetText row both
  // pass through a guarded box.
  GuardCp1251Box(box);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  box->setText(before);
  if (selectLength > 0) {
    box->setSelection(selectFrom, selectLength);
  } else {
    // setText leaves the caret at the end, so it is placed only after the starting text is in.
    box->setCursorPosition(selectFrom);
  }
  // The tooltip is shared by the whole application: one left from the row before would pass for
  // this row's notice. Hiding may take a moment, hence the wait that follows.
  QToolTip::hideText();
  QTRY_VERIFY(!QToolTip::isVisible());

  switch (entry) {
    case Entry::Type:
      // The text travels in the event itself, so letters with no key code of their own, such as
      // Cyrillic ones, can be typed.
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, input, Qt::NoModifier);
      break;
    case Entry::Paste:
      QApplication::clipboard()->setText(input);
      // The shortcut takes the box's own paste path, where insert() called from here would bypass
      // it.
      QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      break;
    case Entry::Drop: {
      QMimeData data;
      data.setText(input);
      const QPoint at = box->rect().center();
      // The three events are sent straight to the box in the order a real drag delivers them, so
      // no mouse or drag loop is needed. They share one QMimeData, which has to outlive the last
      // of them.
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(box, &enter);
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(box, &move);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(box, &drop);
      break;
    }
    case Entry::InputMethod: {
      QInputMethodEvent commit;
      // Only a commit string and no preedit text, as when a composition is finished at once.
      commit.setCommitString(input);
      QApplication::sendEvent(box, &commit);
      break;
    }
    case Entry::SetText:
      box->setText(input);
      break;
  }

  QCOMPARE(box->text(), after);
  QCOMPARE(box->cursorPosition(), caret);
  if (named.isEmpty()) {
    QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
    // Rows without a notice end here; the undo check below runs just for those where something was
    // left out.
    return;
  }
  // Told at once, at the box, without a dialog.
  QVERIFY(QToolTip::isVisible());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  for (const QString& name : named) {
    // Contained, not equal, so the wording around the names and their order are left free.
    QVERIFY2(QToolTip::text().contains(name), qPrintable(QToolTip::text()));
  }
  QVERIFY(QToolTip::text().startsWith(QStringLiteral("Пропущено")));
  // The box's history still undoes the user's own edits.
  box->setText(QStringLiteral("ab"));
  // setText has cleared the history. The c makes "abc" and the refused Omega leaves it so; a
  // single undo must then give "ab". Had the refusal left a step of its own in the history, that
  // undo would stop at "abc".
  QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("c"), Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("Ω"), Qt::NoModifier);
  box->undo();
  QCOMPARE(box->text(), QStringLiteral("ab"));
  QToolTip::hideText();
}

// Supplies main with the application object the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCp1251)
#include "test_cp1251.moc"
