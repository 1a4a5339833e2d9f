#include <QApplication>
#include <QIcon>
#include <exception>

#include "A.h"
#include "ErrorReport.h"
#include "QtTexts.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Before any widget: a widget takes Qt's texts when it is built.
  InstallRussianQtTexts(app);
  // Desktops match the window with the desktop entry of that name and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(KOLVAREN_APP_ID));
  // The icon theme's icon, so a theme may restyle it; the built-in copy
  // wherever the program is not installed.
  QApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral(KOLVAREN_APP_ID), QIcon(QStringLiteral(":/icons/" KOLVAREN_APP_ID ".svg"))));
  try {
    TForm1 window;
    window.show();
    return QApplication::exec();
  } catch (...) {
    // Only building the window can get here (handlers catch their own
    // errors); without a window the program cannot go on.
    ReportCurrentException();
    return 1;
  }
}
