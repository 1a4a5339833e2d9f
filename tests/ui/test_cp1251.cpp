#include <QTest>

#include "Cp1251.h"

class TestCp1251 : public QObject {
  Q_OBJECT

 private slots:
  void EveryAssignedByteRoundTrips();
  void UnassignedByteShowsAsReplacement();
  void KnownCharacters_data();
  void KnownCharacters();
  void Refused_data();
  void Refused();
  void Validator_data();
  void Validator();
};

void TestCp1251::EveryAssignedByteRoundTrips() {
  for (int value = 0; value < 256; ++value) {
    // 0x98 is the one byte Windows-1251 leaves unassigned; the next test covers it.
    if (value == 0x98) continue;
    const std::string byte(1, static_cast<char>(value));
    const QString text = FromCp1251(byte);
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
  // The length 7 is passed because the constructor would otherwise stop at the NUL after "Lada".
  QTest::newRow("ascii and nul") << QByteArray("Lada\0 7", 7)
                                 << QStringLiteral("Lada") + QChar(0) + QStringLiteral(" 7");
  QTest::newRow("brand") << QByteArray("\xC2\xC0\xC7") << QStringLiteral("ВАЗ");
  QTest::newRow("empty") << QByteArray() << QString();
}

void TestCp1251::KnownCharacters() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  // Built from pointer and size, so an embedded NUL does not cut the bytes short.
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
  // The emoji takes two UTF-16 units; the next row has only the first half of such a pair, and
  // both must be refused.
  QTest::newRow("emoji, a surrogate pair") << QStringLiteral("Lada 🚗");
  QTest::newRow("lone high surrogate") << QString(QChar(0xD83D));
  QTest::newRow("replacement character") << QString(QChar(0xFFFD));
  // One character that can be held does not decide the result: the whole text is refused because
  // of the second.
  QTest::newRow("held letter, then one that is not") << QStringLiteral("ґ") + QChar(0x0100);
}

void TestCp1251::Refused() {
  QFETCH(QString, text);
  QVERIFY(!ToCp1251(text).has_value());
}

void TestCp1251::Validator_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<int>("state");
  QTest::newRow("russian") << QStringLiteral("Тойота Камри") << int(QValidator::Acceptable);
  QTest::newRow("empty") << QString() << int(QValidator::Acceptable);
  QTest::newRow("digits and signs") << QStringLiteral("$7F -12") << int(QValidator::Acceptable);
  // Invalid, not Intermediate: no further typing could make this text acceptable.
  QTest::newRow("one foreign character") << QStringLiteral("Škoda") << int(QValidator::Invalid);
  QTest::newRow("emoji") << QStringLiteral("🚗") << int(QValidator::Invalid);
}

void TestCp1251::Validator() {
  QFETCH(QString, input);
  QFETCH(int, state);
  Cp1251Validator validator;
  // validate takes the cursor position by reference, so a variable is needed even though its value
  // is not checked.
  int pos = 0;
  QCOMPARE(int(validator.validate(input, pos)), state);
}

QTEST_APPLESS_MAIN(TestCp1251)
#include "test_cp1251.moc"
