#include "presentation/container/container_scheduler.h"

#include <QTimer>

namespace kivo {

namespace {

class TimerPending final : public ContainerScheduler::Pending {
 public:
  TimerPending(std::chrono::milliseconds delay, std::function<void()> call) : timer_(new QTimer) {
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(call));
    timer_->start(delay);
  }

  // The handle may be dropped from inside the timer's own timeout, so the
  // timer is stopped now and deleted once control is back in the event loop.
  ~TimerPending() override {
    timer_->stop();
    timer_->deleteLater();
  }

  TimerPending(const TimerPending&) = delete;
  TimerPending& operator=(const TimerPending&) = delete;

 private:
  QTimer* timer_;
};

}  // namespace

std::unique_ptr<ContainerScheduler::Pending> QtContainerScheduler::schedule(
    std::chrono::milliseconds delay, std::function<void()> call) {
  return std::make_unique<TimerPending>(delay, std::move(call));
}

}  // namespace kivo
