#pragma once

// The application's default error report: an error that escapes a handler is
// caught at the handler's boundary and shown; the window stays usable.

#include <QString>
#include <utility>

// The program file's name without its directory and without everything from
// its first ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);

// The error's message, followed by "." when its last character's code is
// greater than "."'s.
QString ErrorReportText(const QString& message);

// Shows the report (through the message seam, kind Error).
void ShowErrorReport(const QString& message);

// Reports the exception being handled: std::bad_alloc as "Out of memory",
// other std::exception by its message, anything else as "Unknown error".
void ReportCurrentException();

// Runs a handler so that no exception unwinds into Qt's frames.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportCurrentException();
  }
}
