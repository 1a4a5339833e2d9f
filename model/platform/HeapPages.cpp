/*
 * Adds the huge page setting to GLIBC_TUNABLES and executes the program again, since the C library
 * reads it only at startup. The second run finds the setting there, gets no new value and so goes
 * on.
 */
#include "HeapPages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#if defined(__GLIBC__)
#include <sys/auxv.h>
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kHugeTlb = "glibc.malloc.hugetlb=";

}  // namespace

std::optional<std::string> TunablesWithLargeHeapPages(const char* tunables) {
  const std::string_view now = tunables != nullptr ? tunables : "";
  // Settings are name=value pairs joined by colons.
  for (std::size_t at = 0; at <= now.size();) {
    // After the last pair find gives npos, cut here to the size; `at` then becomes size + 1, which
    // ends the loop.
    const std::size_t end = std::min(now.find(':', at), now.size());
    if (now.substr(at, end - at).starts_with(kHugeTlb)) return std::nullopt;
    at = end + 1;
  }
  std::string value(now);
  if (!value.empty()) value += ':';
  value += kHugeTlb;
  value += '1';
  return value;
}

void RestartWithLargeHeapPages(char** argv) {
#if defined(__GLIBC__)
  if (argv == nullptr || argv[0] == nullptr || ::getauxval(AT_SECURE) != 0) return;
  const char* now = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> value = TunablesWithLargeHeapPages(now);
  if (!value) return;
  // A copy, because setenv may invalidate the text getenv returned, and it is needed again if
  // execv returns.
  const std::optional<std::string> before =
      now != nullptr ? std::optional<std::string>(now) : std::nullopt;
  if (::setenv("GLIBC_TUNABLES", value->c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: the environment as it was.
  if (before) {
    ::setenv("GLIBC_TUNABLES", before->c_str(), 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
#else
  (void)argv;
#endif
}
