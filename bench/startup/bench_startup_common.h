#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>

// The line the measured programs print when their first frame is on
// screen: the system-wide monotonic clock in nanoseconds, which the driver
// compares with the moment it started the process.
inline void printFirstFrame() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("first_frame_ns=%lld\n",
              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

// One text on a Material page, the same in both programs.
inline const char* benchPageQml() {
  return "import QtQuick\n"
         "import QtQuick.Controls\n"
         "Page { Label { anchors.centerIn: parent; text: \"你好，曜禾\"; font.pixelSize: 32 } }\n";
}

// Prints the first-frame line once, for the first frame that is both drawn
// on screen and synchronised after arm(). A frame rendered while the window
// is not exposed (drawn offscreen before it is shown) does not count. The
// time is taken on the thread that presented the frame, right after the
// swap.
class FirstFrameOnScreen : public QObject {
 public:
  FirstFrameOnScreen(QQuickWindow* window, bool armed) : QObject(window), window_(window) {
    armed_.store(armed);
    window->installEventFilter(this);
    onScreen_.store(window->isExposed());
    // Both come from the render thread under the threaded render loop; the
    // GUI thread is blocked while a frame is synchronised, so what it wrote
    // before is seen there.
    connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] {
          if (armed_.load() && onScreen_.load()) synced_.store(true);
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
          if (synced_.load() && !reported_.exchange(true)) printFirstFrame();
        },
        Qt::DirectConnection);
  }

  // From now on the window shows what is to be timed; asks for a frame.
  void arm() {
    armed_.store(true);
    if (window_) window_->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose)
      onScreen_.store(window_->isExposed());
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QQuickWindow> window_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> onScreen_{false};
  std::atomic<bool> synced_{false};
  std::atomic<bool> reported_{false};
};
