// Timings of the commands' work on lists of 1,000 to 10,000,000 records, with
// the grid views running on the real widgets offscreen.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "A.h"
#include "Avtomobil.h"
#include "BenchData.h"
#include "BenchWindow.h"
#include "BuyersDialog.h"
#include "GetFail.h"
#include "GridCopy.h"
#include "GridSearch.h"
#include "Kolvaren.h"
#include "StringGrid.h"

namespace {

const std::string& CarFile(std::int32_t n) {
  static std::map<std::int32_t, std::string> files;
  auto [it, made] = files.try_emplace(n, BenchDir() + "/cars-" + std::to_string(n));
  if (made) WriteCarFile(it->second, n);
  return it->second;
}

const std::string& RequestFile(std::int32_t n) {
  static std::map<std::int32_t, std::string> files;
  auto [it, made] = files.try_emplace(n, BenchDir() + "/requests-" + std::to_string(n));
  if (made) WriteRequestFile(it->second, n);
  return it->second;
}

// The window's lists, as the commands find them after "Создать" (which also
// opens the grids to the user's keys).
void EnsureLists() {
  if (!Cars) Cars = std::make_unique<Kolvaren>(0);
  if (!Requests) Requests = std::make_unique<Kolvaren2>(0);
  Form1->StringGrid1->setEnabled(true);
  Form1->StringGrid2->setEnabled(true);
}

// A pristine loaded list per size, copied before each sort so every sort
// starts from the file's order.
const Kolvaren& LoadedCars(std::int32_t n) {
  static std::map<std::int32_t, Kolvaren> lists;
  auto [it, made] = lists.try_emplace(n, 0);
  if (made) LoadCars(it->second, CarFile(n));
  return it->second;
}

void SetItems(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor for loading: the file's bytes read into memory, nothing more.
void BM_PlainReadCarFile(benchmark::State& state) {
  const std::string& path = CarFile(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  SetItems(state);
}

void BM_LoadCarsAndShow(benchmark::State& state) {
  EnsureLists();
  const std::string& path = CarFile(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    LoadCars(*Cars, path);
    Form1->Show_Grid1(*Cars, Cars->GetCount());
  }
  SetItems(state);
}

// "Вывести все машины" right after a load: the first show of a list that
// has not been shown, into a grid that shows no rows yet; nothing else.
void BM_ShowCars(benchmark::State& state) {
  EnsureLists();
  const Kolvaren& loaded = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  static const Kolvaren kNoCars(0);
  for (auto _ : state) {
    state.PauseTiming();
    // The window lets go of the list shown before here, not in the show: a
    // fresh process has none.
    Form1->Show_Grid1(kNoCars, 0);
    *Cars = loaded;
    state.ResumeTiming();
    Form1->Show_Grid1(*Cars, Cars->GetCount());
  }
  SetItems(state);
}

// Loading alone, for the share of the view in the figures above.
void BM_LoadCars(benchmark::State& state) {
  Kolvaren list(0);
  const std::string& path = CarFile(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) LoadCars(list, path);
  SetItems(state);
}

void BM_LoadRequestsAndShow(benchmark::State& state) {
  EnsureLists();
  const std::string& path = RequestFile(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    LoadRequests(*Requests, path);
    Form1->Show_Grid2(*Requests, Requests->GetCount());
  }
  SetItems(state);
}

// The sort buttons, on the list as loaded and shown.
void SortAndShow(benchmark::State& state, std::uint8_t key) {
  EnsureLists();
  const Kolvaren& pristine = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    *Cars = pristine;
    Form1->Show_Grid1(*Cars, Cars->GetCount());
    state.ResumeTiming();
    if (key == 1) {
      Form1->Button5Click(nullptr);
    } else {
      Form1->Button6Click(nullptr);
    }
  }
  SetItems(state);
}

void BM_SortByBrandAndShow(benchmark::State& state) {
  SortAndShow(state, 1);
}
void BM_SortByYearAndShow(benchmark::State& state) {
  SortAndShow(state, 0);
}

void BM_MatchAndShow(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    Cars->SelectFor(SomeBrand(), kNoCondition, kNoPrice);
    Form1->Show_Grid3(*Cars, Cars->GetSelectionCount());
  }
  state.counters["matches"] = Cars->GetSelectionCount();
  SetItems(state);
}

// A request whose condition a sixth of the cars have.
void BM_MatchConditionAndShow(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    Cars->SelectFor(Text(), SomeCondition(), kNoPrice);
    Form1->Show_Grid3(*Cars, Cars->GetSelectionCount());
  }
  state.counters["matches"] = Cars->GetSelectionCount();
  SetItems(state);
}

// One frame of the car grid after the user's key, with the list shown: the
// key moves the current row (and scrolls), then the grid paints the rows now
// in view. Ctrl+End and Ctrl+Home in turn: every frame a screen of rows not
// drawn before.
void BM_JumpEndsAndPaint(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  StringGrid* grid = Form1->StringGrid1;
  QImage screen(grid->size(), QImage::Format_ARGB32_Premultiplied);
  bool end = true;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, end ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    grid->render(&screen);
    end = !end;
  }
  benchmark::DoNotOptimize(screen.constBits());
  SetItems(state);
}

// Page Up from the last row on: every frame a screen of new rows.
void BM_PageUpAndPaint(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  StringGrid* grid = Form1->StringGrid1;
  QImage screen(grid->size(), QImage::Format_ARGB32_Premultiplied);
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(grid, &end);
  for (auto _ : state) {
    if (grid->CurrentRow() <= 100) {
      state.PauseTiming();
      QApplication::sendEvent(grid, &end);
      state.ResumeTiming();
    }
    QKeyEvent page(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(grid, &page);
    grid->render(&screen);
  }
  benchmark::DoNotOptimize(screen.constBits());
  SetItems(state);
}

// Find (Ctrl+F) through every row of the shown car list: a text no row
// holds, so each row's text is made and looked through.
void BM_FindThroughAllRows(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  const FoldedNeedle needle = FoldedNeedle::Typed(QStringLiteral("нигде нет"));
  for (auto _ : state) {
    const auto found = FindRow(Form1->StringGrid1->Rows(), Form1->StringGrid1->RowCount() - 1,
                               needle, 0, FindDirection::Forward);
    benchmark::DoNotOptimize(found);
  }
  SetItems(state);
}

// Ctrl+A, Ctrl+C on the shown car list: every row as tab-separated UTF-8
// text on the clipboard.
void BM_CopyAllRows(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  StringGrid* grid = Form1->StringGrid1;
  grid->ClickCell(1, 0);
  grid->SelectAllRows();
  if (grid->Highlighted().bottom != Cars->GetCount()) state.SkipWithError("not every row picked");
  for (auto _ : state) CopyPickedRows(*grid);
  SetItems(state);
}

// A screen reader going through the car grid, with the list shown: the
// child count and every child's text (the headings and the rows in view), a
// cell of the last row, then a row near the end or a whole column selected
// in turn, and the frame that follows.
void BM_ScreenReaderReadsGrid(benchmark::State& state) {
  EnsureLists();
  *Cars = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  StringGrid* grid = Form1->StringGrid1;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
  QAccessibleTableInterface* table = iface->tableInterface();
  const int last = table->rowCount() - 1;
  QImage screen(grid->size(), QImage::Format_ARGB32_Premultiplied);
  bool column = false;
  for (auto _ : state) {
    const int children = iface->childCount();
    for (int i = 0; i < children; ++i)
      benchmark::DoNotOptimize(iface->child(i)->text(QAccessible::Name));
    benchmark::DoNotOptimize(table->cellAt(last, 4)->text(QAccessible::Name));
    benchmark::DoNotOptimize(column ? table->selectColumn(3) : table->selectRow(last - 1));
    grid->render(&screen);
    column = !column;
  }
  benchmark::DoNotOptimize(screen.constBits());
  SetItems(state);
}

// A frame of the car grid with a megabyte-long brand in view, among short
// ones: a cell shapes only what it can show.
void BM_PaintMegabyteBrand(benchmark::State& state) {
  EnsureLists();
  *Cars = Kolvaren(0);
  Cars->AddCar(Text(std::size_t{1} << 20, 'x'), 2001, "Good", 10);
  for (int i = 0; i < 20; ++i) Cars->AddCar("Opel", 2002, "Good", 20);
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  StringGrid* grid = Form1->StringGrid1;
  grid->ClickCell(1, 1);
  QImage screen(grid->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) grid->render(&screen);
  benchmark::DoNotOptimize(screen.constBits());
}

// What "Создать" does with N: N blank cars and a grid of N + 1 rows.
void BM_CreateBlankCarsAndGrid(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    auto list = std::make_unique<Kolvaren>(n);
    Form1->StringGrid1->SetRowCount(n + 1);
    benchmark::DoNotOptimize(list.get());
    state.PauseTiming();
    list.reset();
    Form1->StringGrid1->SetRowCount(1);
    state.ResumeTiming();
  }
  SetItems(state);
}

// The adjacent exchange sort the list's order is defined by, kept here only
// to compare against Sort.
void ExchangeSortByBrand(std::vector<Avto>& items) {
  const std::size_t hi = items.size() - 1;
  for (std::size_t j = 1; j <= hi; ++j) {
    for (std::size_t i = hi; i >= j; --i) {
      if (TextLess(items[i].PMarka(), items[i - 1].PMarka())) std::swap(items[i - 1], items[i]);
    }
  }
}

std::vector<Avto> CarsOf(std::int32_t n) {
  const Kolvaren& list = LoadedCars(n);
  std::vector<Avto> cars;
  for (std::int32_t i = 0; i < n; ++i) {
    const Text row = list.CarText(i);
    const std::size_t a = row.find('\r');
    const std::size_t b = row.find('\r', a + 1);
    const std::size_t c = row.find('\r', b + 1);
    cars.emplace_back(row.substr(0, a), std::stoi(row.substr(a + 1, b - a - 1)),
                      row.substr(b + 1, c - b - 1), std::stoi(row.substr(c + 1)));
  }
  return cars;
}

void BM_ExchangeSortByBrand(benchmark::State& state) {
  const std::vector<Avto> pristine = CarsOf(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Avto> cars = pristine;
    state.ResumeTiming();
    ExchangeSortByBrand(cars);
    benchmark::DoNotOptimize(cars.data());
  }
  SetItems(state);
}

void SortOnly(benchmark::State& state, std::uint8_t key) {
  const Kolvaren& pristine = LoadedCars(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Kolvaren cars = pristine;
    state.ResumeTiming();
    cars.Sort(key);
    benchmark::DoNotOptimize(&cars);
  }
  SetItems(state);
}

void BM_SortByBrand(benchmark::State& state) {
  SortOnly(state, 1);
}
void BM_SortByYear(benchmark::State& state) {
  SortOnly(state, 0);
}

// Wall-clock time: the views and the sorts run their large passes on every
// core, which the calling thread's CPU time would not show.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The same and ten million, for the commands a user runs on the largest lists.
void LargeSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Arg(10'000'000);
}

}  // namespace

BENCHMARK(BM_PlainReadCarFile)->Apply(Sizes);
BENCHMARK(BM_LoadCarsAndShow)->Apply(LargeSizes);
BENCHMARK(BM_LoadCars)->Apply(LargeSizes);
// Each show waits for a copy of the list: a few shows are enough.
BENCHMARK(BM_ShowCars)->Apply(LargeSizes)->Iterations(20);
BENCHMARK(BM_LoadRequestsAndShow)->Apply(Sizes);
BENCHMARK(BM_SortByBrandAndShow)->Apply(LargeSizes);
BENCHMARK(BM_SortByYearAndShow)->Apply(LargeSizes);
BENCHMARK(BM_MatchAndShow)->Apply(LargeSizes);
BENCHMARK(BM_MatchConditionAndShow)->Apply(LargeSizes);
BENCHMARK(BM_JumpEndsAndPaint)->Apply(LargeSizes);
BENCHMARK(BM_PageUpAndPaint)->Apply(LargeSizes);
BENCHMARK(BM_FindThroughAllRows)->Apply(LargeSizes);
BENCHMARK(BM_CopyAllRows)->Apply(Sizes);
BENCHMARK(BM_ScreenReaderReadsGrid)->Apply(LargeSizes);
BENCHMARK(BM_CreateBlankCarsAndGrid)->Apply(Sizes);
BENCHMARK(BM_PaintMegabyteBrand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeSortByBrand)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByBrand)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SortByYear)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  BenchWindow bench(argc, argv);
  // tools/bench --huge: the first show also of a hundred million cars, which
  // needs their file and some 1.6 GB for each copy of the list.
  if (qEnvironmentVariableIsSet("KOLVAREN_BENCH_HUGE")) {
    benchmark::RegisterBenchmark("BM_ShowCars", BM_ShowCars)
        ->Arg(100'000'000)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS of the whole benchmark run: %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}

namespace {

// "Покупатели для этой машины…" (Ctrl+B) on a car whose brand a hundredth
// and whose condition a sixth of the requests name: the requests that fit
// found, and the dialog built, shown and painted.
void BM_BuyersForCarAndShow(benchmark::State& state) {
  EnsureLists();
  LoadRequests(*Requests, RequestFile(static_cast<std::int32_t>(state.range(0))));
  Form1->Show_Grid2(*Requests, Requests->GetCount());
  Cars->Clear();
  Cars->AddCar(SomeBrand(), 2018, SomeCondition(), kNoPrice);
  Form1->Show_Grid1(*Cars, Cars->GetCount());
  // The car picked, as the clerk does: a grid that showed no rows before
  // has no current car until one is.
  Form1->StringGrid1->ClickCell(1, 1);
  std::size_t buyers = 0;
  for (auto _ : state) {
    Form1->ShowBuyersOfCurrentCar();
    auto* dialog = Form1->findChild<BuyersDialog*>();
    if (dialog == nullptr) {
      state.SkipWithError("no dialog");
      break;
    }
    QImage shown(dialog->size(), QImage::Format_ARGB32_Premultiplied);
    dialog->render(&shown);
    state.PauseTiming();
    buyers = static_cast<std::size_t>(dialog->Grid()->RowCount() - 1);
    delete dialog;
    state.ResumeTiming();
  }
  state.counters["buyers"] = static_cast<double>(buyers);
  SetItems(state);
}

}  // namespace

BENCHMARK(BM_BuyersForCarAndShow)->Apply(LargeSizes);
