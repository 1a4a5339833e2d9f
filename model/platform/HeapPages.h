#pragma once

// The C library's heap puts its large blocks on 2 MiB pages only when told so
// before the program starts (the glibc.malloc.hugetlb tunable). The item
// views keep a small record per row in such a block, which a list of ten
// million rows otherwise faults in 4 KiB at a time: about half of showing it.

#include <optional>
#include <string>

// The value GLIBC_TUNABLES takes for that, given its value now (nullptr when
// unset), or none when it already says how the heap takes its pages (any
// value: "glibc.malloc.hugetlb=0" keeps the setting off).
std::optional<std::string> TunablesWithLargeHeapPages(const char* tunables);

// Starts the program once more in place (the same process, arguments and
// limits) with the setting, unless the environment already says, the process
// runs with raised privileges (the library then ignores the setting) or
// another C library is in use. Call it first in main, before any thread
// starts. Returns when there is nothing to do or the new start fails; the
// program then goes on as it is.
void RestartWithLargeHeapPages(char** argv);
