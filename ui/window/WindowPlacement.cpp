#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// One axis: the start of a span of `size` designed at `start`, moved as
// little as needed into [areaStart, areaStart + areaSize), which holds it.
int FitSpan(int start, int size, int areaStart, int areaSize) {
  return std::clamp(start, areaStart, areaStart + areaSize - size);
}

bool ShowsToAPerson() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

class DesignedPlace : public QObject {
 public:
  DesignedPlace(QWidget* window, const QRect& designed)
      : QObject(window), window_(window), designed_(designed) {
    Apply();
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != window_ || fitted_ ||
        (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)) {
      return false;
    }
    // The first of these that knows the frame places the window for good;
    // without a frame (no window manager) nothing more is needed.
    if (!Frame().isNull()) {
      fitted_ = true;
      Apply();
    }
    return false;
  }

 private:
  QMargins Frame() const {
    const QWindow* handle = window_->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
  }

  QRect Outer() const {
    if (!ShowsToAPerson()) return designed_;
    const QScreen* screen = QGuiApplication::screenAt(designed_.topLeft());
    if (screen == nullptr) screen = window_->screen();
    if (screen == nullptr) return designed_;
    return FitToArea(designed_, screen->availableGeometry());
  }

  void Apply() {
    const QRect outer = Outer();
    const QMargins frame = Frame();
    // A widget's size is its inner one; its position is its frame's.
    window_->resize(std::max(1, outer.width() - frame.left() - frame.right()),
                    std::max(1, outer.height() - frame.top() - frame.bottom()));
    window_->move(outer.topLeft());
  }

  QWidget* window_;
  QRect designed_;
  bool fitted_ = false;
};

}  // namespace

QRect FitToArea(const QRect& designed, const QRect& available) {
  if (designed.width() > available.width() || designed.height() > available.height()) {
    return QRect(available.topLeft(), designed.size().boundedTo(available.size()));
  }
  return QRect(QPoint(FitSpan(designed.x(), designed.width(), available.x(), available.width()),
                      FitSpan(designed.y(), designed.height(), available.y(), available.height())),
               designed.size());
}

void KeepDesignedPlace(QWidget* window, const QRect& designed) {
  new DesignedPlace(window, designed);
}
