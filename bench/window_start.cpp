// Times a program from its start to its first window on the screen: starts
// it, waits for the X server to map a top-level window, and prints the time
// in milliseconds; then ends the program. Run it on a display with nothing
// else starting (Xvfb), several times, and take the median.
//
//   window_start PROGRAM [ARG ...]

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_start PROGRAM [ARG ...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_start: cannot open the display\n");
    return 1;
  }
  // A window manager frames a new window before it maps it, so the frame
  // (a child of the root too) may map first: either counts as shown.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (child < 0) return 1;
  int status = 0;
  for (bool mapped = false; !mapped;) {
    while (!mapped && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      mapped = event.type == MapNotify;
    }
    if (mapped) break;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "window_start: the program ended before it showed a window\n");
      return 1;
    }
    pollfd x{ConnectionNumber(display), POLLIN, 0};
    poll(&x, 1, 100);
  }
  const std::chrono::duration<double, std::milli> shown = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", shown.count());
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  return 0;
}
