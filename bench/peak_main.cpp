// Peak memory and step times of the whole road with N cars (1,000,000 unless
// given): the window's own commands, offscreen, load the cars and show them,
// sort them by brand and by year (each shown), load 1,000 requests and show
// them, and match the first request (shown). Prints each step's time and the
// process's peak resident size.

#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "A.h"
#include "BenchData.h"
#include "MessageDialog.h"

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
  const std::string cars = BenchDir() + "/cars";
  const std::string requests = BenchDir() + "/requests";
  // Written before the window exists, so not counted as the program's.
  WriteCarFile(cars, count);
  WriteRequestFile(requests, 1'000);

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A message would wait for a person: it is printed instead.
  SetMessageSink(
      [](const Message& m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });
  TForm1 window;
  window.show();
  QApplication::processEvents();
  const long before = PeakMiB();
  // The lists as "Создать" leaves them, without its message.
  Cars = std::make_unique<Kolvaren>(0);
  Requests = std::make_unique<Kolvaren2>(0);
  window.Edit13->setText(QString::fromStdString(cars));
  window.Edit14->setText(QString::fromStdString(requests));

  Timed("load cars and show", [&] { window.Button9Click(nullptr); });
  Timed("sort by brand and show", [&] { window.Button5Click(nullptr); });
  Timed("sort by year and show", [&] { window.Button6Click(nullptr); });
  Timed("load requests and show", [&] { window.Button10Click(nullptr); });
  SelectedRequestRow = 1;
  Timed("match and show", [&] { window.Button7Click(nullptr); });

  std::printf("cars: %d, matches: %d, requests: %d\n", Cars->GetCount(), Cars->GetSelectionCount(),
              Requests->GetCount());
  std::printf("peak RSS before loading: %ld MiB\npeak RSS of the road: %ld MiB\n", before,
              PeakMiB());
  return 0;
}
