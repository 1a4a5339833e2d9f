// libFuzzer target: arbitrary bytes through the record tool's CSV reader and
// its conversions, both ways, for cars and for requests.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CsvCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = CheckCsv({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "csv: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
