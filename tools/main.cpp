/*
 * Runs RunRecordsTool on the arguments after the program name, if any.
 */
#include <iostream>
#include <string>
#include <vector>

#include "RecordsTool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunRecordsTool(args, std::cout, std::cerr);
}
