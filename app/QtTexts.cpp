#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

bool InstallRussianQtTexts(QCoreApplication& app) {
  return InstallRussianQtTextsFrom(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool InstallRussianQtTextsFrom(QCoreApplication& app, const QString& folder) {
  // The application owns it: Qt asks it for texts until the program ends.
  auto* translator = new QTranslator(&app);
  // qtbase holds the widgets' and the print dialogs' texts; it loads the
  // catalogues it depends on itself.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    qWarning(
        "Qt's Russian translations (qtbase_ru.qm) are not in %s: Qt's dialogs stay in "
        "English",
        qUtf8Printable(folder));
    return false;
  }
  return true;
}
