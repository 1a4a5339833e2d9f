// Says each time it starts, then starts itself again with large heap pages
// as the program does, and once it goes on, what it runs with.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "HeapPages.h"

namespace {

void Say(const std::string& line) {
  // Straight to the descriptor: a new start drops what stdio holds.
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::_Exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Say("start " + std::to_string(::getpid()));
  RestartWithLargeHeapPages(argv);
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? "|" : "") + argv[i];
  Say(std::string("tunables ") + (tunables != nullptr ? tunables : "(unset)"));
  Say("args " + args);
  return 0;
}
