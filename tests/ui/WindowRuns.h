#pragma once

// Runs every test of a QtTest class twice: once with the whole list in the
// item view, and once with a window of a few rows, so that each move also
// carries the window along (StringGridModel.h). The class calls AddWindowRuns
// from its initTestCase_data; a grid takes WindowOfThisRun() as its limit.

#include <QTest>

#include "StringGridModel.h"

inline void AddWindowRuns() {
  QTest::addColumn<int>("window");
  QTest::newRow("whole list in the view") << StringGridModel::kWindowLimit;
  QTest::newRow("window of 12 rows") << 12;
}

inline int WindowOfThisRun() {
  QFETCH_GLOBAL(int, window);
  return window;
}
