/*
 * Hands the arguments to RunRecordsTool and returns its status, with handlers for what is thrown
 * before that call, such as while the arguments are copied.
 */
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "RecordsTool.h"

int main(int argc, char** argv) {
  RemoveTemporaryFileOnSignals();
  try {
    // Skips the program name, and gives an empty list when argc is 0.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunRecordsTool(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::fputs("kolvaren-records: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolvaren-records: %s\n", e.what());
  }
  return 1;
}
