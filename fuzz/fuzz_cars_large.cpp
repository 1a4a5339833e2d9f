// libFuzzer target: a car file described by a recipe (FileRecipe.h), large
// enough to cross the read-ahead and the loader's batches.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoadCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = CheckCarRecipe({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "car file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
