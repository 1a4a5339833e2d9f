// Runs every file of the given corpus directories through the fuzzers'
// checks, so that the committed corpus is checked by every test run.
//
//   fuzz_replay FORMAT DIR...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CsvCheck.h"
#include "LoadCheck.h"

namespace {

// A check returns an empty string when the input passes, otherwise the text to print.
struct Format {
  const char* name;
  std::string (*check)(std::span<const std::uint8_t> input);
};

// One per fuzz target, named as its corpus folder.
constexpr Format kFormats[] = {
    {"cars", CheckCarFile},
    {"requests", CheckRequestFile},
    {"cars_large", CheckCarRecipe},
    {"requests_large", CheckRequestRecipe},
    {"csv", CheckCsv},
};

}  // namespace

// Exits with 0 when every file passes, 1 when a check reports a problem, and 2 when the arguments,
// a directory or an empty corpus keep the checks from starting.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FORMAT DIR...; FORMAT is one of:", argv[0]);
    for (const Format& format : kFormats) std::fprintf(stderr, " %s", format.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const auto format = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) {
    // The string_view makes this compare characters; two plain char pointers would compare
    // addresses.
    return std::string_view(f.name) == argv[1];
  });
  if (format == std::end(kFormats)) {
    std::fprintf(stderr, "unknown format: %s\n", argv[1]);
    return 2;
  }
  const auto check = format->check;

  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    // Subdirectories are not entered. A directory that cannot be opened sets error and yields no
    // entries, so the test after the loop reports it.
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 2;
    }
  }
  // Without this, an empty corpus would count as a pass with nothing checked.
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files found\n");
    return 2;
  }
  // Directory order is unspecified; sorting gives the same report order on every run.
  std::sort(files.begin(), files.end());

  int failures = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const std::string problem = check(bytes);
    // A failure is counted and the loop goes on, so one run lists every failing file.
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), problem.c_str());
      ++failures;
    }
  }
  std::printf("%zu files, %d failed\n", files.size(), failures);
  return failures == 0 ? 0 : 1;
}
