#pragma once

// The window as the benchmarks drive it: offscreen, shown, and with its
// messages printed, since none may wait for a person.

#include <QApplication>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "A.h"
#include "MessageDialog.h"

class BenchWindow {
 public:
  BenchWindow(int& argc, char** argv) : app_((Offscreen(), argc), argv) {
    SetMessageSink(
        [](const Message& m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });
    window.show();
    QApplication::processEvents();
  }

 private:
  // Before the application starts, which picks its platform then.
  static void Offscreen() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

  QApplication app_;

 public:
  TForm1 window;
};

// Files the benchmark wrote, removed when it ends.
struct RemovedFiles {
  std::vector<std::string> paths;
  RemovedFiles(std::initializer_list<std::string> files) : paths(files) {}
  RemovedFiles(const RemovedFiles&) = delete;
  RemovedFiles& operator=(const RemovedFiles&) = delete;
  ~RemovedFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
};
