// libFuzzer target: arbitrary bytes loaded as a car file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "LoadCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = CheckCarFile({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "car file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
