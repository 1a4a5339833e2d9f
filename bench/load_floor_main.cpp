// A load of N cars and its show (10,000,000 unless given), first thing in a
// fresh process through the window's own command, beside the floor for it:
// one thread reading the same file, from the page cache, into one 16 MB
// buffer used again and again (the fastest of five reads). Prints both times
// and their ratio.
//
//   kolvaren_load_floor [N] [short|long|distinct] [FOLDER]
//
// The texts and FOLDER are those of kolvaren_peak. Run it under
// `taskset -c 0,1` for the ratio on two cores.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "A.h"
#include "BenchData.h"
#include "BenchWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of the process so far, on every thread.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The whole file through one buffer on one thread; the fastest of five.
double FloorMs(const std::string& path) {
  std::vector<char> buffer(std::size_t{16} << 20);
  double fastest = 1e300;
  for (int run = 0; run < 5; ++run) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const auto start = Clock::now();
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    fastest = std::min(fastest, MsSince(start));
    ::close(fd);
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t count = argc > 1 ? std::atoi(argv[1]) : 10'000'000;
  const CarTexts texts = CarTextsNamed(argc > 2 ? argv[2] : "short");
  const std::string folder = argc > 3 ? argv[3] : BenchDir();
  const std::string cars = folder + "/cars";
  WriteCarFile(cars, count, texts);
  const RemovedFiles removed{cars};

  BenchWindow bench(argc, argv);
  TForm1& window = bench.window;
  Cars = std::make_unique<Kolvaren>(0);
  window.Edit13->setText(QString::fromStdString(cars));

  const double floor = FloorMs(cars);
  const double cpuBefore = CpuMs();
  const auto start = Clock::now();
  window.Button9Click(nullptr);
  QApplication::processEvents();
  const double load = MsSince(start);
  const double cpu = CpuMs() - cpuBefore;
  // Where the load lies on the monotonic clock, for `perf report --time`
  // after `perf record -k CLOCK_MONOTONIC`.
  const auto Seconds = [](Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
  };
  std::printf("load from %.6f to %.6f s of the monotonic clock\n", Seconds(start),
              Seconds(start) + load / 1000);
  std::printf(
      "load cars and show %9.1f ms   floor (one thread, 16 MB buffer) %7.1f ms   "
      "ratio %5.2f   cpu time %7.1f ms   cars: %d\n",
      load, floor, floor > 0 ? load / floor : 0.0, cpu, Cars->GetCount());
  return 0;
}
