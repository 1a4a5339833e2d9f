#pragma once

// Where the main window goes on the screen. Its place and size are designed
// as the outer ones, frame and title bar included, which a window manager
// tells only once the window is on the screen.

#include <QRect>

class QWidget;

// The outer rectangle for a window designed at `designed` on a screen whose
// usable area is `available`: the designed one when the whole window fits
// there; else moved as little as needed to fit; when it is larger than the
// area, at the area's top-left corner and cut to the area (the window then
// scrolls its contents).
QRect FitToArea(const QRect& designed, const QRect& available);

// Places a window at its designed outer rectangle, fitted to its screen, and
// places it again, once, when the window manager's frame becomes known (on a
// window manager that tells it only after mapping, that happens before the
// window is first drawn). Afterwards the user moves and sizes the window
// freely. On platforms that show nothing to a person (offscreen, minimal)
// the window keeps its designed place whatever their nominal screen.
void KeepDesignedPlace(QWidget* window, const QRect& designed);
