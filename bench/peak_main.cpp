// Peak memory of the program holding a million cars loaded and shown: loads a
// car file into the window's list as "Загрузить из файла" does, shows it in
// the car grid offscreen, and prints the process's peak resident size.

#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "A.h"
#include "BenchData.h"
#include "GetFail.h"

int main(int argc, char** argv) {
  const std::int32_t count = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const std::string path = BenchDir() + "/cars";
  WriteCarFile(path, count);  // written before the window exists, so not counted as the program's

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TForm1 window;
  window.show();
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  Cars = std::make_unique<Kolvaren>(0);
  LoadCars(*Cars, path);
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  QApplication::processEvents();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  std::printf("cars: %d\npeak RSS before loading: %ld MiB\npeak RSS loaded and shown: %ld MiB\n",
              Cars->GetCount(), before.ru_maxrss / 1024, after.ru_maxrss / 1024);
  return 0;
}
