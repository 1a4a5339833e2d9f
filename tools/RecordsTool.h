#pragma once

// The command line of kolvaren-records, apart from main() so tests can run it
// in-process with their own streams.

#include <ostream>
#include <span>
#include <string>

// args excludes the program name. Returns the exit status: 0 done, 1 the
// conversion or a file failed (nothing written), 2 the command line is wrong.
int RunRecordsTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// Writes bytes to a temporary file beside `path` and renames it over `path`,
// so a reader sees either the old file or the whole new one. On failure
// nothing is left behind and `error` says why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);
