#include "presentation/shared/clock.h"

#include <QTimer>

namespace kivo {

namespace {

class TimerTicker final : public Clock::Ticker {
 public:
  TimerTicker(std::chrono::milliseconds period, std::function<void()> tick) : timer_(new QTimer) {
    timer_->setInterval(period);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
    timer_->start();
  }
  // The tick may end its own ticker, so the timer goes later, not inside
  // its own signal.
  ~TimerTicker() override {
    timer_->stop();
    timer_->deleteLater();
  }

 private:
  QTimer* timer_;
};

}  // namespace

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

std::unique_ptr<Clock::Ticker> SteadyClock::every(std::chrono::milliseconds period,
                                                  std::function<void()> tick) {
  return std::make_unique<TimerTicker>(period, std::move(tick));
}

}  // namespace kivo
