// A random road through both lists: a seeded run of the car and request
// commands (creating, adding, overwriting inside and outside, replacing as a
// load does, copying, both sorts, matching), each step held against a plain
// reference (vectors of records, std::stable_sort, matches filtered by
// hand). The sorts' limits are lowered so that the short lists of the road
// take every way a sort has (in place, in groups of one or of several keys,
// by positions for many brands or a wide span of years). At random steps an
// allocation fails, once or for good, or a memory check says no: the list
// is then as the reference was before the step or as it is after it, and
// the road goes on from there. Blocks handed out (as the views hold them)
// never change while held.
//
// The seeds are fixed, so every run takes the same road. KOLVAREN_ROAD_STEPS
// sets the steps per seed (default 1000) for a longer run, e.g.
//   KOLVAREN_ROAD_STEPS=200000 build-test/tests/model/test_road

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "FailingAllocation.h"
#include "Kolvaren.h"
#include "RefusingMemory.h"
#include "SortLimits.h"

namespace {

struct Car {
  Text brand;
  std::int32_t year = 0;
  Text condition;
  std::int32_t price = 0;
};

struct Request {
  Text phone;
  Text brand;
  Text condition;
  std::int32_t budget = 0;
};

Text Row(const Car& c) {
  return c.brand + '\r' + std::to_string(c.year) + '\r' + c.condition + '\r' +
         std::to_string(c.price);
}

Text Row(const Request& r) {
  return r.phone + '\r' + r.brand + '\r' + r.condition + '\r' + std::to_string(r.budget);
}

// The texts of the road are ASCII: a capital is the ASCII one.
Text Capital(Text text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

// As a record's constructor: capitals only when both texts are given.
template <typename Record>
Record Made(Record record) {
  if (!record.brand.empty() && !record.condition.empty()) {
    record.brand = Capital(record.brand);
    record.condition = Capital(record.condition);
  }
  return record;
}

// The cars a request finds, by hand: brand, condition or budget equal.
std::vector<Car> Matches(const std::vector<Car>& cars, const Text& brand, const Text& condition,
                         std::int32_t budget) {
  std::vector<Car> found;
  for (const Car& car : cars) {
    if (car.brand == brand || car.condition == condition || car.price == budget) {
      found.push_back(Made(car));
    }
  }
  return found;
}

// The reference: what the lists should hold.
struct Reference {
  std::vector<Car> cars;
  std::vector<Car> selection;
  std::vector<Request> requests;
};

struct Rows {
  std::vector<Text> cars;
  std::vector<Text> selection;
  std::vector<Text> requests;
  bool operator==(const Rows&) const = default;
};

template <typename Record>
std::vector<Text> RowsOf(const std::vector<Record>& records) {
  std::vector<Text> rows;
  for (const Record& record : records) rows.push_back(Row(record));
  return rows;
}

Rows RowsOf(const Reference& reference) {
  return {RowsOf(reference.cars), RowsOf(reference.selection), RowsOf(reference.requests)};
}

struct Lists {
  Kolvaren cars{0};
  Kolvaren2 requests{0};
};

Rows RowsOf(const Lists& lists) {
  Rows rows;
  for (std::int32_t i = 0; i < lists.cars.GetCount(); ++i) {
    rows.cars.push_back(lists.cars.CarText(i));
  }
  for (std::int32_t i = 0; i < lists.cars.GetSelectionCount(); ++i) {
    rows.selection.push_back(lists.cars.SelectionText(i));
  }
  for (std::int32_t i = 0; i < lists.requests.GetCount(); ++i) {
    rows.requests.push_back(lists.requests.RequestText(i));
  }
  return rows;
}

void PrintTo(const Rows& rows, std::ostream* os) {
  *os << rows.cars.size() << " cars, " << rows.selection.size() << " selected, "
      << rows.requests.size() << " requests";
}

// A view handed out, with the rows it held then.
struct Held {
  std::variant<std::shared_ptr<const CarView>, std::shared_ptr<const RequestView>> block;
  std::vector<Text> rows;
};

std::vector<Text> RowsOfBlock(const Held& held) {
  std::vector<Text> rows;
  std::visit(
      [&rows](const auto& view) {
        for (std::int32_t i = 0; i < view->Count(); ++i) {
          Text row;
          view->AppendRowText(i, row);
          rows.push_back(row);
        }
      },
      held.block);
  return rows;
}

// One step of the road: what it does to the lists and to the reference.
struct Step {
  std::string name;
  std::function<void(Lists&)> lists;
  std::function<void(Reference&)> reference;
};

class Road {
 public:
  explicit Road(unsigned seed) : rng_(seed) {}

  int Number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // Brands and conditions: few and repeated, long ones that take the heap,
  // empty ones, and sometimes one of many, for sorts of many keys.
  Text Word(const char* kind) {
    static const std::vector<Text> kWords = {"audi",  "Bmw",
                                             "lada",  "",
                                             "volvo", "mercedes-benz sprinter",
                                             "good",  "new",
                                             "Old",   "like new, one careful owner"};
    if (Chance(0.15)) return kind + std::to_string(Number(0, 90));
    return kWords[static_cast<std::size_t>(Number(0, static_cast<int>(kWords.size()) - 1))];
  }
  std::int32_t Year() {
    if (Chance(0.03)) return Number(0, 1) == 0 ? -90000 : 90000;  // a wide span of years
    return Chance(0.2) ? Number(1900, 2030) : Number(1995, 2000);
  }
  std::int32_t Price() { return Number(1, 6); }
  Car RandomCar() { return {Word("b"), Year(), Word("c"), Price()}; }
  Request RandomRequest() {
    return {Chance(0.5) ? "+7 912 345-67-89 home" : std::to_string(Number(1, 99)), Word("b"),
            Word("c"), Price()};
  }

  Step NextStep(const Reference& now) {
    const int count = static_cast<int>(now.cars.size());
    const int requests = static_cast<int>(now.requests.size());
    switch (Number(0, 15)) {
      case 0: {
        const int n = Number(-1, 40);
        return {"create cars", [n](Lists& l) { l.cars = Kolvaren(n); },
                [n](Reference& r) {
                  r.cars.assign(static_cast<std::size_t>(std::max(n, 0)), Car{});
                  r.selection.clear();
                }};
      }
      case 1: {
        const Car car = RandomCar();
        return {"add a car",
                [car](Lists& l) { l.cars.AddCar(car.brand, car.year, car.condition, car.price); },
                [car](Reference& r) { r.cars.push_back(Made(car)); }};
      }
      case 2:
      case 3: {
        // As a load: the file's records appended at once.
        std::vector<Car> batch(static_cast<std::size_t>(Number(1, 60)));
        for (Car& car : batch) car = RandomCar();
        return {
            "add cars",
            [batch](Lists& l) {
              l.cars.AddCars(batch.size(), [&batch](std::size_t i) {
                return CarFields{batch[i].brand, batch[i].year, batch[i].condition, batch[i].price};
              });
            },
            [batch](Reference& r) {
              for (const Car& car : batch) r.cars.push_back(Made(car));
            }};
      }
      case 4: {
        const Car car = RandomCar();
        // Inside mostly; now and then just outside, or far outside.
        const int index = Chance(0.8) ? Number(0, std::max(count - 1, 0))
                                      : (Chance(0.5) ? count : Number(-5, -1));
        return {"overwrite a car",
                [car, index](Lists& l) {
                  l.cars.SetCar(car.brand, car.year, car.condition, car.price, index);
                },
                [car, index](Reference& r) {
                  if (index < 0 || index >= static_cast<int>(r.cars.size())) return;
                  r.cars[static_cast<std::size_t>(index)] = {Capital(car.brand), car.year,
                                                             Capital(car.condition), car.price};
                }};
      }
      case 5:
        return {"clear the cars", [](Lists& l) { l.cars.Clear(); },
                [](Reference& r) { r.cars.clear(); }};
      case 6:
      case 7:
        return {"sort by brand", [](Lists& l) { l.cars.Sort(1); },
                [](Reference& r) {
                  std::stable_sort(r.cars.begin(), r.cars.end(),
                                   [](const Car& a, const Car& b) { return a.brand < b.brand; });
                }};
      case 8:
      case 9:
        return {"sort by year", [](Lists& l) { l.cars.Sort(0); },
                [](Reference& r) {
                  std::stable_sort(r.cars.begin(), r.cars.end(),
                                   [](const Car& a, const Car& b) { return a.year > b.year; });
                }};
      case 10:
      case 11: {
        // A request of the list, or one that finds nothing.
        Request wanted{"", "none", "none", -1};
        if (requests > 0 && Chance(0.8)) {
          wanted = now.requests[static_cast<std::size_t>(Number(0, requests - 1))];
        }
        return {
            "match",
            [wanted](Lists& l) { l.cars.SelectFor(wanted.brand, wanted.condition, wanted.budget); },
            [wanted](Reference& r) {
              r.selection = Matches(r.cars, wanted.brand, wanted.condition, wanted.budget);
            }};
      }
      case 12: {
        const Request request = RandomRequest();
        return {"add a request",
                [request](Lists& l) {
                  l.requests.AddRequest(request.phone, request.brand, request.condition,
                                        request.budget);
                },
                [request](Reference& r) { r.requests.push_back(Made(request)); }};
      }
      case 13: {
        const Request request = RandomRequest();
        const int index = Chance(0.8) ? Number(0, std::max(requests - 1, 0)) : requests;
        return {"overwrite a request",
                [request, index](Lists& l) {
                  l.requests.SetRequest(request.phone, request.brand, request.condition,
                                        request.budget, index);
                },
                [request, index](Reference& r) {
                  if (index < 0 || index >= static_cast<int>(r.requests.size())) return;
                  r.requests[static_cast<std::size_t>(index)] = {
                      request.phone, Capital(request.brand), Capital(request.condition),
                      request.budget};
                }};
      }
      case 14: {
        // A reload of the requests: cleared, then the file's records.
        std::vector<Request> file(static_cast<std::size_t>(Number(0, 6)));
        for (Request& request : file) request = RandomRequest();
        if (Chance(0.5)) {
          return {"clear the requests", [](Lists& l) { l.requests.Clear(); },
                  [](Reference& r) { r.requests.clear(); }};
        }
        return {"add requests",
                [file](Lists& l) {
                  l.requests.AddRequests(file.size(), [&file](std::size_t i) {
                    return RequestFields{file[i].phone, file[i].brand, file[i].condition,
                                         file[i].budget};
                  });
                },
                [file](Reference& r) {
                  for (const Request& request : file) r.requests.push_back(Made(request));
                }};
      }
      default: {
        // A list copied over from one made apart, cars or requests.
        auto other = std::make_shared<Lists>();
        Reference copied;
        if (Chance(0.5)) {
          for (int i = Number(0, 3); i > 0; --i) {
            const Request request = RandomRequest();
            other->requests.AddRequest(request.phone, request.brand, request.condition,
                                       request.budget);
            copied.requests.push_back(Made(request));
          }
          return {"copy requests over", [other](Lists& l) { l.requests = other->requests; },
                  [copied](Reference& r) { r.requests = copied.requests; }};
        }
        for (int i = Number(0, 12); i > 0; --i) {
          const Car car = RandomCar();
          other->cars.AddCar(car.brand, car.year, car.condition, car.price);
          copied.cars.push_back(Made(car));
        }
        const Car wanted = RandomCar();
        other->cars.SelectFor(wanted.brand, wanted.condition, wanted.price);
        copied.selection = Matches(copied.cars, wanted.brand, wanted.condition, wanted.price);
        return {"copy cars over", [other](Lists& l) { l.cars = other->cars; },
                [copied](Reference& r) {
                  r.cars = copied.cars;
                  r.selection = copied.selection;
                }};
      }
    }
  }

  std::mt19937& Rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

int StepsPerSeed() {
  if (const char* steps = std::getenv("KOLVAREN_ROAD_STEPS")) return std::max(1, std::atoi(steps));
  return 1000;
}

class RandomRoad : public ::testing::TestWithParam<unsigned> {
 protected:
  void TearDown() override {
    StopFailingAllocations();
    StopRefusingMemory();
    SetSortLimits({});
  }
};

TEST_P(RandomRoad, EveryStepAsTheReferenceOrUndoneWhenMemoryRunsOut) {
  Road road(GetParam());
  // Short lists cross this often: years by counting or by the radix sort.
  SetSortLimits({static_cast<std::uint64_t>(road.Number(1, 24))});
  Lists lists;
  Reference reference;
  std::vector<Held> held;
  int failures = 0;
  int undone = 0;
  const int steps = StepsPerSeed();
  for (int i = 0; i < steps; ++i) {
    const Step step = road.NextStep(reference);
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.name);
    Reference after = reference;
    step.reference(after);
    const Rows rowsBefore = RowsOf(reference);
    const Rows rowsAfter = RowsOf(after);

    const int failure = road.Number(0, 9);
    const long n = road.Number(1, 12);
    bool threw = false;
    if (failure == 0) {
      FailAllocation(n, false);
    } else if (failure == 1) {
      FailAllocation(n, true);
    }
    // The checks pass without the machine's figures, or are refused from the
    // nth on.
    RefuseMemoryFrom(failure == 2 ? n : 0);
    try {
      step.lists(lists);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool refused = StopRefusingMemory();
    const bool failed = StopFailingAllocations() || refused;
    failures += failed ? 1 : 0;

    const Rows now = RowsOf(lists);
    if (threw) {
      ASSERT_TRUE(failed) << "out of memory with memory to spare";
      ASSERT_TRUE(now == rowsBefore || now == rowsAfter) << ::testing::PrintToString(now);
      if (now == rowsBefore && !(rowsBefore == rowsAfter)) {
        ++undone;
      } else {
        reference = after;
      }
    } else {
      ASSERT_EQ(now.cars, rowsAfter.cars);
      ASSERT_EQ(now.selection, rowsAfter.selection);
      ASSERT_EQ(now.requests, rowsAfter.requests);
      reference = after;
    }

    for (const Held& h : held) ASSERT_EQ(RowsOfBlock(h), h.rows) << "a held block changed";
    // Views come and go: one more block held now and then, the oldest let go.
    if (road.Chance(0.3)) {
      Held h;
      switch (road.Number(0, 2)) {
        case 0:
          h.block = lists.cars.CarsView();
          break;
        case 1:
          h.block = lists.cars.SelectionView();
          break;
        default:
          h.block = lists.requests.RequestsView();
          break;
      }
      h.rows = RowsOfBlock(h);
      held.push_back(std::move(h));
    }
    if (held.size() > 3 || (!held.empty() && road.Chance(0.2))) held.erase(held.begin());
  }
  // The road met running out of memory often, and undid steps for it.
  EXPECT_GT(failures, steps / 10);
  EXPECT_GT(undone, 0);
  std::cout << "seed " << GetParam() << ": " << steps << " steps, " << failures
            << " met a failure, " << undone << " undone\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoad, ::testing::Values(1u, 2u, 3u, 20261217u));

}  // namespace
