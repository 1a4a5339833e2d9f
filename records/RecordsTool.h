#pragma once

// The command line of kolvaren-records, apart from main() so tests can run it
// in-process with their own streams.

#include <ostream>
#include <span>
#include <string>

// args excludes the program name. Returns the exit status: 0 done, 1 the
// conversion or a file failed (nothing written), 2 the command line is wrong.
// Never throws: running out of memory is a failure like any other.
int RunRecordsTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);
