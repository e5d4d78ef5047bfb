/*
 * Implements the clock interface with the steady clock and QTimers. Both factory methods return a
 * handle that starts its timer on construction and ends it on destruction, and they differ only in
 * the single-shot flag.
 */
#include "container/clock.h"

#include <QTimer>

namespace kivo {

namespace {

class QtTimer final : public Clock::Timer {
 public:
  QtTimer(std::chrono::milliseconds interval, bool once, std::function<void()> call)
      : timer_(new QTimer) {
    timer_->setSingleShot(once);
    timer_->setInterval(interval);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(call));
    timer_->start();
  }
  // The call may end its own timer, so the QTimer goes later, not inside its
  // own signal.
  ~QtTimer() override {
    // Deletion waits for the event loop, so without the stop a timeout could still fire after the
    // handle is gone.
    timer_->stop();
    timer_->deleteLater();
  }
  QtTimer(const QtTimer&) = delete;
  QtTimer& operator=(const QtTimer&) = delete;

 private:
  // Owned, but raw because deleteLater frees it.
  QTimer* timer_;
};

}  // namespace

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

std::unique_ptr<Clock::Timer> SteadyClock::every(std::chrono::milliseconds period,
                                                 std::function<void()> tick) {
  return std::make_unique<QtTimer>(period, false, std::move(tick));
}

std::unique_ptr<Clock::Timer> SteadyClock::after(std::chrono::milliseconds delay,
                                                 std::function<void()> call) {
  return std::make_unique<QtTimer>(delay, true, std::move(call));
}

}  // namespace kivo
