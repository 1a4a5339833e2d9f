// Peak memory and step times of the whole road with N cars (1,000,000 unless
// given): the window's own commands, offscreen, load the cars and show them,
// sort them by brand and by year (each shown), load 1,000 requests and show
// them, and match the first request (shown). Prints each step's time and the
// process's peak resident size.
//
//   kolvaren_peak [N] [short|long|distinct] [FOLDER]
//
// short: texts of at most 15 bytes; long: brands and conditions of 16 to 23
// bytes; distinct: every car a brand of its own, and one car given a brand
// of 1 MB after the load. The files go into FOLDER (a fresh temporary folder
// unless given), which is removed at the end.

#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "A.h"
#include "BenchData.h"
#include "BenchWindow.h"

namespace {

long PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

template <typename Step>
void Timed(const char* name, Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  QApplication::processEvents();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%-28s %9.1f ms   peak RSS so far %5ld MiB\n", name, took.count(), PeakMiB());
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t count = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const CarTexts texts = CarTextsNamed(argc > 2 ? argv[2] : "short");
  const std::string folder = argc > 3 ? argv[3] : BenchDir();
  const std::string cars = folder + "/cars";
  const std::string requests = folder + "/requests";
  // Written before the window exists, so not counted as the program's.
  WriteCarFile(cars, count, texts);
  WriteRequestFile(requests, 1'000, texts);
  const RemovedFiles removed{cars, requests};

  BenchWindow bench(argc, argv);
  TForm1& window = bench.window;
  const long before = PeakMiB();
  // The lists as "Создать" leaves them, without its message.
  Cars = std::make_unique<Kolvaren>(0);
  Requests = std::make_unique<Kolvaren2>(0);
  window.Edit13->setText(QString::fromStdString(cars));
  window.Edit14->setText(QString::fromStdString(requests));

  Timed("load cars and show", [&] { window.Button9Click(nullptr); });
  if (texts == CarTexts::kDistinct && Cars->GetCount() > 0) {
    Timed("a 1 MB brand and show", [&] {
      Cars->SetCar("Z" + Text(std::size_t{1} << 20, 'z'), 2000, "ok", 1, Cars->GetCount() / 2);
      window.Show_Grid1(*Cars, Cars->GetCount());
    });
  }
  Timed("sort by brand and show", [&] { window.Button5Click(nullptr); });
  Timed("sort by year and show", [&] { window.Button6Click(nullptr); });
  Timed("load requests and show", [&] { window.Button10Click(nullptr); });
  SelectedRequestRow = 1;
  Timed("match and show", [&] { window.Button7Click(nullptr); });

  std::printf("cars: %d, matches: %d, requests: %d, texts of the cars: %zu KiB\n", Cars->GetCount(),
              Cars->GetSelectionCount(), Requests->GetCount(), Cars->TextBytes() / 1024);
  std::printf("peak RSS before loading: %ld MiB\npeak RSS of the road: %ld MiB\n", before,
              PeakMiB());
  return 0;
}
