#include <QApplication>
#include <exception>

#include "A.h"
#include "ErrorReport.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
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
